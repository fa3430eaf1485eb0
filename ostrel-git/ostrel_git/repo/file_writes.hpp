// The work tree's files a step writes, each whole. The step notes every file first (what it holds and what
// the step writes there, as blob ids), then writes each beside its place, under a name of the step's own,
// and renames it into place: a file is only ever what it held or what the step wrote, so a repair can tell
// the step's files from what the user made of them since, byte for byte.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo::file_writes {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// What bringing the repository `paths` to what `commit` holds writes: each path with the blob its file
// holds now (a folder or a file that cannot be read: refused) and the commit's blob and mode there (none:
// the file goes). Paths of submodules are left out.
std::expected<std::vector<FileWrite>, Problem> to_commit(git_repository* repo, const git_commit* commit,
                                                         std::span<const Path> paths);

// What the file of a noted write holds now: what it held before the step, what the step writes, or
// something else (what the user made of it; a file that cannot be read).
enum class Now { Before, Written, Other };
Now now_of(git_repository* repo, const FileWrite& w);

// Writes the files of `writes` (removes those the step removes, and the folders that leaves empty), each
// through the side file ".quondel-<mark>" of its folder renamed into place. Stops at the first failure.
std::optional<Problem> put(git_repository* repo, std::span<const FileWrite> writes, std::string_view mark);

// Removes the side files of `mark` a cut-off step left in the folders of `writes`.
void clear_sides(git_repository* repo, std::span<const FileWrite> writes, std::string_view mark);

// Sets `index`'s entry of each write as the step wrote it (removed where it removes the file), with the
// written file's stat data, and drops every conflict of those paths.
std::optional<Problem> enter(git_repository* repo, git_index* index, std::span<const FileWrite> writes);

}  // namespace ostrel_git::repo::file_writes
