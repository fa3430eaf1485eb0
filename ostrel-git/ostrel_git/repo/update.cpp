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

// What the user is told of a cut-off update of one kind.
struct Words {
    std::string_view title;
    std::string_view left;     // the branch moved since
    std::string_view not_yet;  // it could not be settled now
};

Words words_of(const WorkUpdate& u) {
    if (u.kind == WorkUpdate::Kind::Abort) return {kAbortTitle, kAbortLeft, kAbortNotYet};
    return {kTitle, kLeft, kNotYet};
}

Path record_path(git_repository* repo) {
    return Path(std::string(git_repository_path(repo)) + std::string(kRecord));
}

bool is_id(std::string_view s) {
    return s.size() == 40 &&
           std::ranges::all_of(s, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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

std::optional<std::string> branch_now(git_repository* repo, const std::string& branch) {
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

}  // namespace update_cpp

std::string record_of(const WorkUpdate& u) {
    using K = WorkUpdate::Kind;
    const std::string_view kind = u.kind == K::Forward     ? "forward"
                                  : u.kind == K::Conflicts ? "conflicts"
                                                           : "abort";
    return std::string(update_cpp::kFirst) + "\nbranch " + u.branch + "\nfrom " + u.from.value_or("-") +
           "\nto " + u.to + "\nkind " + std::string(kind) + "\nlog " + u.log + "\npid " +
           std::to_string(u.pid) + "\n";
}

std::optional<WorkUpdate> update_in(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) return std::nullopt;  // cut short
        lines.push_back(text.substr(0, lf));
        text.remove_prefix(lf + 1);
    }
    constexpr std::string_view keys[] = {"branch ", "from ", "to ", "kind ", "log ", "pid "};
    if (lines.size() != 7 || lines[0] != update_cpp::kFirst) return std::nullopt;
    std::string_view v[6];
    for (std::size_t i = 0; i < 6; ++i) {
        if (!lines[i + 1].starts_with(keys[i])) return std::nullopt;
        v[i] = lines[i + 1].substr(keys[i].size());
    }
    using K = WorkUpdate::Kind;
    std::optional<K> kind;
    if (v[3] == "forward") kind = K::Forward;
    if (v[3] == "conflicts") kind = K::Conflicts;
    if (v[3] == "abort") kind = K::Abort;
    if (!kind) return std::nullopt;
    WorkUpdate u{std::string(v[0]), std::nullopt, std::string(v[2]), *kind, std::string(v[4])};
    if (v[1] != "-") u.from = std::string(v[1]);
    if (std::from_chars(v[5].data(), v[5].data() + v[5].size(), u.pid).ec != std::errc()) return std::nullopt;
    if (!v[0].starts_with("refs/heads/") || !update_cpp::is_id(v[2]) ||
        (u.from && !update_cpp::is_id(*u.from)))
        return std::nullopt;
    return u;
}

std::optional<Problem> mark(git_repository* repo, const WorkUpdate& update) {
    if (ostrel_core::fs::Status s =
            ostrel_core::fs::write_replacing(update_cpp::record_path(repo), record_of(update));
        !s)
        return Problem{Problem::Message{ostrel_core::git::with(
            update.kind == WorkUpdate::Kind::Abort ? update_cpp::kAbortUnmarked : update_cpp::kUnmarked,
            s.error().text())}};
    return std::nullopt;
}

void unmark(git_repository* repo) {
    (void)ostrel_core::fs::calls().unlink(update_cpp::record_path(repo).bytes().c_str());
}

Marking::Marking(git_repository* r, WorkUpdate update) : repo(r) {
    update.pid = ::getpid();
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
    if (std::optional<Problem> locked = unlocked(repo)) {
        // git's own merge holds the index lock while it writes the files: a writer that died left it.
        if (u->pid <= 0 || u->pid == ::getpid() || ::kill(static_cast<pid_t>(u->pid), 0) == 0 ||
            errno != ESRCH)
            return not_yet(*u, *locked);
        (void)ostrel_core::fs::calls().unlink(
            (std::string(git_repository_path(repo)) + "index.lock").c_str());
        if (std::optional<Problem> still = unlocked(repo)) return not_yet(*u, *still);
    }
    const std::optional<std::string> now =
        head_on(repo, u->branch) ? branch_now(repo, u->branch) : std::nullopt;
    const bool at_start = head_on(repo, u->branch) && now == u->from;
    if (u->kind == WorkUpdate::Kind::Forward && now == u->to) {
        // The branch moved only after every file was written: the update had ended.
        unmark(repo);
        return std::nullopt;
    }
    if (!at_start) {
        unmark(repo);
        return told_as(*u, words_of(*u).left, {}, false);
    }
    return u->kind == WorkUpdate::Kind::Forward ? finish(repo, *u) : take_back(repo, *u);
}

}  // namespace ostrel_git::repo
