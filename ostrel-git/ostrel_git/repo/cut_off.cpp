#include "ostrel_git/repo/cut_off.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/commit.hpp"
#include "ostrel_git/repo/file_writes.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/work_files.hpp"
#include "ostrel_git/repo/write.hpp"

namespace ostrel_git::repo {

namespace cut_off_cpp {

using ostrel_core::paths::Path;
using work_files::between;
using work_files::blob_at;

constexpr std::string_view kTitle = "A pull or merge was cut off.";
constexpr std::string_view kFinished =
    "The app ended while a pull or merge brought the files up to date. That update is finished now: the "
    "branch is at {}.";
constexpr std::string_view kTakenBack =
    "The app ended while a merge wrote its conflicts into the files. That merge is taken back: the files "
    "and the branch are as they were before it. Pull or merge again.";
constexpr std::string_view kLeft =
    "The app ended while a pull or merge brought the files up to date, and the branch was moved since by "
    "another program. The files are left as they are: look at them with your git tool.";
constexpr std::string_view kNotYet =
    "The app ended while a pull or merge brought the files up to date, and that update could not be "
    "finished now ({}). It is tried again at the next reading of the repository.";
constexpr std::string_view kChangedSince =
    "These files were changed after the app ended, and are left as they are: {}.";

constexpr std::string_view kAbortTitle = "The abort of a merge was cut off.";
constexpr std::string_view kAbortFinished =
    "The app ended while it aborted a merge. That abort is finished now: the files and the branch are as "
    "they were before the merge.";
constexpr std::string_view kAbortLeft =
    "The app ended while it aborted a merge, and the branch was moved since by another program. The files "
    "are left as they are: look at them with your git tool.";
constexpr std::string_view kAbortNotYet =
    "The app ended while it aborted a merge, and that abort could not be finished now ({}). It is tried "
    "again at the next reading of the repository.";

constexpr std::string_view kResolveTitle = "Marking a file resolved was cut off.";
constexpr std::string_view kResolveDone =
    "The app ended while it marked “{}” as resolved. That is done: the file is marked as resolved.";
constexpr std::string_view kResolveUndone =
    "The app ended while it marked “{}” as resolved, before git noted it down. The file is still in "
    "conflict: mark it as resolved again.";
constexpr std::string_view kResolveNotYet =
    "The app ended while it marked a file as resolved, and what it left could not be cleared away now ({}). "
    "It is tried again at the next reading of the repository.";

constexpr std::string_view kCommitTitle = "A commit was cut off.";
constexpr std::string_view kCommitFinished =
    "The app ended right after it made the commit {}. The commit stands, and git's list of staged files is "
    "brought up to date now.";
constexpr std::string_view kCommitTakenBack =
    "The app ended while it made a commit, before the branch moved. Nothing was committed: the changes are "
    "still there to commit.";
constexpr std::string_view kCommitLeft =
    "The app ended while it made a commit, and the branch was moved since by another program. Look at it "
    "with your git tool.";
constexpr std::string_view kCommitNotYet =
    "The app ended while it made a commit, and what follows the commit could not be finished now ({}). It "
    "is tried again at the next reading of the repository.";

constexpr std::string_view kConcludeTitle = "The conclusion of a merge was cut off.";
constexpr std::string_view kConcludeFinished =
    "The app ended right after it concluded a merge with the commit {}. The merge is concluded now: the "
    "commit stands, and git tells no merge in progress.";
constexpr std::string_view kConcludeTakenBack =
    "The app ended while it concluded a merge, before the branch moved. Nothing was committed: the merge is "
    "still in progress; conclude it again.";
constexpr std::string_view kConcludeLeft =
    "The app ended while it concluded a merge, and the branch was moved since by another program. Look at "
    "it with your git tool.";
constexpr std::string_view kConcludeNotYet =
    "The app ended while it concluded a merge, and what follows the commit could not be finished now ({}). "
    "It is tried again at the next reading of the repository.";

constexpr std::string_view kSettingsTitle = "Changing the repository's settings was cut off.";
constexpr std::string_view kSettingsDone =
    "The app ended while it wrote {} into the repository's settings. That is done: git has it now.";
constexpr std::string_view kSettingsUndone =
    "The app ended while it wrote {} into the repository's settings, before git noted it down. Nothing was "
    "changed: do it again.";
constexpr std::string_view kSettingsNotYet =
    "The app ended while it changed the repository's settings, and what it left could not be cleared away "
    "now ({}). It is tried again at the next reading of the repository.";

constexpr std::string_view kFetchTitle = "A fetch was cut off.";
constexpr std::string_view kFetchEnded =
    "The app ended while it brought git's copies of the remote's branches up to date after a fetch. Those it "
    "had not written yet are as they were: fetch again to bring them up to date.";

constexpr std::string_view kPushTitle = "A push was cut off.";
constexpr std::string_view kPushEnded =
    "The app ended right after a push, while it noted the commit sent in git's copy of the remote's branch. "
    "That copy may still show the branch as before: fetch to bring it up to date.";

// What the settings written were for, as the texts above name it.
constexpr std::string_view kIdentity = "your name and e-mail address";
constexpr std::string_view kRemote = "the address of the remote “origin”";
constexpr std::string_view kFollowed = "which remote branch the branch follows";

// What the user is told of a cut-off update of one kind.
struct Words {
    std::string_view title;
    std::string_view left;     // the branch moved since
    std::string_view not_yet;  // it could not be settled now
};

Words words_of(const WorkUpdate& u) {
    using K = WorkUpdate::Kind;
    switch (u.kind) {
        case K::Abort:
            return {kAbortTitle, kAbortLeft, kAbortNotYet};
        case K::Resolve:
            return {kResolveTitle, kResolveNotYet, kResolveNotYet};
        case K::Commit:
            return {kCommitTitle, kCommitLeft, kCommitNotYet};
        case K::Conclude:
            return {kConcludeTitle, kConcludeLeft, kConcludeNotYet};
        case K::Settings:
            return {kSettingsTitle, kSettingsNotYet, kSettingsNotYet};
        case K::Refs:
            return {u.log == "push" ? kPushTitle : kFetchTitle, kFetchEnded, kFetchEnded};
        case K::Forward:
        case K::Conflicts:
            break;
    }
    return {kTitle, kLeft, kNotYet};
}

// The record being settled: its mark names the step's side files, and it goes once the step ended.
thread_local StepRecord* settling = nullptr;

// The mark of the record being settled: the step's side files are named with it, and so are the repair's.
std::string settling_mark() {
    return settling != nullptr ? mark_of(settling->path()) : std::string();
}

// The side files the step named with its mark (beside the files it wrote, the index and the settings it
// wrote aside, the pins of the locks it took) are its own alone: removed.
void clear_sides(git_repository* repo, const WorkUpdate& u) {
    const std::string mark = settling_mark();
    if (mark.empty()) return;
    file_writes::clear_sides(repo, u.files, mark);
    const std::string aside = std::string(git_repository_path(repo)) + "index.quondel-" + mark;
    const std::string common = git_repository_commondir(repo);
    const std::string settings = common + "config.quondel-" + mark;
    for (const std::string& p : {aside, aside + ".lock", aside + ".held", settings, settings + ".lock",
                                 settings + ".held", common + "quondel-" + mark + ".ref.held",
                                 std::string(git_repository_path(repo)) + "quondel-" + mark + ".file.held"})
        (void)ostrel_core::fs::calls().unlink(p.c_str());
}

// The step being settled ended (finished, taken back, or found over): its record goes.
void ended() {
    if (settling != nullptr) settling->remove();
}

// The lock files the step noted that are still the very files it noted are removed: its writer is gone, and
// a lock of git is only ever renamed into place or removed by the one that made it. Any other file at those
// paths (another program's lock, made since) is left.
void clear_own_locks(const WorkUpdate& u) {
    for (const HeldLock& l : u.locks) {
        if (still_held(l)) (void)ostrel_core::fs::calls().unlink(l.path.c_str());
        if (!l.pin.empty()) (void)ostrel_core::fs::calls().unlink(l.pin.c_str());
    }
}

Settled told_as(const WorkUpdate& u, std::string_view body, std::string_view value, bool files) {
    return Settled{std::string(ostrel_core::i18n::tr(words_of(u).title)), ostrel_core::git::with(body, value),
                   files, false};
}

Settled not_yet(const WorkUpdate& u, const Problem& problem) {
    Settled s = told_as(u, words_of(u).not_yet, problem.text(), false);
    s.kept = true;
    return s;
}

// Where the step's branch stands now: its commit while HEAD is on it ("HEAD": while HEAD is detached, its
// commit); none when HEAD is elsewhere or the branch has no commit.
std::optional<std::string> position(git_repository* repo, const std::string& branch) {
    git_reference* raw = nullptr;
    if (git_reference_lookup(&raw, repo, "HEAD") < 0) return std::nullopt;
    const lib::Reference head(raw);
    if (branch == "HEAD") {
        if (git_reference_type(head.get()) != GIT_REFERENCE_DIRECT) return std::nullopt;
        return lib::hex(*git_reference_target(head.get()));
    }
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC ||
        std::string_view(git_reference_symbolic_target(head.get())) != branch)
        return std::nullopt;
    git_oid id;
    if (git_reference_name_to_id(&id, repo, branch.c_str()) < 0) return std::nullopt;
    return lib::hex(id);
}

bool head_on(git_repository* repo, const std::string& branch) {
    git_reference* raw = nullptr;
    if (git_reference_lookup(&raw, repo, "HEAD") < 0) return false;
    const lib::Reference head(raw);
    return git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC &&
           std::string_view(git_reference_symbolic_target(head.get())) == branch;
}

std::expected<lib::Commit, Problem> commit_of(git_repository* repo, const std::string& id) {
    git_oid oid;
    if (int rc = git_oid_fromstr(&oid, id.c_str()); rc < 0) return std::unexpected(told(lib::last(rc)));
    git_commit* raw = nullptr;
    if (int rc = git_commit_lookup(&raw, repo, &oid); rc < 0) return std::unexpected(told(lib::last(rc)));
    return lib::Commit(raw);
}

// The sentence that names the files a repair left as the user made them; empty when none.
std::string left_files(const std::vector<Path>& left) {
    if (left.empty()) return {};
    std::vector<std::string> names;
    for (const Path& p : left) names.push_back(ostrel_core::paths::rel_str(p));
    return " " + ostrel_core::git::with(kChangedSince, some(names));
}

// The files a step noted it writes; for a record of a build that noted none, each path the step could
// write with what `from` and `to` hold there (so that only those exact files count as the step's).
std::vector<FileWrite> noted_files(const WorkUpdate& u, const std::vector<Path>& paths,
                                   const git_commit* from, const git_commit* to) {
    if (!u.files.empty()) return u.files;
    std::vector<FileWrite> out;
    for (const Path& p : paths) {
        const auto hex_at = [&](const git_commit* c) -> std::optional<std::string> {
            const std::optional<git_oid> id = blob_at(c, p);
            return id ? std::optional(lib::hex(*id)) : std::nullopt;
        };
        out.push_back(FileWrite{p.bytes(), hex_at(from), hex_at(to), 0});
    }
    return out;
}

// The noted files split into those that hold exactly what they held before the step or what it wrote there
// (the repair writes them), and every other (what the user made of it since: left as it is, and named).
void split(git_repository* repo, const std::vector<FileWrite>& files, std::vector<Path>& written,
           std::vector<Path>& left) {
    for (const FileWrite& w : files)
        (file_writes::now_of(repo, w) == file_writes::Now::Other ? left : written)
            .push_back(git_path(w.path));
}

// The files brought to `to` as the update meant, then the branch moved. Only a file that holds byte for
// byte what the branch had there or what the update wrote is written; any other was changed since (by the
// user): it is left as it is, and named.
std::optional<Settled> finish(git_repository* repo, const WorkUpdate& u) {
    std::expected<lib::Commit, Problem> to = commit_of(repo, u.to);
    if (!to) return not_yet(u, to.error());
    lib::Commit from;
    if (u.from) {
        std::expected<lib::Commit, Problem> c = commit_of(repo, *u.from);
        if (!c) return not_yet(u, c.error());
        from = std::move(*c);
    }
    std::vector<Path> paths;
    if (u.files.empty()) {
        std::expected<std::vector<Path>, Problem> between_them = between(repo, from.get(), to->get());
        if (!between_them) return not_yet(u, between_them.error());
        paths = std::move(*between_them);
    }
    std::vector<Path> written, left;
    split(repo, noted_files(u, paths, from.get(), to->get()), written, left);
    if (std::optional<Problem> p = restore(repo, to->get(), written, left, settling_mark()))
        return not_yet(u, *p);
    std::expected<bool, Problem> moved = published(repo, u.branch, u.from, *git_commit_id(to->get()), u.log);
    if (!moved) return not_yet(u, moved.error());
    ended();
    if (!*moved) return told_as(u, kLeft, {}, true);
    Settled s = told_as(u, kFinished, short_id(repo, u.to), true);
    s.body += left_files(left);
    return s;
}

// The files of a merge stopped at conflicts put back as the branch has them, and the merge state cleared:
// the merge's own writing taken back, or its abort finished. Only a file that holds byte for byte what it
// held before the step or what the step wrote is put back; any other (a resolution by hand) is left as it
// is, and named.
std::optional<Settled> take_back(git_repository* repo, const WorkUpdate& u) {
    if (!u.from) {
        ended();
        return std::nullopt;
    }
    std::expected<lib::Commit, Problem> ours = commit_of(repo, *u.from);
    if (!ours) return not_yet(u, ours.error());
    std::vector<Path> paths;
    if (u.files.empty()) {
        std::expected<OfMerge, lib::Error> of = of_merge(repo, ours->get(), u.to);
        if (!of) return not_yet(u, told(of.error()));
        paths = std::move(of->written);
        std::ranges::copy(of->conflicts, std::back_inserter(paths));
        std::ranges::sort(paths);
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    }
    // An older record names no file the step wrote: only the branch's own files count as left untouched.
    std::vector<Path> written, left;
    split(repo, noted_files(u, paths, ours->get(), ours->get()), written, left);
    if (std::optional<Problem> p = restore(repo, ours->get(), written, left, settling_mark()))
        return not_yet(u, *p);
    if (int rc = git_repository_state_cleanup(repo); rc < 0) return not_yet(u, told(lib::last(rc)));
    ended();
    Settled s = told_as(u, u.kind == WorkUpdate::Kind::Abort ? kAbortFinished : kTakenBack, {}, true);
    s.body += left_files(left);
    return s;
}

// A file marked resolved: git renames the whole index into place or leaves the old one, so either the mark
// was made or nothing was; the step's record and its lock are all that is left to clear away.
std::optional<Settled> settle_resolve(git_repository* repo, const WorkUpdate& u) {
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, repo); rc < 0) return not_yet(u, told(lib::last(rc)));
    const lib::Index index(raw);
    if (int rc = git_index_read(index.get(), 1); rc < 0) return not_yet(u, told(lib::last(rc)));
    const std::vector<Path> open = conflicts(index.get());
    const bool still = std::ranges::find(open, git_path(u.path)) != open.end();
    ended();
    return told_as(u, still ? kResolveUndone : kResolveDone, u.name.empty() ? u.path : u.name, false);
}

