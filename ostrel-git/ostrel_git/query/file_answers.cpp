// The questions about one file: its diff, and its content as a commit or a merge in conflict has it.
#include <array>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/query/kinds.hpp"
#include "ostrel_git/query/objects.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/diff.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/suggest/lines.hpp"

namespace ostrel_git::query {

namespace file_answers_cpp {

// Room a diff answer keeps for its first line, and a file shown for its own.
constexpr std::size_t kDiffRoom = 200;
constexpr std::size_t kShownRoom = 200;
// Room a file in conflict keeps for its first line and the three headings; the rest is shared by the sides.
constexpr std::size_t kSidesRoom = 600;

using TreeEntry = lib::Owned<git_tree_entry, git_tree_entry_free>;

// For the wording of answers only; the lookup of the commit gets the revision as it was given.
std::string trimmed(std::string_view revision) {
    return ostrel_core::text::lossy(ostrel_core::text::trim(revision));
}

// HEAD's tree; none in a repository without commits.
lib::Tree head_tree(git_repository* repo) {
    git_object* raw = nullptr;
    if (git_revparse_single(&raw, repo, "HEAD^{tree}") < 0) return nullptr;
    // The "^{tree}" in the expression makes libgit2 follow the commit to its tree, which is what
    // makes this cast valid.
    return lib::Tree(reinterpret_cast<git_tree*>(raw));
}

// A failed lookup of whatever cause counts as not held, and so does a missing tree, so callers may
// pass a null one.
bool holds(const git_tree* tree, const std::string& path) {
    if (tree == nullptr) return false;
    git_tree_entry* raw = nullptr;
    if (git_tree_entry_bypath(&raw, tree, path.c_str()) < 0) return false;
    git_tree_entry_free(raw);
    return true;
}

// The sides of the index's conflict on `file` (base, ours, theirs; an absent side none), when there is one.
struct Sides {
    std::array<std::optional<git_oid>, 3> ids;
};
// Walks the conflicts and compares each side's path once it is turned into a vault path, rather
// than asking the index for the given bytes. One matching side is enough.
std::expected<std::optional<Sides>, lib::Error> conflict_of(const repo::Place& at, const Path& file) {
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, at.repo.get()); rc < 0) return std::unexpected(lib::last(rc));
    const lib::Index index(raw);
    // The 1 forces a read from disk, so that a conflict another program has just made or settled
    // is seen.
    if (int rc = git_index_read(index.get(), 1); rc < 0) return std::unexpected(lib::last(rc));
    git_index_conflict_iterator* it_raw = nullptr;
    if (int rc = git_index_conflict_iterator_new(&it_raw, index.get()); rc < 0)
        return std::unexpected(lib::last(rc));
    // Declared after `index`, so it is freed before the index it walks.
    const lib::Owned<git_index_conflict_iterator, git_index_conflict_iterator_free> it(it_raw);
    const git_index_entry *base = nullptr, *ours = nullptr, *theirs = nullptr;
    int rc = 0;
    while ((rc = git_index_conflict_next(&base, &ours, &theirs, it.get())) == 0) {
        bool named = false;
        for (const git_index_entry* side : {base, ours, theirs}) {
            if (side != nullptr &&
                repo::below(repo::held(at.work, repo::git_path(side->path)), at.inside) == file)
                named = true;
        }
        if (!named) continue;
        Sides sides;
        // `i` rises for an absent side too, which keeps the places fixed: a file added on both
        // branches has no base, so ids[0] stays empty and ours and theirs still land in 1 and 2.
        // The ids are copied because the entries belong to the index, which is freed on return.
        for (std::size_t i = 0; const git_index_entry* side : {base, ours, theirs}) {
            if (side != nullptr) sides.ids[i] = side->id;
            ++i;
        }
        return sides;
    }
    // Only GIT_ITEROVER means that the conflicts were looked through to the end. Another code is
    // an error and must not be told as "no conflict".
    if (rc != GIT_ITEROVER) return std::unexpected(lib::last(rc));
    return std::nullopt;
}

ReadAnswer sides_of(const repo::Place& at, const Path& file, const Sides& sides, std::size_t limit) {
    static constexpr std::array<std::string_view, 3> kLabels = {
        "the common ancestor (base)", "this branch (ours)", "the branch that is merged in (theirs)"};
    // A limit of 3000 gives each side (3000 - 600) / 3 = 800 bytes, and one of 600 or less gives
    // 0. `kWhole` is kept apart because a third of it would be a bound.
    const std::size_t share = limit == kWhole ? kWhole : less(limit, kSidesRoom) / 3;
    std::string out =
        quoted(file) +
        " is in conflict. What the merge has of it (the file in the vault holds both sides, marked: "
        "read it with `read`):\n";
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        out += "\n===== " + std::string(kLabels[i]) + " =====\n";
        out += sides.ids[i] ? blob(at.repo.get(), *sides.ids[i], share)
                            : "(the file is not there on this side)\n";
    }
    return said(std::move(out));
}

// The vault file a question names, and the repository that holds the vault.
struct Asked {
    Path file;
    repo::Place at;
};
// The path is checked first, so a refused one never gets as far as opening the repository. The
// failure is a finished answer that the callers return as it is.
std::expected<Asked, ReadAnswer> asked_about(const Path& vault, const std::string& text) {
    std::optional<Path> file = vault_path(text);
    if (!file) return std::unexpected(outside(text));
    std::expected<repo::Place, ostrel_core::git::Problem> at = repo::place(vault);
    if (!at) return std::unexpected(failed(at.error()));
    return Asked{std::move(*file), std::move(*at)};
}

}  // namespace file_answers_cpp

