#include "ostrel_git/repo/update.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <random>
#include <vector>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/commit.hpp"
#include "ostrel_git/repo/file_writes.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/record_text.hpp"
#include "ostrel_git/repo/work_files.hpp"
#include "ostrel_git/repo/write.hpp"

namespace ostrel_git::repo {

namespace update_cpp {

using ostrel_core::paths::Path;
using record_text::hex_of;
using record_text::lock_line;
using record_text::number;
using work_files::between;
using work_files::blob_at;

// Beside git's own state files; git itself never looks at them. One app's record is named "quondel-update-"
// and the app's mark; "quondel-update" alone is the one record all apps shared before.
constexpr std::string_view kRecord = "quondel-update";
constexpr std::string_view kNew = ".new";  // a record being written, not yet in place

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
constexpr std::string_view kUnmarked =
    "The merge could not note down what it is about to do ({}). Nothing was merged.";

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
constexpr std::string_view kAbortUnmarked =
    "The abort could not note down what it is about to do ({}). Nothing was changed.";

constexpr std::string_view kResolveTitle = "Marking a file resolved was cut off.";
constexpr std::string_view kResolveDone =
    "The app ended while it marked “{}” as resolved. That is done: the file is marked as resolved.";
constexpr std::string_view kResolveUndone =
    "The app ended while it marked “{}” as resolved, before git noted it down. The file is still in "
    "conflict: mark it as resolved again.";
constexpr std::string_view kResolveNotYet =
    "The app ended while it marked a file as resolved, and what it left could not be cleared away now ({}). "
    "It is tried again at the next reading of the repository.";
constexpr std::string_view kResolveUnmarked =
    "Marking the file resolved could not note down what it is about to do ({}). Nothing was changed.";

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
constexpr std::string_view kCommitUnmarked =
    "The commit could not note down what it is about to do ({}). Nothing was committed.";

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
constexpr std::string_view kSettingsUnmarked =
    "The change of the repository's settings could not note down what it is about to do ({}). Nothing was "
    "changed.";
constexpr std::string_view kFetchTitle = "A fetch was cut off.";
constexpr std::string_view kFetchEnded =
    "The app ended while it brought git's copies of the remote's branches up to date after a fetch. Those it "
    "had not written yet are as they were: fetch again to bring them up to date.";
constexpr std::string_view kPushTitle = "A push was cut off.";
constexpr std::string_view kPushEnded =
    "The app ended right after a push, while it noted the commit sent in git's copy of the remote's branch. "
    "That copy may still show the branch as before: fetch to bring it up to date.";
constexpr std::string_view kRefsUnmarked =
    "Git's copies of the remote's branches could not be brought up to date: the app could not note down what "
    "it is about to do ({}).";

constexpr std::string_view kUnknownTitle = "A step of another version of the app was found.";
constexpr std::string_view kUnknown =
    "The file “{}” notes a step of a version of the app that this one cannot read. It is left as it is, for "
    "that version to finish or take back.";

constexpr std::string_view kLinkTitle = "The record of a step of the app is a link.";
constexpr std::string_view kLinked =
    "The file “{}” stands where the app keeps the record of a step, but it is a link, which the app does not "
    "settle. It is left as it is.";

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

std::string_view unmarked_of(WorkUpdate::Kind kind) {
    using K = WorkUpdate::Kind;
    switch (kind) {
        case K::Abort:
            return kAbortUnmarked;
        case K::Resolve:
            return kResolveUnmarked;
        case K::Commit:
        case K::Conclude:
            return kCommitUnmarked;
        case K::Settings:
            return kSettingsUnmarked;
        case K::Refs:
            return kRefsUnmarked;
        case K::Forward:
        case K::Conflicts:
            break;
    }
    return kUnmarked;
}

// The step record this thread writes in, or settles: the locks the thread takes are noted there.
thread_local StepRecord* noting = nullptr;

// The mark of the record being settled: the step's side files are named with it, and so are the repair's.
std::string settling_mark() {
    return noting != nullptr ? mark_of(noting->path()) : std::string();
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
                                 settings + ".held", common + "quondel-" + mark + ".ref.held"})
        (void)ostrel_core::fs::calls().unlink(p.c_str());
}

