/*
 * Commits what a vault folder holds to the checked-out branch of its git repository, then brings
 * the index file into step. `committed` does its checks, snapshots the vault's index entries,
 * stages into the index in memory, lists what differs from the snapshot and writes a tree from the
 * result. Outside a merge that tree contributes the vault's folder alone, which `grafted` sets
 * into the parent's tree, so changes staged elsewhere stay out; a merge takes the whole index. The
 * order is fixed: the commit object is written first, then the step is recorded, then the branch
 * moves, and after that a failure can only become a remark. `tell_index` starts again from the
 * index file, and leaves entries alone that changed since the snapshot.
 */
#include "ostrel_git/repo/commit.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/files.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/update.hpp"
#include "ostrel_git/repo/write.hpp"

namespace ostrel_git::repo {

namespace commit_cpp {

constexpr std::string_view kNoFolder =
    "The vault's folder is no folder any more: there is nothing of it to commit.";
constexpr std::string_view kDetached =
    "No branch is checked out (a detached HEAD): a commit made now would belong to no branch. Check out a "
    "branch with your git tool first.";
constexpr std::string_view kNothing = "Nothing changed since the last commit: there is nothing to commit.";
constexpr std::string_view kOneStillInConflict =
    "{} file is still in conflict. Mark it as resolved first (outside the vault: with your git tool).";
constexpr std::string_view kStillInConflict =
    "{} files are still in conflict. Mark each as resolved first (outside the vault: with your git tool).";
constexpr std::string_view kUnsettled =
    "“{}” has a conflict that is not settled. Settle it with your git tool first: nothing is committed while "
    "a "
    "file holds both sides of a conflict.";
constexpr std::string_view kMarks =
    "“{}” has conflict markers (<<<<<<<, >>>>>>>) that were not in it when it was marked as resolved. Edit "
    "them "
    "away, or use “Git: Mark file resolved (keep conflict markers)”.";
constexpr std::string_view kFiltered =
    "These files are kept through a git filter the app cannot run ({}), and would be committed as they are, "
    "unfiltered. Commit them with your git tool, or leave them out with .gitignore:";
constexpr std::string_view kNoMerge = "No merge is in progress.";
constexpr std::string_view kChanged =
    "The repository changed meanwhile (another program committed or checked out a branch). Nothing was "
    "committed; try again.";
constexpr std::string_view kIndexRemark =
    "The commit was made, but git's list of staged files could not be brought up to date ({}). Other git "
    "tools "
    "show the committed files as staged until that is done; nothing is lost.";
constexpr std::string_view kStateRemark =
    "The merge was committed, but what git kept of it could not be cleared away ({}): git still tells a "
    "merge "
    "in progress. Abort that one; the commit stands.";
constexpr std::string_view kOtherOperation =
    "The repository is in the middle of another operation (a rebase, a revert…). Finish it with your git "
    "tool "
    "first.";
constexpr std::string_view kNul = "A commit message cannot hold a NUL character.";
constexpr std::string_view kNoMessage = "A commit needs a message that says what changed.";
// This text ends up inside the brackets of `kIndexRemark`: `tell_index` runs when the commit
// already stands, so its problems are shown as a remark.
constexpr std::string_view kMovedAfter = "Another commit or branch was checked out right after it";
constexpr std::string_view kNotRepo = "This vault is not a git repository.";
constexpr std::string_view kLocked =
    "Another git program is working on this repository (its index is locked). Try again when it is done.";
// The octal mode of an entry that names a commit of another repository (a submodule), the same
// value as GIT_FILEMODE_COMMIT.
constexpr std::uint32_t kGitlink = 0160000;
// How often `tell_index` starts over when the index file changes under it, before it gives up with
// `kLocked`.
constexpr int kAttempts = 3;

using TreeBuilder = lib::Owned<git_treebuilder, git_treebuilder_free>;

// For texts put together at run time, with a count or a file name in them; the fixed texts go
// through `refused`.
Problem message(std::string text) {
    return Problem{Problem::Message{std::move(text)}};
}

// Leaves out the root, "." and empty pieces, so a vault that is the work tree itself gives an
// empty list. The callers take an empty list as the whole tree.
std::vector<std::string> components_of(const Path& p) {
    std::vector<std::string> out;
    for (std::string_view c : p.components()) {
        if (c != "/" && c != "." && !c.empty()) out.emplace_back(c);
    }
    return out;
}

// Folds A to Z only; other bytes must be equal. That is enough for `Vault::components`, which is
// set for ASCII folders alone. The sizes are compared first, so the walk cannot run past the end
// of `b`.
bool lower_equal(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether `path` equals `top` or lies below it, component by component.
bool at_or_below(std::string_view path, std::string_view top) {
    // The slash test keeps "notes2/a" from counting as below "notes": the character at position 5
    // is '2' there, but '/' in "notes/a".
    return path == top || (path.size() > top.size() && path.starts_with(top) && path[top.size()] == '/');
}

// The per-path decisions of one commit.
struct Vault {
    Path work;
    // The vault's folder relative to `work`; empty when the vault is the work tree itself.
    Path inside;
    std::optional<std::vector<std::string>> components;  // the vault's folder as git has it, when plain ASCII
    // Follows core.ignorecase and matters only for the comparison by `components`.
    bool ignore_case = false;
    // Repository paths inside the vault, gathered from the index and from the parent's tree. A
    // submodule known to both is listed twice, which does no harm to the lookups or to putting the
    // entries back.
    std::vector<std::string> gitlinks;

    // With `components` set, the leading components of the path are compared with the folder's.
    // For the folder "Notes" with `ignore_case`, "notes/a.md" is inside, while "notes2/a.md" is
    // not, because whole components must match.
    bool in_vault(std::string_view path) const {
        if (components) {
            if (components->empty()) return true;
            const Path whole(path);
            const std::vector<std::string_view> cs = whole.components();
            // A path with fewer components than the folder lies above or beside it, and the loop
            // below relies on `cs` being long enough.
            if (cs.size() < components->size()) return false;
            for (std::size_t i = 0; i < components->size(); ++i) {
                if (!ostrel_core::text::is_valid_utf8(cs[i])) return false;
                if (ignore_case ? !lower_equal(cs[i], (*components)[i]) : cs[i] != (*components)[i])
                    return false;
            }
            return true;
        }
        // A folder name that is not plain ASCII is not compared with git's bytes directly: the
        // path goes through `held` first and is then matched against `inside`.
        return held(work, git_path(path)).starts_with(inside);
    }
    // The gitlink's own path counts too, so neither the submodule's entry nor a file below it is
    // staged.
    bool under_gitlink(std::string_view path) const {
        return std::any_of(gitlinks.begin(), gitlinks.end(),
                           [&](const std::string& g) { return at_or_below(path, g); });
    }
    bool staged(std::string_view path) const {
        return in_vault(path) && !under_gitlink(path) && !left_alone(work, git_path(path));
    }
};

// Stages what git_index_update_all and git_index_add_all would under `spec` (literal: a folder prefix),
// each path through the vault's decision: changed tracked files re-read, deleted ones removed, new files
// that are not ignored added. Done through a diff of its own that never looks into submodules: libgit2
// 1.5.1's add_all reads their configuration with regular expressions that leak.
std::optional<lib::Error> stage(git_repository* repo, git_index* index, std::string& spec, bool literal,
                                const Vault& v) {
    // git_strarray wants a writable `char*`, which is why `spec` comes in as a non-const
    // reference. The diff options point into that string, so it must stay alive and unchanged
    // while the diff is made.
    char* spec_ptr = spec.data();
    git_diff_options opts = GIT_DIFF_OPTIONS_INIT;
    // Recursing into untracked folders gives a delta for a new file rather than one for its
    // folder. The type-change flag reports a file that became a symbolic link as one delta instead
    // of a removal and an addition. For a literal spec, pattern matching is off, so the text is
    // taken as a plain path prefix.
    opts.flags = GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS | GIT_DIFF_INCLUDE_TYPECHANGE |
                 GIT_DIFF_IGNORE_SUBMODULES | (literal ? GIT_DIFF_DISABLE_PATHSPEC_MATCH : 0);
    opts.ignore_submodules = GIT_SUBMODULE_IGNORE_ALL;
    opts.pathspec = {&spec_ptr, 1};
    git_diff* raw = nullptr;
    if (int rc = git_diff_index_to_workdir(&raw, repo, index, &opts); rc < 0) return lib::last(rc);
    const lib::Diff diff(raw);
    // The paths are copied out before anything is staged, so the index does not change while the
    // deltas are being read.
    std::vector<std::pair<std::string, bool>> todo;  // path, and whether it is added (else removed)
    const std::size_t n = git_diff_num_deltas(diff.get());
    for (std::size_t i = 0; i < n; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        switch (d->status) {
            case GIT_DELTA_DELETED:
                todo.emplace_back(d->old_file.path, false);
                break;
            case GIT_DELTA_MODIFIED:
            case GIT_DELTA_TYPECHANGE:
            case GIT_DELTA_UNTRACKED:
                todo.emplace_back(d->new_file.path, true);
                break;
            // Other states, such as ignored or conflicted, bring nothing to stage.
            default:
                break;
        }
    }
    for (const auto& [path, added] : todo) {
        // A path that ends in a slash stands for a folder as a whole, which cannot be added as a
        // file. The vault's decision is needed here even when the spec was narrowed, because it
        // also leaves out submodules and the paths that `left_alone` names.
        if (path.ends_with('/') || !v.staged(path)) continue;
        // Adding by path reads the file from the work tree and stores its content as a blob. An
        // error ends the loop with some paths staged already, but that is in memory only: this
        // function does not write the index file.
        if (int rc = added ? git_index_add_bypath(index, path.c_str())
                           : git_index_remove_bypath(index, path.c_str());
            rc < 0)
            return lib::last(rc);
    }
    return std::nullopt;
}

// The path inside a libgit2 entry belongs to the index and dies when the index changes. The text
// is therefore kept as a string of its own and the pointer is cleared; whoever hands the entry
// back to an index must set it first.
Staged copied(const git_index_entry& e) {
    Staged s{e.path, e};
    s.entry.path = nullptr;
    return s;
}

// A file that cannot be opened gives nullopt and an empty one gives an empty string, so the
// comparison in `tell_index` can tell "no index file" from "an empty index file".
std::optional<std::string> file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the index still has at `path` what the snapshot had, by blob id and mode. Absent from
// both counts as untouched. A file that is new in the commit is not in the snapshot, so if another
// program has staged it meanwhile, the answer is false and its entry is left alone.
bool untouched(const std::string& path, git_index* index, const Snapshot& snapshot) {
    const git_index_entry* now = git_index_get_bypath(index, path.c_str(), 0);
    const auto was = snapshot.find(path);
    if (now == nullptr) return was == snapshot.end();
    return was != snapshot.end() && git_oid_equal(&was->second.first, &now->id) &&
           was->second.second == now->mode;
}

// Whether an entry at `path` would clash with the index: a parent folder of it is an entry, or entries lie
// below it.
bool clashes(git_index* index, const std::string& path) {
    // For "a/b/c" this looks up "a" and then "a/b"; the full path is not tried, since an entry
    // there would be replaced and not clash.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (git_index_get_bypath(index, path.substr(0, slash).c_str(), 0) != nullptr) return true;
    }
    // The closing slash limits the search to what lies below the path: "a/" finds "a/x" but not
    // "a.md".
    const std::string folder = path + "/";
    std::size_t at = 0;
    if (git_index_find_prefix(&at, index, folder.c_str()) == 0) {
        const git_index_entry* e = git_index_get_byindex(index, at);
        return e != nullptr && std::string_view(e->path).starts_with(folder);
    }
    return false;
}

// The gitlinks of `tree` below `prefix` (repository paths).
void gitlinks_of(git_repository* repo, const git_tree* tree, const std::string& prefix,
                 std::vector<std::string>& out) {
    const std::size_t n = git_tree_entrycount(tree);
    for (std::size_t i = 0; i < n; ++i) {
        const git_tree_entry* e = git_tree_entry_byindex(tree, i);
        // An empty prefix gets no slash, so entries at the top read "sub" and not "/sub", the form
        // that index paths have.
        const std::string path =
            prefix.empty() ? git_tree_entry_name(e) : prefix + "/" + git_tree_entry_name(e);
        if (git_tree_entry_filemode(e) == GIT_FILEMODE_COMMIT) {
            out.push_back(path);
        } else if (git_tree_entry_type(e) == GIT_OBJECT_TREE) {
            // Subfolders are walked with their full path as the new prefix, so a submodule at any
            // depth is listed by its repository path.
            git_tree* sub = nullptr;
            if (git_tree_lookup(&sub, repo, git_tree_entry_id(e)) < 0) continue;
            const lib::Tree owned(sub);
            gitlinks_of(repo, owned.get(), path, out);
        }
    }
}

// The commit's step as its record holds it: the branch's move, and the index entries it brings up to date.
WorkUpdate step_of(const std::string& branch, const std::optional<std::string>& expected, const git_oid& made,
                   bool merging, const Snapshot& snapshot, const std::vector<Change>& changed) {
    WorkUpdate u;
    u.branch = branch;
    // Stays empty for the first commit of a branch, when there is no commit to move from.
    u.from = expected;
    u.to = lib::hex(made);
    u.kind = merging ? WorkUpdate::Kind::Conclude : WorkUpdate::Kind::Commit;
    for (const Change& c : changed) {
        IndexChange ic;
        ic.path = c.first;
        // A removal leaves `staged` unset, and a path that the index did not have leaves `before`
        // unset. A new file thus has only `staged`, a deleted one only `before`, and a modified
        // one both.
        if (c.second) ic.staged = IndexEntry{lib::hex(c.second->entry.id), c.second->entry.mode};
        if (const auto was = snapshot.find(c.first); was != snapshot.end())
            ic.before = IndexEntry{lib::hex(was->second.first), was->second.second};
        u.changes.push_back(std::move(ic));
    }
    return u;
}

// Everything that can refuse the commit must stay ahead of `published`: once the branch has moved,
// the commit stands and the caller has to be given its id, whatever fails afterwards.
std::expected<Committed, Problem> committed(const Path& vault, std::string_view text, std::int64_t time) {
    std::expected<Place, Problem> at = place(vault);
    if (!at) return std::unexpected(std::move(at.error()));
    git_repository* repo = at->repo.get();
    // If the folder were gone, the diff would show its files as deleted, and the commit would
    // record the loss of the whole vault.
    struct stat st;
    if (::stat((at->work / at->inside).bytes().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::unexpected(refused(kNoFolder));
    std::expected<std::pair<std::string, bool>, Problem> said = message_of(repo, text);
    if (!said) return std::unexpected(std::move(said.error()));
    const auto& [msg, merging] = *said;

    // HEAD is looked up without being resolved, because on a branch with no commit yet it still
    // names the branch but leads to no id.
    git_reference* head_raw = nullptr;
    if (int rc = git_reference_lookup(&head_raw, repo, "HEAD"); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Reference head(head_raw);
    if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC ||
        !ostrel_core::text::is_valid_utf8(git_reference_symbolic_target(head.get())))
        return std::unexpected(refused(kDetached));
    const std::string branch = git_reference_symbolic_target(head.get());

    // For a branch with no commit yet, `parent` stays null and `expected` stays empty, while
    // `base` becomes an empty tree.
    lib::Commit parent;
    lib::Tree base;
    std::optional<std::string> expected;
    git_oid parent_id;
    if (int rc = git_reference_name_to_id(&parent_id, repo, branch.c_str()); rc == 0) {
        git_commit* c = nullptr;
        if (int e = git_commit_lookup(&c, repo, &parent_id); e < 0)
            return std::unexpected(told(lib::last(e)));
        parent.reset(c);
        git_tree* t = nullptr;
        if (int e = git_commit_tree(&t, c); e < 0) return std::unexpected(told(lib::last(e)));
        base.reset(t);
        expected = lib::hex(parent_id);
    } else if (rc != GIT_ENOTFOUND) {
        return std::unexpected(told(lib::last(rc)));
    } else {
        // Using a real empty tree as the base spares the later steps a null case: lookups in it
        // find nothing, and grafting starts from no entries.
        git_treebuilder* b = nullptr;
        git_oid empty;
        git_tree* t = nullptr;
        if (int e = git_treebuilder_new(&b, repo, nullptr); e < 0) return std::unexpected(told(lib::last(e)));
        const TreeBuilder builder(b);
        if (int e = git_treebuilder_write(&empty, builder.get()); e < 0)
            return std::unexpected(told(lib::last(e)));
        if (int e = git_tree_lookup(&t, repo, &empty); e < 0) return std::unexpected(told(lib::last(e)));
        base.reset(t);
    }
    if (std::optional<Problem> locked = unlocked(repo)) return std::unexpected(std::move(*locked));
    // A merge is let through without changes in the vault, since the commit still has to record
    // the merged heads as parents.
    if (!merging) {
        std::expected<ostrel_core::git::Changes, lib::Error> now = changes(repo, at->work, at->inside);
        if (!now) return std::unexpected(told(now.error()));
        if (now->entries.empty()) return std::unexpected(refused(kNothing));
    }
    std::expected<lib::Signature, Problem> signature = author(repo, time);
    if (!signature) return std::unexpected(std::move(signature.error()));

    // Filled in stages: the case rule and the components next, the gitlinks once the index is
    // read. The gitlinks must be complete before `stage` runs, or files of a submodule could be
    // taken for the vault's own.
    Vault v{at->work, at->inside, std::nullopt, false, {}};
    {
        git_config* raw = nullptr;
        if (git_repository_config_snapshot(&raw, repo) == 0) {
            const lib::Config config(raw);
            int on = 0;
            // If the configuration or the setting cannot be read, the flag stays false and names
            // must match exactly.
            v.ignore_case = git_config_get_bool(&on, config.get(), "core.ignorecase") == 0 && on != 0;
        }
    }
    const Path folder = as_git_has_it(repo, base.get(), at->work, at->inside);
    std::vector<std::string> parts = components_of(folder);
    const bool plain = std::all_of(parts.begin(), parts.end(), [](const std::string& c) {
        return std::all_of(c.begin(), c.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    });
    // Only a pure ASCII folder is compared by components; for any other name `in_vault` takes its
    // second way.
    if (plain) v.components = parts;

    git_index* index_raw = nullptr;
    if (int rc = git_repository_index(&index_raw, repo); rc < 0) return std::unexpected(told(lib::last(rc)));
    const lib::Index index(index_raw);
    // The forced read drops what an earlier step may have left in the repository's index object,
    // so the snapshot starts from the file.
    if (int rc = git_index_read(index.get(), 1); rc < 0) return std::unexpected(told(lib::last(rc)));
    // A merge commits the whole index, so a conflict anywhere in the repository stops it, even
    // outside the vault.
    if (merging) {
        if (const std::size_t n = conflicts(index.get()).size(); n > 0)
            return std::unexpected(message(
                ostrel_core::git::with(n == 1 ? kOneStillInConflict : kStillInConflict, std::to_string(n))));
    }
    // The index can hold conflicts with no merge in progress. Those outside the vault are passed
    // over, because their entries are dropped before the tree is written.
    for (const Path& p : conflicts(index.get())) {
        if (!v.in_vault(p.bytes())) continue;
        // The message names the file relative to the vault when that gives a name, and otherwise
        // by its repository path.
        const std::optional<Path> name = below(held(at->work, p), at->inside);
        return std::unexpected(message(ostrel_core::git::with(
            kUnsettled, ostrel_core::paths::rel_str(name && !name->empty() ? *name : p))));
    }

    // Must be taken before `stage` changes the index. It is the measure for `changed`, for the
    // recorded step and later for `untouched`.
    Snapshot snapshot;
    const std::size_t before = git_index_entrycount(index.get());
    for (std::size_t i = 0; i < before; ++i) {
        const git_index_entry* e = git_index_get_byindex(index.get(), i);
        if (!v.in_vault(e->path)) continue;
        snapshot[e->path] = {e->id, e->mode};
        if (e->mode == kGitlink) v.gitlinks.push_back(e->path);
    }
    {
        // The part of the parent's tree that the vault covers: all of it, the folder's own tree,
        // or null when the parent has no such folder. Looking here as well as in the index finds a
        // submodule whose entry was dropped from the index, so its files are not staged as
        // ordinary ones.
        const git_tree* covered = base.get();
        lib::Tree sub;
        if (!parts.empty()) {
            git_tree_entry* raw = nullptr;
            covered = nullptr;
            if (git_tree_entry_bypath(&raw, base.get(), folder.bytes().c_str()) == 0) {
                const std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> e(raw,
                                                                                        &git_tree_entry_free);
                git_tree* t = nullptr;
                if (git_tree_entry_type(e.get()) == GIT_OBJECT_TREE &&
                    git_tree_lookup(&t, repo, git_tree_entry_id(e.get())) == 0) {
                    sub.reset(t);
                    covered = t;
                }
            }
        }
        if (covered != nullptr) gitlinks_of(repo, covered, parts.empty() ? "" : folder.bytes(), v.gitlinks);
    }

    // Narrows the diff to the vault's folder where that can be said as a plain prefix: the
    // components "notes" and "work" give "notes/work". A folder such as "a[1]" or one with
    // non-ASCII letters falls back to "*", and then `Vault::staged` does the sorting out.
    bool literal = v.components && !v.components->empty();
    std::string spec = "*";
    if (literal) {
        spec.clear();
        for (const std::string& c : *v.components) {
            if (c.find_first_of("*?[]\\") != std::string::npos) literal = false;
            if (!spec.empty()) spec += '/';
            spec += c;
        }
        if (!literal) spec = "*";
    }
    if (std::optional<lib::Error> failed = stage(repo, index.get(), spec, literal, v))
        return std::unexpected(told(*failed));

    // Holds what staging changed in the index, not what differs from the parent commit. A file
    // that was staged before is in the snapshot as it stands, so it is missing here although the
    // commit holds it; its index entry needs no update.
    std::vector<Change> changed;
    const std::size_t after = git_index_entrycount(index.get());
    for (std::size_t i = 0; i < after; ++i) {
        const git_index_entry* e = git_index_get_byindex(index.get(), i);
        if ((e->flags & GIT_INDEX_ENTRY_STAGEMASK) != 0 || !v.in_vault(e->path) || v.under_gitlink(e->path))
            continue;
        const auto was = snapshot.find(e->path);
        // Only id and mode count, so an entry whose timestamps alone were refreshed is no change.
        if (was != snapshot.end() && git_oid_equal(&was->second.first, &e->id) &&
            was->second.second == e->mode)
            continue;
        changed.emplace_back(e->path, copied(*e));
    }
    // A path of the snapshot that the index lacks now was deleted; the nullopt marks the removal.
    for (const auto& [path, _] : snapshot) {
        if (git_index_get_bypath(index.get(), path.c_str(), 0) == nullptr && !v.under_gitlink(path))
            changed.emplace_back(path, std::nullopt);
    }

    if (merging) {
        // With one merged head and a readable merge, only files that were in conflict are searched
        // for markers. With several heads, or when `of_merge` fails, `left` stays empty as an
        // optional and the changed files are all looked at. An empty list inside it means the
        // opposite: none are.
        const std::vector<std::string> heads = merge_heads(repo);
        std::optional<std::vector<Path>> left;
        if (heads.size() == 1 && parent) {
            if (std::expected<OfMerge, lib::Error> m = of_merge(repo, parent.get(), heads.front()))
                left = m->conflicts;
        }
        for (const Change& c : changed) {
            if (!c.second) continue;
            if (left && std::find(left->begin(), left->end(), git_path(c.first)) == left->end()) continue;
            // The staged blob is read rather than the file on disk, because the blob is what the
            // commit will hold. `bytes` points into it, so the blob must outlive the check.
            git_blob* blob_raw = nullptr;
            if (git_blob_lookup(&blob_raw, repo, &c.second->entry.id) < 0) continue;
            const std::unique_ptr<git_blob, decltype(&git_blob_free)> blob(blob_raw, &git_blob_free);
            const std::string_view bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                         static_cast<std::size_t>(git_blob_rawsize(blob.get())));
            if (has_marks(repo, git_path(c.first), bytes)) {
                const std::optional<Path> name = below(held(at->work, git_path(c.first)), at->inside);
                return std::unexpected(message(ostrel_core::git::with(
                    kMarks,
                    ostrel_core::paths::rel_str(name && !name->empty() ? *name : git_path(c.first)))));
            }
        }
    }
    // Removed files have no content that a filter would have to convert, so they are not passed to
    // `fit`.
    std::vector<Path> entries;
    for (const Change& c : changed) {
        if (c.second) entries.push_back(git_path(c.first));
    }
    if (std::optional<Problem> unfit =
            fit(repo, at->work, at->inside, entries, GIT_ATTR_CHECK_FILE_THEN_INDEX, kFiltered))
        return std::unexpected(std::move(*unfit));

    git_oid tree_id;
    if (!merging) {
        // Sets submodules back to what the parent commit has: one staged at a newer commit returns
        // to the old id, and one that the parent lacks is taken out. The vault's commit therefore
        // moves no submodule.
        for (const std::string& g : v.gitlinks) {
            git_tree_entry* raw = nullptr;
            const bool found = git_tree_entry_bypath(&raw, base.get(), g.c_str()) == 0;
            const std::unique_ptr<git_tree_entry, decltype(&git_tree_entry_free)> e(raw,
                                                                                    &git_tree_entry_free);
            if (found && git_tree_entry_filemode(e.get()) == GIT_FILEMODE_COMMIT) {
                git_index_entry put{};
                put.path = g.c_str();
                put.mode = kGitlink;
                put.id = *git_tree_entry_id(e.get());
                if (int rc = git_index_add(index.get(), &put); rc < 0)
                    return std::unexpected(told(lib::last(rc)));
            } else {
                (void)git_index_remove_bypath(index.get(), g.c_str());
            }
        }
        // Copies are needed because clearing the index frees its entries.
        std::vector<Staged> kept;
        const std::size_t n = git_index_entrycount(index.get());
        for (std::size_t i = 0; i < n; ++i) {
            const git_index_entry* e = git_index_get_byindex(index.get(), i);
            if (v.in_vault(e->path)) kept.push_back(copied(*e));
        }
        // Built again only when something lies outside the vault: a vault that is the work tree keeps all.
        if (kept.size() != n) {
            if (int rc = git_index_clear(index.get()); rc < 0) return std::unexpected(told(lib::last(rc)));
            for (Staged& s : kept) {
                // The pointer is set only now that `kept` no longer grows: growing moves the
                // strings, and a short string keeps its characters inside itself, so an earlier
                // pointer would dangle.
                s.entry.path = s.path.c_str();
                if (int rc = git_index_add(index.get(), &s.entry); rc < 0)
                    return std::unexpected(told(lib::last(rc)));
            }
        }
        if (int rc = git_index_write_tree(&tree_id, index.get()); rc < 0)
            return std::unexpected(told(lib::last(rc)));
        // The tree just written holds the vault's files alone. Its folder is cut out and set into
        // the parent's tree, so with "src" and "notes" in the parent and the vault at "notes",
        // "src" keeps its old id even if changes in it are staged.
        if (!at->inside.empty()) {
            git_tree* t = nullptr;
            if (int rc = git_tree_lookup(&t, repo, &tree_id); rc < 0)
                return std::unexpected(told(lib::last(rc)));
            const lib::Tree vault_tree(t);
            // Asked again with the new tree, since the parent's tree may not have the folder yet.
            const Path there = as_git_has_it(repo, vault_tree.get(), at->work, at->inside);
            // Stays empty when the vault's last file is gone, as git trees hold no empty folders;
            // `grafted` then takes the folder out.
            std::optional<git_oid> replacement;
            git_tree_entry* raw = nullptr;
            if (git_tree_entry_bypath(&raw, vault_tree.get(), there.bytes().c_str()) == 0) {
                if (git_tree_entry_type(raw) == GIT_OBJECT_TREE) replacement = *git_tree_entry_id(raw);
                git_tree_entry_free(raw);
            }
            std::expected<git_oid, lib::Error> g =
                grafted(repo, base.get(), components_of(there), replacement);
            if (!g) return std::unexpected(told(g.error()));
            tree_id = *g;
        }
    } else if (int rc = git_index_write_tree(&tree_id, index.get()); rc < 0) {
        return std::unexpected(told(lib::last(rc)));
    }
    git_tree* tree_raw = nullptr;
    if (int rc = git_tree_lookup(&tree_raw, repo, &tree_id); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    const lib::Tree tree(tree_raw);

    // `merged` owns the commits that `parents` points to, so it has to live until the commit is
    // created.
    std::vector<lib::Commit> merged;
    std::vector<const git_commit*> parents;
    // The branch's own commit must come first: git takes the first parent as the line that was
    // merged into.
    if (parent) parents.push_back(parent.get());
    if (merging) {
        const std::vector<std::string> heads = merge_heads(repo);
        // Without a merged head the commit would be an ordinary one and the merge would be lost
        // from history, so it is refused.
        if (heads.empty()) return std::unexpected(refused(kNoMerge));
        for (const std::string& h : heads) {
            git_oid id;
            git_commit* c = nullptr;
            git_oid_fromstr(&id, h.c_str());
            if (int rc = git_commit_lookup(&c, repo, &id); rc < 0)
                return std::unexpected(told(lib::last(rc)));
            merged.emplace_back(c);
            parents.push_back(c);
        }
    }
    git_oid made;
    // The null reference name makes libgit2 write the object without moving a branch. The move is
    // left to `published`, which is given the commit the branch is expected to be at.
    if (int rc = git_commit_create(&made, repo, nullptr, signature->get(), signature->get(), nullptr,
                                   msg.c_str(), tree.get(), parents.size(), parents.data());
        rc < 0)
        return std::unexpected(told(lib::last(rc)));
    // A reflog entry is one line, so only the message's first line goes in: "Add notes\n\nMore"
    // gives "commit (initial): Add notes" on a new branch. Without a line break, `find` gives npos
    // and the whole message is taken.
    const std::string first_line = msg.substr(0, msg.find('\n'));
    const std::string reflog = std::string("commit") +
                               (!parent   ? " (initial)"
                                : merging ? " (merge)"
                                          : "") +
                               ": " + first_line;
    hooks::reach(hooks::At::BeforePublish);
    // From the branch's move on, the commit is one step with what follows it (a conclusion's merge state
    // cleared, the index brought up to date): recorded, so that a crash anywhere in it is finished at the
    // next reading, and a merge is never left to be concluded twice. The commit object written before is
    // held by nothing and changes nothing.
    const Marking marking(repo, step_of(branch, expected, made, merging, snapshot, changed));
    // When the step cannot be recorded, the branch is not moved. `marking` stays in scope until
    // the return, so it spans the cleanup and the index update too.
    if (marking.problem) return std::unexpected(*marking.problem);
    std::expected<bool, Problem> moved = published(repo, branch, expected, made, reflog);
    if (!moved) return std::unexpected(std::move(moved.error()));
    // False is kept apart from an error: it is told as the repository having changed meanwhile,
    // and the user can try again.
    if (!*moved) return std::unexpected(refused(kChanged));
    hooks::reach(hooks::At::Published);

    std::optional<std::string> cleanup_failed;
    // A failure here is only remembered, since the branch has already moved and the index still
    // has to be brought up to date.
    if (merging) {
        if (int rc = git_repository_state_cleanup(repo); rc < 0) cleanup_failed = lib::last(rc).message;
    }
    Committed out{lib::hex(made), short_id(repo, lib::hex(made)), std::nullopt};
    // There is room for one remark: if the index update and the cleanup both fail, the index
    // problem is the one told.
    if (std::optional<Problem> p = tell_index(repo, branch, made, snapshot, changed)) {
        out.remark = ostrel_core::git::with(kIndexRemark, p->text());
    } else if (cleanup_failed) {
        out.remark = ostrel_core::git::with(kStateRemark, *cleanup_failed);
    }
    return out;
}

}  // namespace commit_cpp

std::expected<Committed, Problem> commit(const Path& vault, std::string_view message, std::int64_t time) {
    return commit_cpp::committed(vault, message, time);
}

std::expected<std::pair<std::string, bool>, Problem> message_of(git_repository* repo, std::string_view text) {
    using namespace commit_cpp;
    const int state = git_repository_state(repo);
    // A rebase, revert or similar has its own way to be finished, so only the plain state and a
    // merge are let through.
    if (state != GIT_REPOSITORY_STATE_NONE && state != GIT_REPOSITORY_STATE_MERGE)
        return std::unexpected(refused(kOtherOperation));
    const bool merging = state == GIT_REPOSITORY_STATE_MERGE;
    // libgit2 reads the message up to its first NUL and has no error for one.
    if (text.find('\0') != std::string_view::npos) return std::unexpected(refused(kNul));
    lib::Buf tidied;
    const std::string given(text);
    // The 0 keeps lines that start with '#', so a message such as "#ideas sorted" survives; only
    // white space is tidied.
    if (int rc = git_message_prettify(&tidied.buf, given.c_str(), 0, '#'); rc < 0)
        return std::unexpected(told(lib::last(rc)));
    std::string out = tidied.text();
    // An empty message is allowed for a merge and replaced by the one git has prepared, or by
    // "Merge" if that cannot be read. Here the 1 strips '#' lines, because git adds its list of
    // conflicted files to that text as comments.
    if (merging && ostrel_core::text::is_blank(out)) {
        lib::Buf kept;
        std::string merge_msg = git_repository_message(&kept.buf, repo) == 0 ? kept.text() : "Merge";
        lib::Buf stripped;
        if (int rc = git_message_prettify(&stripped.buf, merge_msg.c_str(), 1, '#'); rc < 0)
            return std::unexpected(told(lib::last(rc)));
        out = stripped.text();
    }
    // Reached by a blank message outside a merge, and also by a prepared merge message that held
    // nothing but comments.
    if (ostrel_core::text::is_blank(out)) return std::unexpected(refused(kNoMessage));
    return std::pair{out, merging};
}

// Returns the id of a copy of `base` in which the folder at `components` is `replacement`, or is
// gone when there is none. It calls itself once per folder level and writes new trees only along
// that path: for "a" and "b" it rebuilds "a" with the new "b", then the top with the new "a", and
// all siblings keep their ids.
std::expected<git_oid, lib::Error> grafted(git_repository* repo, const git_tree* base,
                                           std::span<const std::string> components,
                                           const std::optional<git_oid>& replacement) {
    using namespace commit_cpp;
    git_treebuilder* raw = nullptr;
    // With no folder to descend into, the replacement is the whole tree; without one, the result
    // is an empty tree.
    if (components.empty()) {
        if (replacement) return *replacement;
        if (int rc = git_treebuilder_new(&raw, repo, nullptr); rc < 0) return std::unexpected(lib::last(rc));
        const TreeBuilder empty(raw);
        git_oid id;
        if (int rc = git_treebuilder_write(&id, empty.get()); rc < 0) return std::unexpected(lib::last(rc));
        return id;
    }
    // A null base starts the builder empty, which is how folders that the parent lacks come into
    // being on the way down.
    if (int rc = git_treebuilder_new(&raw, repo, base); rc < 0) return std::unexpected(lib::last(rc));
    const TreeBuilder builder(raw);
    const std::string& name = components.front();
    if (components.size() > 1) {
        // Stays null when the name is missing or is a file. In the second case, inserting the new
        // folder under that name replaces the file.
        lib::Tree sub;
        if (base != nullptr) {
            const git_tree_entry* e = git_tree_entry_byname(base, name.c_str());
            git_tree* t = nullptr;
            if (e != nullptr && git_tree_entry_type(e) == GIT_OBJECT_TREE &&
                git_tree_lookup(&t, repo, git_tree_entry_id(e)) == 0)
                sub.reset(t);
        }
        std::expected<git_oid, lib::Error> inner =
            grafted(repo, sub.get(), components.subspan(1), replacement);
        if (!inner) return inner;
        git_tree* made = nullptr;
        if (int rc = git_tree_lookup(&made, repo, &*inner); rc < 0) return std::unexpected(lib::last(rc));
        const lib::Tree made_tree(made);
        // Git keeps no empty folders, so a level that lost its last entry is removed from its
        // parent: taking out "a/b" when "a" holds nothing else takes out "a" as well.
        if (git_tree_entrycount(made_tree.get()) > 0) {
            if (int rc =
                    git_treebuilder_insert(nullptr, builder.get(), name.c_str(), &*inner, GIT_FILEMODE_TREE);
                rc < 0)
                return std::unexpected(lib::last(rc));
        } else if (git_treebuilder_get(builder.get(), name.c_str()) != nullptr) {
            if (int rc = git_treebuilder_remove(builder.get(), name.c_str()); rc < 0)
                return std::unexpected(lib::last(rc));
        }
    } else if (replacement) {
        if (int rc = git_treebuilder_insert(nullptr, builder.get(), name.c_str(), &*replacement,
                                            GIT_FILEMODE_TREE);
            rc < 0)
            return std::unexpected(lib::last(rc));
    } else if (git_treebuilder_get(builder.get(), name.c_str()) != nullptr) {
        if (int rc = git_treebuilder_remove(builder.get(), name.c_str()); rc < 0)
            return std::unexpected(lib::last(rc));
    }
    git_oid id;
    if (int rc = git_treebuilder_write(&id, builder.get()); rc < 0) return std::unexpected(lib::last(rc));
    return id;
}

// Carries the committed changes into the index file and returns nullopt when that is done. It
// works against other programs that write the same file: it reads, applies, and writes only if the
// file still has the bytes it started from.
std::optional<Problem> tell_index(git_repository* repo, const std::string& branch, const git_oid& id,
                                  const Snapshot& snapshot, const std::vector<Change>& changes) {
    using namespace commit_cpp;
    git_index* raw = nullptr;
    if (int rc = git_repository_index(&raw, repo); rc < 0) return told(lib::last(rc));
    const lib::Index index(raw);
    const char* file = git_index_path(index.get());
    if (file == nullptr) return refused(kNotRepo);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The bytes are taken before the index is read, so a write by another program between the
        // two shows up in the comparison below, and the round is repeated.
        const std::optional<std::string> bytes = file_bytes(file);
        // libgit2 gives out one index object per repository, so what `committed` staged or cleared
        // is still in it. The forced read throws that away, and with it the changes of a failed
        // round.
        if (int rc = git_index_read(index.get(), 1); rc < 0) return told(lib::last(rc));
        // Removals go first so that they make room: when the file "a" became a folder with "a/b",
        // the entry "a" has to be gone before `clashes` is asked about "a/b".
        for (const Change& c : changes) {
            if (!c.second && untouched(c.first, index.get(), snapshot))
                (void)git_index_remove_bypath(index.get(), c.first.c_str());
        }
        for (const Change& c : changes) {
            // An entry that another program changed since the snapshot, or one that would collide
            // with its entries, is left out without an error.
            if (!c.second || !untouched(c.first, index.get(), snapshot) || clashes(index.get(), c.first))
                continue;
            git_index_entry e = c.second->entry;
            e.path = c.first.c_str();
            if (int rc = git_index_add(index.get(), &e); rc < 0) return told(lib::last(rc));
        }
        // The entries describe the commit just made. If HEAD names another branch by now, or the
        // branch has another commit, writing them would show changes that nobody staged.
        git_reference* head_raw = nullptr;
        if (int rc = git_reference_lookup(&head_raw, repo, "HEAD"); rc < 0) return told(lib::last(rc));
        const lib::Reference head(head_raw);
        git_oid now;
        if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC ||
            std::string_view(git_reference_symbolic_target(head.get())) != branch ||
            git_reference_name_to_id(&now, repo, branch.c_str()) < 0 || !git_oid_equal(&now, &id))
            return refused(kMovedAfter);
        hooks::reach(hooks::At::BetweenIndexReads);
        // Two missing files also compare equal, so a repository without an index file gets one
        // here.
        if (file_bytes(file) == bytes) {
            if (int rc = write_index(index.get()); rc < 0) return told(lib::last(rc));
            return std::nullopt;
        }
    }
    return refused(kLocked);
}

}  // namespace ostrel_git::repo
