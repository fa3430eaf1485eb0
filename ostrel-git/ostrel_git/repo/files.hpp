// Repository paths and vault paths of the same files: the spelling the disk holds, the files the service
// never lists or commits, and the conflicts of the vault, with those that only the user can settle.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// One text for a message of names: the first five joined by ", ", then ", …" when there are more.
std::string some(std::span<const std::string> names);

// The repository path `path` as the file system under the real `work` spells it; what does not exist is
// kept as given. A symbolic link is never followed: its own name is found through its folder. With `fold`
// (git told to ignore case), a name missing on disk is matched to the one entry of its folder that differs
// from it in ASCII case only, as a disk that ignores case would find it.
Path held(const Path& work, const Path& path, bool fold = false);

// The repository path `path` as the tree (a commit's) spells it, so that a file named the way the disk names
// it is found in the commit: a name the tree lacks is matched to the entry that is the same file on disk
// (same device and inode). From the first name without a match on, the path is kept as given.
Path as_git_has_it(git_repository* repo, const git_tree* tree, const Path& work, const Path& path);

// Whether the service leaves the file alone: it lies in a stage folder of this program or in a folder that
// holds ".git" (a nested repository or submodule).
bool left_alone(const Path& work, const Path& path);

// The vault's conflicted files that only the user can settle, sorted: in a folder whose name starts with a
// dot, or with a side that is no text (unreadable, over 1 MiB, or a NUL in its first 8,000 bytes).
std::vector<Path> yours(git_repository* repo, git_index* index, const Path& work, const Path& inside);

// Whether the vault's file is in conflict: none when it is not, true when it is the user's to settle.
std::expected<std::optional<bool>, Problem> in_conflict(const Path& vault, const Path& file);

// Refuses a resolve of `file` that the expectation no longer holds for: the repository moved on, or the
// agent asks for a file that is the user's to settle. Succeeds at once without an expectation.
std::optional<Problem> expected(const Path& vault,
                                const std::optional<ostrel_core::git::Expectation>& expectation,
                                const Path& file);

}  // namespace ostrel_git::repo
