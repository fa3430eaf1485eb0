/*
 * Settles a merge that is under way: marks one file as resolved in the index, or gives the merge
 * up and puts its files back to HEAD's commit. Both ways open the vault's repository, stop if it
 * is locked and read the index anew from disk. Whatever can be refused beforehand is checked
 * first; then a `Marking` records the step, and only after that are the index, the files or the
 * merge state changed. A new check therefore belongs before the marking.
 */
#include "ostrel_git/repo/settle.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/file_writes.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/update.hpp"
#include "ostrel_git/repo/write.hpp"

namespace ostrel_git::repo {

namespace settle_cpp {

constexpr std::string_view kNotInConflict = "“{}” is not in conflict.";
constexpr std::string_view kMarked =
    "“{}” still has conflict markers (<<<<<<<, >>>>>>>). Edit them away, or use “Git: Mark file resolved "
    "(keep conflict markers)”.";
constexpr std::string_view kFiltered =
    "These files are kept through a git filter the app cannot run ({}), and would be committed as they are, "
    "unfiltered. Commit them with your git tool, or leave them out with .gitignore:";
constexpr std::string_view kNoMerge = "No merge is in progress.";
constexpr std::string_view kOtherHead =
    "HEAD is on something other than a branch or a commit: abort this merge with your git tool.";
constexpr std::string_view kOctopus =
    "More than two branches are being merged: abort this merge with your git tool.";

// The error number is handed in, so that calls made after the failing one cannot change which
// failure is told.
Problem failed(const Path& file, int error) {
    return Problem{Problem::Message{ostrel_core::paths::rel_str(file) + ": " + std::strerror(error)}};
}

// The branch HEAD is on, as "refs/heads/…", or "HEAD" while it is detached; none when it is on something
// else.
std::optional<std::string> branch_of(git_repository* repo) {
    git_reference* raw = nullptr;
    if (git_reference_lookup(&raw, repo, "HEAD") < 0) return std::nullopt;
    const lib::Reference head(raw);
    // A HEAD that is not symbolic holds a commit id directly, which is the detached case.
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return std::string("HEAD");
    std::string target = git_reference_symbolic_target(head.get());
    if (!target.starts_with("refs/heads/")) return std::nullopt;
    return target;
}

// HEAD's commit, when it has one.
std::optional<std::string> head_commit(git_repository* repo) {
    git_oid id;
    // Fails on a branch without a commit; the step is then recorded with no starting commit.
    if (git_reference_name_to_id(&id, repo, "HEAD") < 0) return std::nullopt;
    return lib::hex(id);
}

// The step of marking `path` resolved, recorded before the index is written.
WorkUpdate resolving(git_repository* repo, const Path& path, const Path& file) {
    WorkUpdate u;
    u.branch = branch_of(repo).value_or("HEAD");
    u.from = head_commit(repo);
    const std::vector<std::string> heads = merge_heads(repo);
    // Conflicts can exist without a merge head, and `to` is then left unset. Of several heads the
    // first is recorded.
    if (!heads.empty()) u.to = heads.front();
    u.kind = WorkUpdate::Kind::Resolve;
    // The record keeps two names: the repository path as raw bytes, and the file as the caller
    // named it, as text.
    u.path = path.bytes();
    u.name = ostrel_core::paths::rel_str(file);
    return u;
}

}  // namespace settle_cpp

std::expected<Resolved, Problem> resolve(const Path& vault, const Path& file, bool keep) {
    using namespace settle_cpp;
    std::expected<Place, Problem> at = place(vault);
    if (!at) return std::unexpected(std::move(at.error()));
    git_repository* repo = at->repo.get();
    if (std::optional<Problem> locked = unlocked(repo)) return std::unexpected(std::move(*locked));
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, repo); rc < 0) return std::unexpected(told(lib::last(rc)));
    const lib::Index index(raw);
    // The 1 forces a reading from disk, dropping whatever the index object held in memory.
    if (int rc = git_index_read(index.get(), 1); rc < 0) return std::unexpected(told(lib::last(rc)));

    // The file's repository path: a conflicted one named so, or held on disk so.
    const Path wanted(in_repo(at->inside, file));
    const auto names_it = [&](const Path& p) { return p == wanted || held(at->work, p) == wanted; };
    std::optional<Path> path;
    for (const Path& p : conflicts(index.get())) {
        if (names_it(p)) {
            path = p;
            break;
        }
    }
    // With `keep`, a file that is no longer in conflict is accepted too, as long as a merge is in
    // progress and the index has an entry for it.
    if (!path && keep && git_repository_state(repo) == GIT_REPOSITORY_STATE_MERGE) {
        const std::size_t n = git_index_entrycount(index.get());
        for (std::size_t i = 0; i < n && !path; ++i) {
            const git_index_entry* e = git_index_get_byindex(index.get(), i);
            if (e != nullptr && names_it(git_path(e->path))) path = git_path(e->path);
        }
    }
    if (!path)
        return std::unexpected(Problem{
            Problem::Message{ostrel_core::git::with(kNotInConflict, ostrel_core::paths::rel_str(file))}});

    // From here on this name hides the function `place` called above.
    const Path place = at->work / *path;
    struct stat st;
    // lstat looks at a symbolic link itself, so a link whose target is missing still counts as
    // present.
    if (::lstat(place.bytes().c_str(), &st) != 0) {
        // Saved at once, since the check of the folder may overwrite errno before the failure is
        // told.
        const int error = errno;
        // A conflicted file that is gone is taken as resolved by deletion, unless `no_folder`
        // reports that its folder is what is missing.
        if (error == ENOENT && !no_folder(at->work, place)) {
            const Marking marking(repo, resolving(repo, *path, file));
            if (marking.problem) return std::unexpected(*marking.problem);
            // Takes away the conflict's entries and adds none, so a conflicted path leaves the
            // index and the next commit lacks the file.
            if (int rc = git_index_conflict_remove(index.get(), path->bytes().c_str()); rc < 0)
                return std::unexpected(told(lib::last(rc)));
            if (int rc = write_index(index.get()); rc < 0) return std::unexpected(told(lib::last(rc)));
            return Resolved{file};
        }
        return std::unexpected(failed(file, error));
    }
    // Markers are looked for in regular files alone; a symbolic link, or any file with `keep`,
    // goes straight on.
    if (S_ISREG(st.st_mode) && !keep) {
        std::ifstream in(place.bytes(), std::ios::binary);
        std::string bytes;
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be opened leaves the stream failed but not at its end. EIO stands in
        // when errno names no cause.
        if (!in && !in.eof()) return std::unexpected(failed(file, errno != 0 ? errno : EIO));
        if (has_marks(repo, *path, bytes))
            return std::unexpected(Problem{
                Problem::Message{ostrel_core::git::with(kMarked, ostrel_core::paths::rel_str(file))}});
    }
    const Path one[] = {*path};
    // Has to come before the file is added, since adding stores its content for the commit.
    // Attributes are looked up in the work folder first, then in the index.
    if (std::optional<Problem> unfit =
            fit(repo, at->work, at->inside, one, GIT_ATTR_CHECK_FILE_THEN_INDEX, kFiltered))
        return std::unexpected(std::move(*unfit));
    const Marking marking(repo, resolving(repo, *path, file));
    if (marking.problem) return std::unexpected(*marking.problem);
    // Stores the file's present content and replaces the path's conflict entries with one ordinary
    // entry. The index changes in memory here and on disk with the next call.
    if (int rc = git_index_add_bypath(index.get(), path->bytes().c_str()); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    if (int rc = write_index(index.get()); rc < 0) return std::unexpected(told(lib::last(rc)));
    return Resolved{file};
}