// A commit whose branch moved: a conclusion's merge state is cleared (only while it is the merge that commit
// concluded), and the index learns what was committed, as the commit itself would have done.
std::optional<Settled> finish_commit(git_repository* repo, const WorkUpdate& u) {
    git_oid made;
    if (int rc = git_oid_fromstr(&made, u.to.c_str()); rc < 0) return not_yet(u, told(lib::last(rc)));
    if (u.kind == WorkUpdate::Kind::Conclude) {
        std::expected<lib::Commit, Problem> commit = commit_of(repo, u.to);
        if (!commit) return not_yet(u, commit.error());
        const auto parent_of = [&](const std::string& id) {
            for (unsigned i = 0, n = git_commit_parentcount(commit->get()); i < n; ++i)
                if (lib::hex(*git_commit_parent_id(commit->get(), i)) == id) return true;
            return false;
        };
        const int state = git_repository_state(repo);
        const std::vector<std::string> heads = merge_heads(repo);
        if (state == GIT_REPOSITORY_STATE_NONE ||
            (state == GIT_REPOSITORY_STATE_MERGE && std::ranges::all_of(heads, parent_of))) {
            if (int rc = git_repository_state_cleanup(repo); rc < 0) return not_yet(u, told(lib::last(rc)));
        }
    }
    Snapshot snapshot;
    std::vector<Change> changes;
    const auto oid_of = [](const IndexEntry& e) {
        git_oid id{};
        (void)git_oid_fromstr(&id, e.id.c_str());
        return id;
    };
    for (const IndexChange& c : u.changes) {
        if (c.before) snapshot.emplace(c.path, std::pair{oid_of(*c.before), c.before->mode});
        std::optional<Staged> staged;
        if (c.staged) {
            staged.emplace();
            staged->path = c.path;
            staged->entry.id = oid_of(*c.staged);
            staged->entry.mode = c.staged->mode;
        }
        changes.emplace_back(c.path, std::move(staged));
    }
    if (std::optional<Problem> p = tell_index(repo, u.branch, made, snapshot, changes)) return not_yet(u, *p);
    ended();
    return told_as(u, u.kind == WorkUpdate::Kind::Conclude ? kConcludeFinished : kCommitFinished,
                   short_id(repo, u.to), false);
}

