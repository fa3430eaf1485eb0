// Reaching the repository that holds the vault, and the checks every operation shares: failures as a
// Problem, the merge heads and short ids, the index's conflicts, the index lock and the standing an
// operation must still find. Every function opens its own repository and drops it before it returns, so
// that several threads may call them at once; none writes to the repository.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;
using ostrel_core::git::Standing;
using ostrel_core::paths::Path;

// The repository of a vault: its work tree's real path, the open repository, and the vault's folder
// relative to the work tree (empty when the vault is the work tree).
struct Place {
    Path work;
    lib::Repository repo;
    Path inside;
};

// Opens the repository at the git folder that discovery found; a folder of another owner fails as
// GIT_EOWNER with libgit2's words for it.
std::expected<lib::Repository, lib::Error> open_found(const char* git_folder);

// Finds the repository from the vault's folder upwards, across file systems and without a ceiling. A bare
// repository, or a vault outside its work tree, is no repository of the vault.
std::expected<Place, Problem> place(const Path& vault);
// As `place`, telling apart a failure to find or open a repository (libgit2's error) from a repository
// found that does not hold the vault (none).
std::expected<std::optional<Place>, lib::Error> located(const Path& vault);

// The Problem of a failed libgit2 call: the locked sentence for a locked index, else libgit2's own message.
Problem told(const lib::Error& error);
// The Problem of one of the service's own English sentences, translated.
Problem refused(std::string_view sentence);
// The repository path of the vault's `file` ("/" between names), the vault's folder `inside` before it.
std::string in_repo(const Path& inside, const Path& file);
// A path of the repository (relative to the work tree, "/" between names) from its bytes, unchanged.
Path git_path(std::string_view bytes);

// `path` with the components of `prefix` taken off (a repository path made a vault path); none when it does
// not start with them.
std::optional<Path> below(const Path& path, const Path& prefix);

// The ids in the git folder's MERGE_HEAD, in file order; lines that are no id are skipped, and an
// unreadable file gives none.
std::vector<std::string> merge_heads(git_repository* repo);
// The shortest unique abbreviation of a commit's id, or the full id when it cannot be had.
std::string short_id(git_repository* repo, const std::string& id);
// The paths in conflict in the index, each once, in index order.
std::vector<Path> conflicts(git_index* index);

// Where git's lock of the reference `name` (a full name) is: in the common git folder, where branches and
// remote-tracking branches live (also for a linked work tree), but for HEAD and a work tree's own references.
std::string ref_lock(git_repository* repo, const std::string& name);
// The refusal for git's lock file `lock` that another program holds: the file (inside the work tree: from
// there) and what it locks (the index, the settings, a branch, a remote-tracking branch, another file).
// A lock noted as a step's own by one whose record `record` is a link (`linked_record_of`): the refusal, or
// what the reading says of it, names both files. `locked_by_other`, `unlocked` and `settings_unlocked` name
// such a lock so.
Problem locked_by_other(git_repository* repo, const std::string& lock);
Problem linked_lock(git_repository* repo, const std::string& lock, const std::string& record);

// Refuses while another program holds the index lock; nothing when the index cannot be opened.
std::optional<Problem> unlocked(git_repository* repo);
// Refuses while git's lock of the repository's own settings (its file "config") is there, naming it: a lock
// the app's own change of the settings left is cleared away by the next reading (`settle_update`).
std::optional<Problem> settings_unlocked(git_repository* repo);

// Where the repository stands: its branch, HEAD's commit and the first merge head while merging.
std::expected<Standing, Problem> standing(const Path& vault);
// Refuses when the repository no longer stands where `expected` says; succeeds at once without one.
std::optional<Problem> stands(const Path& vault, const std::optional<Standing>& expected);

}  // namespace ostrel_git::repo