ReadAnswer diff(const Path& vault, const Query::Diff& query, std::size_t limit) {
    using namespace file_answers_cpp;
    std::expected<Asked, ReadAnswer> asked = asked_about(vault, query.path);
    if (!asked) return std::move(asked.error());
    const Path* file = &asked->file;
    const repo::Place* at = &asked->at;
    git_repository* repo = at->repo.get();
    std::string side;
    std::optional<std::string> id;
    // Without a revision, the file must first be known to git, so that a mistyped or ignored path
    // is not told as a file without changes.
    if (!query.revision) {
        const lib::Tree head = head_tree(repo);
        std::string path = repo::in_repo(at->inside, *file);
        // The path is put as HEAD's tree has it, because the status and tree lookups below go by
        // that name. Without commits there is no tree to ask, and the path stays as given.
        if (head) path = repo::as_git_has_it(repo, head.get(), at->work, Path(path)).bytes();
        unsigned int flags = 0;
        const int rc = git_status_file(&flags, repo, path.c_str());
        const bool ignored = rc == 0 && (flags & GIT_STATUS_IGNORED) != 0;
        // A failed status lookup counts as unchanged, and HEAD's tree then decides. A tracked file
        // without changes has flags 0 but is held, so it goes on; a name that is nowhere is
        // refused; a new file has a flag set and goes on without being in HEAD.
        const bool unchanged = rc < 0 || flags == GIT_STATUS_CURRENT;
        if (ignored || (unchanged && !holds(head.get(), path)))
            return failed(quoted(*file) +
                          " is no file of the repository: git ignores it, or it is not there.");
        side = "in the vault, against the commit checked out";
    } else {
        const std::expected<lib::Commit, std::string> named = commit(repo, *query.revision);
        if (!named) return failed(named.error());
        // The revision is resolved here to one commit's full id, and the diff is asked for by that
        // id, not by the text given.
        id = lib::hex(*git_commit_id(named->get()));
        side = "in the commit " + trimmed(*query.revision) + ", against the commit before it";
    }
    const std::expected<ostrel_core::git::FileDiff, ostrel_core::git::Problem> read =
        repo::diff(*at, *file, id);
    if (!read) return failed(read.error());
    // No status means that the two sides do not differ, which is an answer and not a failure.
    if (!read->status) return said(quoted(*file) + " has no changes " + side + ".\n");
    const char* how = *read->status == ostrel_core::git::FileDiff::Added     ? "added"
                      : *read->status == ostrel_core::git::FileDiff::Deleted ? "deleted"
                                                                             : "modified";
    return said(quoted(*file) + ", " + how + " " + side + ":\n" +
                suggest::lines_of(*read, less(limit, kDiffRoom)));
}

ReadAnswer show(const Path& vault, const Query::Show& query, std::size_t limit) {
    using namespace file_answers_cpp;
    std::expected<Asked, ReadAnswer> asked = asked_about(vault, query.path);
    if (!asked) return std::move(asked.error());
    const Path* file = &asked->file;
    const repo::Place* at = &asked->at;
    git_repository* repo = at->repo.get();
    if (!query.revision) {
        // A conflict is looked for only when no revision is named. The three sides then come
        // before HEAD's content; with a revision, even "HEAD", the commit's own content is shown.
        const std::expected<std::optional<Sides>, lib::Error> sides = conflict_of(*at, *file);
        if (!sides) return failed(sides.error().message);
        if (*sides) return sides_of(*at, *file, **sides, limit);
    }
    const std::expected<lib::Commit, std::string> named = commit(repo, query.revision.value_or("HEAD"));
    if (!named) return failed(named.error());
    const std::string described = query.revision ? trimmed(*query.revision) : "the commit checked out";
    git_tree* tree_raw = nullptr;
    if (int rc = git_commit_tree(&tree_raw, named->get()); rc < 0) return failed(lib::last(rc).message);
    const lib::Tree tree(tree_raw);
    // The name is fitted to the tree of the commit shown, not to HEAD's, as the lookup below is
    // made in that tree.
    const std::string path =
        repo::as_git_has_it(repo, tree.get(), at->work, Path(repo::in_repo(at->inside, *file))).bytes();
    git_tree_entry* entry_raw = nullptr;
    if (int rc = git_tree_entry_bypath(&entry_raw, tree.get(), path.c_str()); rc < 0) {
        // Not found is told in words that name the file and the commit; other errors keep
        // libgit2's message.
        if (rc == GIT_ENOTFOUND) return failed(described + " has no file " + quoted(*file) + ".");
        return failed(lib::last(rc).message);
    }
    const TreeEntry entry(entry_raw);
    // `blob` is given the id of a blob only. Whatever else a tree can hold, a subfolder for one,
    // ends here.
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB)
        return failed(quoted(*file) + " is a folder in " + described + ".");
    return said(quoted(*file) + " as " + described + " has it:\n" +
                blob(repo, *git_tree_entry_id(entry.get()), less(limit, kShownRoom)));
}

}  // namespace ostrel_git::query