// The step being settled ended (finished, taken back, or found over): its record goes.
void ended() {
    if (noting != nullptr) noting->remove();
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

// Settles the step of a record whose writer is gone (`noting` is that record). A lock the step held whose
// path holds another file now (another program's lock, made since) is left, and named by its file.
std::optional<Settled> settle_one(git_repository* repo, const WorkUpdate& u) {
    clear_own_locks(u);
    clear_sides(repo, u);
    std::optional<Settled> s = settled_step(repo, u);
    if (!s) return s;
    for (const HeldLock& l : u.locks) {
        struct stat st;
        if (ostrel_core::fs::calls().lstat(l.path.c_str(), &st) != 0) continue;
        const std::string named = locked_by_other(repo, l.path).text();
        if (s->body.find(named) == std::string::npos) s->body += " " + named;
    }
    return s;
}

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

// A record this build cannot read, named; it is left as it is.
Settled unknown_record(git_repository* repo, const std::string& path) {
    std::string shown = path;
    if (const char* work = git_repository_workdir(repo); work != nullptr && shown.starts_with(work))
        shown.erase(0, std::string_view(work).size());
    return Settled{std::string(ostrel_core::i18n::tr(kUnknownTitle)), ostrel_core::git::with(kUnknown, shown),
                   false, true};
}

// A record that is a link, left as it is and named, with each lock the step it notes (read through the link)
// still holds: those are the step's own, not another program's.
Settled linked_record(git_repository* repo, const std::string& path) {
    std::string shown = path;
    if (const char* work = git_repository_workdir(repo); work != nullptr && shown.starts_with(work))
        shown.erase(0, std::string_view(work).size());
    Settled s{std::string(ostrel_core::i18n::tr(kLinkTitle)), ostrel_core::git::with(kLinked, shown), false,
              true};
    for (const HeldLock& l : locks_of_linked(path)) s.body += " " + linked_lock(repo, l.path, path).text();
    return s;
}

// The whole text of an open file; none when it cannot be read.
std::optional<std::string> text_of(int fd) {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ostrel_core::fs::calls().pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

// Opens the record at `path` when no writer holds it: the lock of its file is taken (and kept while the
// record is open), and the name still names that file (a reading that settled it may have removed it).
std::optional<int> unheld(const std::string& path) {
    auto& c = ostrel_core::fs::calls();
    const int fd = c.open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return std::nullopt;
    struct stat open_st, named_st;
    if (c.flock(fd, LOCK_EX | LOCK_NB) != 0 || c.fstat(fd, &open_st) != 0 ||
        c.lstat(path.c_str(), &named_st) != 0 || open_st.st_dev != named_st.st_dev ||
        open_st.st_ino != named_st.st_ino || !S_ISREG(open_st.st_mode)) {
        (void)c.close(fd);
        return std::nullopt;
    }
    return fd;
}

}  // namespace update_cpp

std::vector<HeldLock> locks_of_linked(const std::string& record) {
    struct stat st;
    if (::lstat(record.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    // Read only, and only a regular file of a record's size: the link is never written through.
    const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20))
        text = update_cpp::text_of(fd);
    (void)::close(fd);
    if (!text) return {};
    const std::optional<WorkUpdate> u = update_in(*text);
    if (!u) return {};
    std::vector<HeldLock> out;
    for (const HeldLock& l : u->locks)
        if (still_held(l)) out.push_back(l);
    return out;
}

std::optional<std::string> linked_record_of(git_repository* repo, const std::string& lock) {
    const std::string git = git_repository_path(repo);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(git.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (is_record_name(e->d_name)) names.emplace_back(e->d_name);
        }
        ::closedir(dir);
    }
    std::ranges::sort(names);
    for (const std::string& name : names) {
        for (const HeldLock& l : locks_of_linked(git + name))
            if (l.path == lock) return git + name;
    }
    return std::nullopt;
}