std::expected<Aborted, Problem> abort(const Path& vault) {
    using namespace settle_cpp;
    std::expected<Place, Problem> at = place(vault);
    if (!at) return std::unexpected(std::move(at.error()));
    git_repository* repo = at->repo.get();
    const std::vector<std::string> heads = merge_heads(repo);
    // A merge state without a readable head is refused as well, because `heads.front()` is needed
    // below.
    if (git_repository_state(repo) != GIT_REPOSITORY_STATE_MERGE || heads.empty())
        return std::unexpected(refused(kNoMerge));
    if (heads.size() > 1) return std::unexpected(refused(kOctopus));
    if (std::optional<Problem> locked = unlocked(repo)) return std::unexpected(std::move(*locked));
    git_object* raw = nullptr;
    if (int rc = git_revparse_single(&raw, repo, "HEAD^{commit}"); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Object commit(raw);
    // The cast holds because "^{commit}" yields a commit or an error. `head` borrows from
    // `commit`, which must outlive it.
    const auto* head = reinterpret_cast<const git_commit*>(commit.get());
    std::expected<OfMerge, lib::Error> merge = of_merge(repo, head, heads.front());
    if (!merge) return std::unexpected(told(merge.error()));
    git_index* index_raw = nullptr;
    if (int rc = git_repository_index(&index_raw, repo); rc < 0) return std::unexpected(told(lib::last(rc)));
    const lib::Index index(index_raw);
    if (int rc = git_index_read(index.get(), 1); rc < 0) return std::unexpected(told(lib::last(rc)));
    // The files put back are those the merge wrote and those in conflict; no other path is handed
    // to `restore`.
    std::vector<Path> paths = std::move(merge->written);
    for (Path& p : conflicts(index.get())) paths.push_back(std::move(p));
    // `unique` drops only neighbours, so the sort comes first: a, b, a becomes a, a, b and then a,
    // b.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    // Once the index is put back, the merge state alone would let a commit conclude the merge without the
    // other side's changes: the abort is marked, on a branch or a detached HEAD, so that one a crash cuts
    // off is finished at the next reading of the repository.
    git_oid theirs;
    const std::optional<std::string> branch = branch_of(repo);
    // A detached HEAD passes, since `branch_of` gives "HEAD" for it; a symbolic HEAD outside
    // refs/heads/ does not.
    if (!branch || git_oid_fromstrn(&theirs, heads.front().data(), heads.front().size()) != 0)
        return std::unexpected(refused(kOtherHead));
    WorkUpdate update{*branch, lib::hex(*git_commit_id(head)), lib::hex(theirs), WorkUpdate::Kind::Abort, {}};
    // Worked out before the marking, so that the record already holds the planned file writes when
    // the first file changes.
    std::expected<std::vector<FileWrite>, Problem> writes = file_writes::to_commit(repo, head, paths);
    if (!writes) return std::unexpected(std::move(writes.error()));
    update.files = std::move(*writes);
    const Marking marking(repo, std::move(update));
    if (marking.problem) return std::unexpected(*marking.problem);
    if (std::optional<Problem> p = restore(repo, head, paths)) return std::unexpected(std::move(*p));
    // Comes last: if `restore` fails, the merge state is still there and the abort can be asked
    // for again.
    if (int rc = git_repository_state_cleanup(repo); rc < 0) return std::unexpected(told(lib::last(rc)));
    return Aborted{};
}

}  // namespace ostrel_git::repo
