#include "ostrel_git/repo/update.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/commit.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/write.hpp"

namespace ostrel_git::repo {

namespace update_cpp {

using ostrel_core::paths::Path;

// Beside git's own state files; git itself never looks at it.
constexpr std::string_view kRecord = "quondel-update";
constexpr std::string_view kFirst = "quondel update 1";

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
// What the settings written were for, as the texts above name it.
constexpr std::string_view kIdentity = "your name and e-mail address";
constexpr std::string_view kRemote = "the address of the remote “origin”";
constexpr std::string_view kFollowed = "which remote branch the branch follows";

bool is_id(std::string_view s) {
    return s.size() == 40 &&
           std::ranges::all_of(s, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string_view kind_name(WorkUpdate::Kind k) {
    using K = WorkUpdate::Kind;
    switch (k) {
        case K::Forward:
            return "forward";
        case K::Conflicts:
            return "conflicts";
        case K::Abort:
            return "abort";
        case K::Resolve:
            return "resolve";
        case K::Commit:
            return "commit";
        case K::Conclude:
            return "conclude";
        case K::Settings:
            return "settings";
    }
    return "forward";
}

std::optional<WorkUpdate::Kind> kind_named(std::string_view name) {
    using K = WorkUpdate::Kind;
    for (K k : {K::Forward, K::Conflicts, K::Abort, K::Resolve, K::Commit, K::Conclude, K::Settings})
        if (kind_name(k) == name) return k;
    return std::nullopt;
}

template <class N>
bool number(std::string_view text, N& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Paths are kept as hexadecimal digits: a path may hold any byte but NUL, line ends and blanks included.
std::string hex_of(std::string_view bytes) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<std::string> bytes_of(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (ec != std::errc() || end != hex.data() + i + 2) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

// "<path> <mode> <id> <mode> <id>", a "-" for each part of an entry that is not there.
std::optional<IndexChange> change_in(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        parts.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    if (parts.size() != 5) return std::nullopt;
    IndexChange c;
    std::optional<std::string> path = bytes_of(parts[0]);
    if (!path || path->empty()) return std::nullopt;
    c.path = std::move(*path);
    const auto entry = [](std::string_view mode, std::string_view id, std::optional<IndexEntry>& out) {
        if (mode == "-" && id == "-") return true;
        IndexEntry e;
        if (!number(mode, e.mode) || !is_id(id)) return false;
        e.id = std::string(id);
        out = std::move(e);
        return true;
    };
    if (!entry(parts[1], parts[2], c.staged) || !entry(parts[3], parts[4], c.before)) return std::nullopt;
    return c;
}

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
        case K::Forward:
        case K::Conflicts:
            break;
    }
    return kUnmarked;
}

Path record_path(git_repository* repo) {
    return Path(std::string(git_repository_path(repo)) + std::string(kRecord));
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

// Every path that differs between the trees of `from` (none: an empty tree) and `to`.
std::expected<std::vector<Path>, Problem> between(git_repository* repo, const git_commit* from,
                                                  const git_commit* to) {
    lib::Tree from_tree;
    if (from != nullptr) {
        git_tree* raw = nullptr;
        if (int rc = git_commit_tree(&raw, from); rc < 0) return std::unexpected(told(lib::last(rc)));
        from_tree.reset(raw);
    }
    git_tree* raw = nullptr;
    if (int rc = git_commit_tree(&raw, to); rc < 0) return std::unexpected(told(lib::last(rc)));
    const lib::Tree to_tree(raw);
    git_diff* diff_raw = nullptr;
    if (int rc = git_diff_tree_to_tree(&diff_raw, repo, from_tree.get(), to_tree.get(), nullptr); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Diff diff(diff_raw);
    std::vector<Path> out;
    for (std::size_t i = 0, n = git_diff_num_deltas(diff.get()); i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        for (const char* p : {d->old_file.path, d->new_file.path})
            if (p != nullptr) out.push_back(git_path(p));
    }
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The files brought to `to` as the update meant, then the branch moved.
std::optional<Settled> finish(git_repository* repo, const WorkUpdate& u) {
    std::expected<lib::Commit, Problem> to = commit_of(repo, u.to);
    if (!to) return not_yet(u, to.error());
    lib::Commit from;
    if (u.from) {
        std::expected<lib::Commit, Problem> c = commit_of(repo, *u.from);
        if (!c) return not_yet(u, c.error());
        from = std::move(*c);
    }
    std::expected<std::vector<Path>, Problem> paths = between(repo, from.get(), to->get());
    if (!paths) return not_yet(u, paths.error());
    if (std::optional<Problem> p = restore(repo, to->get(), *paths)) return not_yet(u, *p);
    std::expected<bool, Problem> moved = published(repo, u.branch, u.from, *git_commit_id(to->get()), u.log);
    if (!moved) return not_yet(u, moved.error());
    unmark(repo);
    if (!*moved) return told_as(u, kLeft, {}, true);
    return told_as(u, kFinished, short_id(repo, u.to), true);
}

// The files of a merge stopped at conflicts put back as the branch has them, and the merge state cleared:
// the merge's own writing taken back, or its abort finished.
std::optional<Settled> take_back(git_repository* repo, const WorkUpdate& u) {
    if (!u.from) {
        unmark(repo);
        return std::nullopt;
    }
    std::expected<lib::Commit, Problem> ours = commit_of(repo, *u.from);
    if (!ours) return not_yet(u, ours.error());
    std::expected<OfMerge, lib::Error> of = of_merge(repo, ours->get(), u.to);
    if (!of) return not_yet(u, told(of.error()));
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, repo); rc < 0) return not_yet(u, told(lib::last(rc)));
    const lib::Index index(raw);
    if (int rc = git_index_read(index.get(), 1); rc < 0) return not_yet(u, told(lib::last(rc)));
    std::vector<Path> paths = std::move(of->written);
    std::ranges::move(conflicts(index.get()), std::back_inserter(paths));
    std::ranges::sort(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    if (std::optional<Problem> p = restore(repo, ours->get(), paths)) return not_yet(u, *p);
    if (int rc = git_repository_state_cleanup(repo); rc < 0) return not_yet(u, told(lib::last(rc)));
    unmark(repo);
    return told_as(u, u.kind == WorkUpdate::Kind::Abort ? kAbortFinished : kTakenBack, {}, true);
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
    unmark(repo);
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
    unmark(repo);
    return told_as(u, u.kind == WorkUpdate::Kind::Conclude ? kConcludeFinished : kCommitFinished,
                   short_id(repo, u.to), false);
}

// The locks the step's writer left: git's lock of the index, and of the branch it moved.
void unlock_after(git_repository* repo, const WorkUpdate& u) {
    const std::string git = git_repository_path(repo);
    (void)ostrel_core::fs::calls().unlink((git + "index.lock").c_str());
    if (u.branch.starts_with("refs/heads/") && u.branch.find("..") == std::string::npos)
        (void)ostrel_core::fs::calls().unlink((git + u.branch + ".lock").c_str());
}

// Who wrote the record: this very process (its step is under way on another thread), another process that
// still runs, or one that is gone.
enum class Writer { This, Running, Gone };

Writer writer_of(const WorkUpdate& u) {
    const long me = ::getpid();
    if (u.pid == me && (u.start == 0 || u.start == started_at(me))) return Writer::This;
    if (u.pid <= 0) return Writer::Running;  // nothing says it ended
    if (::kill(static_cast<pid_t>(u.pid), 0) != 0 && errno == ESRCH) return Writer::Gone;
    // The id may name another process by now: the moment it started tells.
    if (u.start != 0) {
        const std::uint64_t now = started_at(u.pid);
        if (now != 0 && now != u.start) return Writer::Gone;
    }
    return Writer::Running;
}

// The repository's own settings written as a cut-off step meant, or left as they were: git writes them whole
// into its lock of the file and renames that into place. A lock its writer left, once that writer is gone,
// holds a write that never reached the file, and is removed; one of a writer that may still run is left.
std::optional<Settled> settle_settings(git_repository* repo, const WorkUpdate& u, Writer writer) {
    const std::string file = std::string(git_repository_commondir(repo)) + "config";
    if (std::optional<Problem> locked = settings_unlocked(repo)) {
        if (writer != Writer::Gone) return not_yet(u, *locked);
        (void)ostrel_core::fs::calls().unlink((file + ".lock").c_str());
        if (std::optional<Problem> still = settings_unlocked(repo)) return not_yet(u, *still);
    }
    git_config* raw = nullptr;
    if (int rc = git_config_open_ondisk(&raw, file.c_str()); rc < 0) return not_yet(u, told(lib::last(rc)));
    const lib::Config config(raw);
    const bool done = std::ranges::all_of(u.settings, [&](const auto& setting) {
        lib::Buf value;
        return git_config_get_string_buf(&value.buf, config.get(), setting.first.c_str()) == 0 &&
               value.text() == setting.second;
    });
    unmark(repo);
    const std::string_view what = u.log == "identify" ? kIdentity : u.log == "remote" ? kRemote : kFollowed;
    return told_as(u, done ? kSettingsDone : kSettingsUndone, ostrel_core::i18n::tr(what), false);
}

}  // namespace update_cpp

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

std::string record_of(const WorkUpdate& u) {
    using namespace update_cpp;
    std::string out = std::string(kFirst) + "\nbranch " + u.branch + "\nfrom " + u.from.value_or("-") +
                      "\nto " + (u.to.empty() ? std::string("-") : u.to) + "\nkind " +
                      std::string(kind_name(u.kind)) + "\nlog " + u.log + "\npid " + std::to_string(u.pid) +
                      "\n";
    if (u.start != 0) out += "start " + std::to_string(u.start) + "\n";
    if (!u.path.empty()) out += "path " + hex_of(u.path) + "\n";
    if (!u.name.empty()) out += "name " + hex_of(u.name) + "\n";
    const auto entry = [](const std::optional<IndexEntry>& e) {
        return e ? " " + std::to_string(e->mode) + " " + e->id : std::string(" - -");
    };
    for (const IndexChange& c : u.changes)
        out += "change " + hex_of(c.path) + entry(c.staged) + entry(c.before) + "\n";
    for (const auto& [key, value] : u.settings) out += "set " + hex_of(key) + " " + hex_of(value) + "\n";
    return out;
}

std::optional<WorkUpdate> update_in(std::string_view text) {
    using namespace update_cpp;
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) return std::nullopt;  // cut short
        lines.push_back(text.substr(0, lf));
        text.remove_prefix(lf + 1);
    }
    constexpr std::string_view keys[] = {"branch ", "from ", "to ", "kind ", "log ", "pid "};
    if (lines.size() < 7 || lines[0] != kFirst) return std::nullopt;
    std::string_view v[6];
    for (std::size_t i = 0; i < 6; ++i) {
        if (!lines[i + 1].starts_with(keys[i])) return std::nullopt;
        v[i] = lines[i + 1].substr(keys[i].size());
    }
    const std::optional<WorkUpdate::Kind> kind = kind_named(v[3]);
    if (!kind) return std::nullopt;
    WorkUpdate u{std::string(v[0]), std::nullopt, v[2] == "-" ? std::string() : std::string(v[2]), *kind,
                 std::string(v[4])};
    if (v[1] != "-") u.from = std::string(v[1]);
    if (!number(v[5], u.pid)) return std::nullopt;
    for (std::size_t i = 7; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, blank);
        const std::string_view value = line.substr(blank + 1);
        std::optional<std::string> bytes;
        if (key == "start") {
            if (!number(value, u.start)) return std::nullopt;
        } else if (key == "path" && (bytes = bytes_of(value))) {
            u.path = std::move(*bytes);
        } else if (key == "name" && (bytes = bytes_of(value))) {
            u.name = std::move(*bytes);
        } else if (key == "change") {
            std::optional<IndexChange> c = change_in(value);
            if (!c) return std::nullopt;
            u.changes.push_back(std::move(*c));
        } else if (key == "set") {
            const std::size_t between = value.find(' ');
            if (between == std::string_view::npos) return std::nullopt;
            std::optional<std::string> name = bytes_of(value.substr(0, between));
            std::optional<std::string> set = bytes_of(value.substr(between + 1));
            if (!name || name->empty() || !set) return std::nullopt;
            u.settings.emplace_back(std::move(*name), std::move(*set));
        } else {
            return std::nullopt;
        }
    }
    using K = WorkUpdate::Kind;
    if (u.kind == K::Settings) {
        if (!u.branch.empty() || u.from || !u.to.empty() || u.settings.empty()) return std::nullopt;
        return u;
    }
    if (!u.settings.empty()) return std::nullopt;
    const bool detached = u.branch == "HEAD";
    if ((!v[0].starts_with("refs/heads/") && !(detached && (u.kind == K::Abort || u.kind == K::Resolve))) ||
        (u.from && !is_id(*u.from)))
        return std::nullopt;
    if (u.kind == K::Resolve ? u.path.empty() || (!u.to.empty() && !is_id(u.to)) : !is_id(u.to))
        return std::nullopt;
    return u;
}

std::optional<Problem> mark(git_repository* repo, const WorkUpdate& update) {
    if (ostrel_core::fs::Status s =
            ostrel_core::fs::write_replacing(update_cpp::record_path(repo), record_of(update));
        !s)
        return Problem{
            Problem::Message{ostrel_core::git::with(update_cpp::unmarked_of(update.kind), s.error().text())}};
    return std::nullopt;
}

void unmark(git_repository* repo) {
    (void)ostrel_core::fs::calls().unlink(update_cpp::record_path(repo).bytes().c_str());
}

Marking::Marking(git_repository* r, WorkUpdate update) : repo(r) {
    update.pid = ::getpid();
    update.start = started_at(update.pid);
    problem = mark(r, update);
}

Marking::~Marking() {
    if (!problem) unmark(repo);
}

std::optional<Settled> settle_update(git_repository* repo) {
    using namespace update_cpp;
    ostrel_core::fs::Result<std::string> text = ostrel_core::fs::read_text(record_path(repo));
    if (!text) return std::nullopt;
    const std::optional<WorkUpdate> u = update_in(*text);
    if (!u) {
        // A record that does not read as one names nothing that could be settled.
        unmark(repo);
        return std::nullopt;
    }
    const Writer writer = writer_of(*u);
    // A step under way, of this process or of another app that runs, is its writer's to end.
    if (writer == Writer::This || (writer == Writer::Running && u->start != 0)) return std::nullopt;
    using K = WorkUpdate::Kind;
    // A change of the settings touches neither the index nor a branch: their locks are not its own.
    if (u->kind == K::Settings) return settle_settings(repo, *u, writer);
    if (std::optional<Problem> locked = unlocked(repo)) {
        // git holds the index lock while it writes the index: a writer that died there left it.
        if (writer != Writer::Gone) return not_yet(*u, *locked);
        unlock_after(repo, *u);
        if (std::optional<Problem> still = unlocked(repo)) return not_yet(*u, *still);
    } else if (writer == Writer::Gone) {
        unlock_after(repo, *u);
    }
    if (u->kind == K::Resolve) return settle_resolve(repo, *u);
    const std::optional<std::string> now = position(repo, u->branch);
    const bool on = u->branch == "HEAD" ? now.has_value() : head_on(repo, u->branch);
    const bool at_start = on && now == u->from;
    if (u->kind == K::Commit || u->kind == K::Conclude) {
        if (on && now == u->to) return finish_commit(repo, *u);
        unmark(repo);
        if (at_start)
            return told_as(*u, u->kind == K::Conclude ? kConcludeTakenBack : kCommitTakenBack, {}, false);
        return told_as(*u, words_of(*u).left, {}, false);
    }
    if (u->kind == K::Forward && now == u->to) {
        // The branch moved only after every file was written: the update had ended.
        unmark(repo);
        return std::nullopt;
    }
    if (!at_start) {
        unmark(repo);
        return told_as(*u, words_of(*u).left, {}, false);
    }
    return u->kind == K::Forward ? finish(repo, *u) : take_back(repo, *u);
}

}  // namespace ostrel_git::repo