std::string own_mark() {
    // The process id and a random number drawn once: two apps never share a mark, not even two of one id in
    // two PID namespaces.
    static const std::uint64_t drawn = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    constexpr char digits[] = "0123456789abcdef";
    std::string out = std::to_string(::getpid()) + "-";
    for (int shift = 60; shift >= 0; shift -= 4) out += digits[(drawn >> shift) & 15];
    return out;
}

std::string mark_of(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::string prefix = std::string(update_cpp::kRecord) + "-";
    return name.starts_with(prefix) ? std::string(name.substr(prefix.size())) : std::string();
}

std::uint64_t started_at(long pid) {
    // The 22nd field of /proc/<pid>/stat; the second, the name, may hold blanks and ")" itself.
    ostrel_core::fs::Result<std::string> stat =
        ostrel_core::fs::read_text(ostrel_core::paths::Path("/proc/" + std::to_string(pid) + "/stat"));
    if (!stat) return 0;
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return 0;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    for (int field = 3; field <= 22; ++field) {
        const std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return 0;
        rest.remove_prefix(begin);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (field == 22) {
            std::uint64_t value = 0;
            return update_cpp::number(rest.substr(0, end), value) ? value : 0;
        }
        rest.remove_prefix(end);
    }
    return 0;
}

bool is_record_name(std::string_view name) {
    using update_cpp::kRecord;
    if (!name.starts_with(kRecord)) return false;
    name.remove_prefix(kRecord.size());
    if (name.empty()) return true;
    return name.size() > 1 && name[0] == '-' && std::ranges::all_of(name.substr(1), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
           });
}

std::optional<HeldLock> file_identity(const std::string& path) {
    struct statx sx {};
    if (ostrel_core::fs::calls().statx(path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                                       &sx) == 0) {
        HeldLock l{path, makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, 0};
        if ((sx.stx_mask & STATX_BTIME) != 0)
            l.born = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec;
        if ((sx.stx_mask & STATX_CTIME) != 0)
            l.changed =
                static_cast<std::uint64_t>(sx.stx_ctime.tv_sec) * 1'000'000'000u + sx.stx_ctime.tv_nsec;
        return l;
    }
    struct stat st;
    if (ostrel_core::fs::calls().lstat(path.c_str(), &st) != 0) return std::nullopt;
    return HeldLock{path, st.st_dev, st.st_ino, 0,
                    static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1'000'000'000u +
                        static_cast<std::uint64_t>(st.st_ctim.tv_nsec)};
}

bool still_held(const HeldLock& noted) {
    const std::optional<HeldLock> now = file_identity(noted.path);
    if (!now || now->dev != noted.dev || now->ino != noted.ino) return false;
    if (!noted.pin.empty()) {
        // The pin keeps the inode taken: no other file can have it while the pin is there.
        const std::optional<HeldLock> pin = file_identity(noted.pin);
        return pin && pin->dev == noted.dev && pin->ino == noted.ino;
    }
    // An inode is used again once its file is gone: only the moments it was made and last changed tell a new
    // file from the one the step noted.
    if (noted.born == 0 && noted.changed == 0) return false;
    return (noted.born == 0 || now->born == noted.born) &&
           (noted.changed == 0 || now->changed == noted.changed);
}

void holding_pinned(const std::string& lock, const std::string& pin) {
    if (update_cpp::noting == nullptr) return;
    if (std::optional<HeldLock> held = file_identity(pin)) {
        held->path = lock;
        held->pin = pin;
        (void)update_cpp::noting->add(update_cpp::lock_line(*held));
    }
}

void holding(const std::string& lock) {
    if (update_cpp::noting == nullptr) return;
    if (std::optional<HeldLock> held = file_identity(lock))
        (void)update_cpp::noting->add(update_cpp::lock_line(*held));
}

void released(const std::string& lock) {
    if (update_cpp::noting != nullptr) (void)update_cpp::noting->add("free " + update_cpp::hex_of(lock));
}

