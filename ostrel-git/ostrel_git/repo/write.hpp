// The steps every writing operation (commit, merge, resolve, abort) shares: the signature of a new commit,
// the compare-and-swap that moves a branch, the refusal of files only a git filter could store, the test
// for conflict markers, the safe check-out that names the files in its way, and the forced putting back of
// paths as a commit has them. Each works on a repository its caller opened and keeps nothing between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// The signature of a new commit, as author and committer: the configured name and e-mail address (as
// stored) at `time` (seconds since 1970) in the local offset. NoIdentity when either is missing or blank.
std::expected<lib::Signature, Problem> author(git_repository* repo, std::int64_t time);

// Moves `branch` (a full reference name) from `expected` (none: the branch has no commit yet) to `id`, with
// the reflog line `message`, while HEAD is still symbolic to it. False, and nothing moved, when HEAD or the
// branch is not as expected; never forces a branch that moved.
std::expected<bool, Problem> published(git_repository* repo, const std::string& branch,
                                       const std::optional<std::string>& expected, const git_oid& id,
                                       const std::string& message);

// Appends the move of the reference `name` from `old` to `id` to its reflog (and to HEAD's, HEAD being on
// it), where git keeps one for it, as libgit2 writes it: by `by` (none: the repository's default signature,
// "unknown" without one), the message on one line.
void log_move(git_repository* repo, const std::string& name, const git_oid& old, const git_oid& id,
              const std::string& message, const git_signature* by = nullptr);

// Writes the index file (git locks it, writes and renames it into place); libgit2's result code. Every
// index write of the app goes through here, inside a recorded step (`Marking`).
int write_index(git_index* index);

// Refuses repository `paths` that a filter or a working-tree encoding keeps, with `sentence` (English, one
// "{}" for the first attribute found) followed by the files' vault names; attributes are looked up in
// `lookup` order (GIT_ATTR_CHECK_*).
std::optional<Problem> fit(git_repository* repo, const Path& work, const Path& inside,
                           std::span<const Path> paths, std::uint32_t lookup, std::string_view sentence);

// Whether `bytes`, the file at repository path `path`, holds a conflict-marker line ("<" or ">" repeated
// exactly the marker size, alone or before a space): the size of its "conflict-marker-size" attribute,
// then 7.
bool has_marks(git_repository* repo, const Path& path, std::string_view bytes);

// The safe check-out (no file that differs from the index, nor an ignored one, is overwritten) that adds
// the path of every file in its way to `names`; `names` must outlive the options.
git_checkout_options safely(std::vector<std::string>& names);
// Checks the tree of `target` out into the work tree and the index, safely; HEAD is not moved.
std::optional<Problem> check_out(git_repository* repo, const git_object* target);
// The Problem of a check-out made with `safely` that returned `rc`: the files in its way, else libgit2's.
std::optional<Problem> checked(int rc, const std::vector<std::string>& names);
// The Problem of files in the way of a check-out.
Problem in_the_way(std::span<const std::string> names);

// Puts the repository `paths` back in the index and the work tree as `commit` has them (removing what it
// lacks), overwriting whatever is there; refuses, changing nothing, when that would destroy something the
// commit does not hold (`blocked`).
// The paths `index_only` get their index entries as `commit` has them, but their files are left as they are.
// Each file is written whole, through a side file named with `mark` (empty: this app's own) renamed into
// place.
std::optional<Problem> restore(git_repository* repo, const git_commit* commit, std::span<const Path> paths,
                               std::span<const Path> index_only = {}, std::string_view mark = {});
// What putting `path` back would destroy: the path itself when it is a folder holding entries, else the
// nearest ancestor that exists as neither a folder nor a link; none when nothing. Links are not followed.
std::optional<Path> blocked(const Path& work, const Path& path);
// Whether the nearest existing ancestor of `path` (up to `root`) is not a folder.
bool no_folder(const Path& root, const Path& path);

}  // namespace ostrel_git::repo