// The repository's own settings written as a cut-off step meant, or left as they were: git writes them whole
// into its lock of the file and renames that into place. The step's own lock was removed before; a lock
// still there is another program's, which may be writing the settings now: named, and the step left for a
// later reading.
std::optional<Settled> settle_settings(git_repository* repo, const WorkUpdate& u) {
    const std::string file = std::string(git_repository_commondir(repo)) + "config";
    if (std::optional<Problem> locked = settings_unlocked(repo)) return not_yet(u, *locked);
    git_config* raw = nullptr;
    if (int rc = git_config_open_ondisk(&raw, file.c_str()); rc < 0) return not_yet(u, told(lib::last(rc)));
    const lib::Config config(raw);
    const bool done = std::ranges::all_of(u.settings, [&](const auto& setting) {
        lib::Buf value;
        return git_config_get_string_buf(&value.buf, config.get(), setting.first.c_str()) == 0 &&
               value.text() == setting.second;
    });
    ended();
    const std::string_view what = u.log == "identify" ? kIdentity : u.log == "remote" ? kRemote : kFollowed;
    return told_as(u, done ? kSettingsDone : kSettingsUndone, ostrel_core::i18n::tr(what), false);
}

// The references a fetch or a push wrote for the remote: each was renamed into place whole or not at all,
// and nothing is to be finished. A lock at one of the step's paths that is not the step's own file is
// another program's: named, and left.
Settled settle_refs(git_repository* repo, const WorkUpdate& u) {
    ended();
    Settled s = told_as(u, u.log == "push" ? kPushEnded : kFetchEnded, {}, false);
    for (const HeldLock& l : u.locks) {
        struct stat st;
        if (ostrel_core::fs::calls().lstat(l.path.c_str(), &st) == 0)
            s.body += " " + locked_by_other(repo, l.path).text();
    }
    return s;
}