StepRecord::StepRecord(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

StepRecord::StepRecord(StepRecord&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

StepRecord::~StepRecord() {
    if (fd_ >= 0) (void)ostrel_core::fs::calls().close(fd_);
}

bool StepRecord::add(std::string_view line) {
    // One write of a whole line: the line is there whole or not at all. Not one of the changes the app counts
    // as steps of its own: it is part of taking git's lock, as git's own writes are.
    const std::string text = std::string(line) + "\n";
    const ssize_t n = ::write(fd_, text.data(), text.size());
    return n == static_cast<ssize_t>(text.size()) && ::fsync(fd_) == 0;
}

void StepRecord::remove() {
    if (!path_.empty()) (void)ostrel_core::fs::calls().unlink(path_.c_str());
    path_.clear();
}

Marking::Marking(git_repository* repo, WorkUpdate update) {
    using namespace update_cpp;
    update.pid = ::getpid();
    update.start = started_at(update.pid);
    const std::string path = std::string(git_repository_path(repo)) + std::string(kRecord) + "-" + own_mark();
    const std::string fresh = path + std::string(kNew);
    auto& c = ostrel_core::fs::calls();
    const auto failed = [&](int code) {
        problem = Problem{Problem::Message{
            ostrel_core::git::with(unmarked_of(update.kind), ostrel_core::errors::Error::os(code).text())}};
    };
    // Written aside and locked, then renamed into place: a reader never sees it unlocked or half written.
    const int fd = c.open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        failed(errno);
        return;
    }
    StepRecord held(fresh, fd);
    const std::string text = record_of(update);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = c.write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            held.remove();
            failed(code);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::flock(fd, LOCK_EX) != 0 || c.fsync(fd) != 0 || c.rename(fresh.c_str(), path.c_str()) != 0) {
        const int code = errno;
        held.remove();
        failed(code);
        return;
    }
    held.release();
    record.emplace(path, fd);
    outer_ = noting;
    noting = &*record;
}

Marking::~Marking() {
    if (!record) return;
    update_cpp::noting = outer_;
    record->remove();
}

std::optional<Settled> settle_update(git_repository* repo) {
    using namespace update_cpp;
    const std::string git = git_repository_path(repo);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(git.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name.starts_with(kRecord)) names.emplace_back(name);
        }
        ::closedir(dir);
    }
    std::ranges::sort(names);
    for (const std::string& name : names) {
        const std::string path = git + name;
        if (name.ends_with(kNew) &&
            is_record_name(std::string_view(name).substr(0, name.size() - kNew.size()))) {
            // A record its writer never put in place (it ended before): nothing was changed under it.
            if (const std::optional<int> fd = unheld(path)) {
                StepRecord(path, *fd).remove();
            }
            continue;
        }
        if (!is_record_name(name)) continue;
        struct stat st;
        if (ostrel_core::fs::calls().lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return linked_record(repo, path);
        const std::optional<int> fd = unheld(path);
        if (!fd) continue;  // its writer runs: its step is its own to end
        StepRecord record(path, *fd);
        const std::optional<std::string> text = text_of(*fd);
        if (!text) continue;
        const std::optional<WorkUpdate> u = update_in(*text);
        if (!u) {
            // A record cut short names nothing that could be settled. A whole one this build cannot read is a
            // step of another version of the app: left to it, and named.
            if (!text->empty() && text->ends_with('\n')) return unknown_record(repo, path);
            record.remove();
            continue;
        }
        // The one record all apps shared was written by versions that tell a running writer by its process
        // alone: while that very process runs (its start tells it from a process given its id since), the
        // step is its own.
        if (name == kRecord && u->start != 0 && started_at(u->pid) == u->start) continue;
        StepRecord* const outer = noting;
        noting = &record;
        std::optional<Settled> settled = settle_one(repo, *u);
        noting = outer;
        if (settled) return settled;
    }
    return std::nullopt;
}

}  // namespace ostrel_git::repo
