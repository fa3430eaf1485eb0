// Facts of a reading of the repository beside its changed files: whether it uses Git LFS, the merge in
// progress with its name and the conflicts that are the user's, and the identity git would commit with.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::paths::Path;

// Whether the attributes file asks for the LFS filter ("filter=lfs") in its first 64 KiB; false when it
// cannot be read.
bool uses_lfs(const Path& attributes);

// A merge in progress: the merged commit's id, what it is called in messages, and the vault's conflicts
// that only the user can settle.
struct MergeNow {
    std::string head;
    std::string name;
    std::vector<Path> yours;
    friend bool operator==(const MergeNow&, const MergeNow&) = default;
};

// The merge in progress (none without a merge head). It is named by the upstream when the upstream points
// at the merged commit, else by the first local or remote-tracking branch that does, else by its short id.
std::optional<MergeNow> merge_of_now(git_repository* repo, git_index* index, const Path& work,
                                     const Path& inside, const std::optional<std::string>& upstream);

// The name and e-mail address git commits with in the repository holding the vault (every configuration
// level); each empty when unset or unreadable.
std::pair<std::string, std::string> who(const Path& vault);

}  // namespace ostrel_git::repo