std::optional<Settled> settled_step(git_repository* repo, const WorkUpdate& u);

std::optional<Settled> settled_step(git_repository* repo, const WorkUpdate& u) {
    using K = WorkUpdate::Kind;
    if (u.kind == K::Refs) return settle_refs(repo, u);
    // A change of the settings touches neither the index nor a branch.
    if (u.kind == K::Settings) return settle_settings(repo, u);
    // A lock of the index still there is not the step's: another program holds it, and may be writing.
    if (std::optional<Problem> locked = unlocked(repo)) return not_yet(u, *locked);
    if (u.kind == K::Resolve) return settle_resolve(repo, u);
    const std::optional<std::string> now = position(repo, u.branch);
    const bool on = u.branch == "HEAD" ? now.has_value() : head_on(repo, u.branch);
    const bool at_start = on && now == u.from;
    if (u.kind == K::Commit || u.kind == K::Conclude) {
        if (on && now == u.to) return finish_commit(repo, u);
        ended();
        if (at_start)
            return told_as(u, u.kind == K::Conclude ? kConcludeTakenBack : kCommitTakenBack, {}, false);
        return told_as(u, words_of(u).left, {}, false);
    }
    if (u.kind == K::Forward && now == u.to) {
        // The branch moved only after every file was written: the update had ended.
        ended();
        return std::nullopt;
    }
    if (!at_start) {
        ended();
        return told_as(u, words_of(u).left, {}, false);
    }
    return u.kind == K::Forward ? finish(repo, u) : take_back(repo, u);
}

}  // namespace cut_off_cpp

std::optional<Settled> settle_cut_off(git_repository* repo, const WorkUpdate& u, StepRecord& record) {
    using namespace cut_off_cpp;
    StepRecord* const outer = settling;
    settling = &record;
    clear_own_locks(u);
    clear_sides(repo, u);
    std::optional<Settled> s = settled_step(repo, u);
    settling = outer;
    if (!s) return s;
    for (const HeldLock& l : u.locks) {
        struct stat st;
        if (ostrel_core::fs::calls().lstat(l.path.c_str(), &st) != 0) continue;
        const std::string named = locked_by_other(repo, l.path).text();
        if (s->body.find(named) == std::string::npos) s->body += " " + named;
    }
    return s;
}

}  // namespace ostrel_git::repo
