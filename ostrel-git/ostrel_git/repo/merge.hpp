// Merging the upstream into the checked-out branch: up to date, a fast-forward, a merge commit made in
// memory, or a merge stopped at conflicts that git's own merge writes into the work tree. A merge starts
// only from a clean state, so it can always be taken back; the branch moves only by compare-and-swap, and
// when another program moves it meanwhile the written files are put back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// The state a merge expects to find: the branch merged into and its upstream (full reference names), the
// upstream's commit to merge, the branch's commit (none without one); with `follow`, a missing upstream is
// accepted and the branch follows its namesake on "origin" afterwards; `plain` for a merge of its own
// rather than a pull's.
struct Pulled {
    std::string branch;
    std::string upstream;
    std::string upstream_id;
    std::optional<std::string> head;
    bool follow = false;
    bool plain = true;
    friend bool operator==(const Pulled&, const Pulled&) = default;
};

// How a merge ended: nothing to merge; the branch moved forward (its new short id, and the old one when it
// had a commit); a merge commit made (full and short id); stopped with `files` files in conflict.
struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Updated {
    std::string short_id;
    std::optional<std::string> old;
    friend bool operator==(const Updated&, const Updated&) = default;
};
struct Merged {
    std::string id;
    std::string short_id;
    friend bool operator==(const Merged&, const Merged&) = default;
};
struct Stopped {
    std::uint64_t files = 0;
    friend bool operator==(const Stopped&, const Stopped&) = default;
};
using MergeEnd = std::variant<UpToDate, Updated, Merged, Stopped>;

// Merges the upstream of the branch checked out in the repository holding `vault`; `time` (seconds since
// 1970) is the merge commit's. With `expected`, exactly its `upstream_id` is merged, and only while the
// repository still stands as it says.
std::expected<MergeEnd, Problem> merge(const Path& vault, std::int64_t time,
                                       const std::optional<Pulled>& expected);

// What a merge of the repository holding `vault` would expect now; none when any of it cannot be read.
std::optional<Pulled> merging(const Path& vault);

// The branch (full reference name) a merge goes into: refused during a merge or another operation, and on
// a detached HEAD.
std::expected<std::string, Problem> merged_into(git_repository* repo);

// Refuses a merge while the index holds a conflict or the vault has changes (or is no folder).
std::optional<Problem> without_changes(git_repository* repo, git_index* index, const Path& work,
                                       const Path& inside);

// The repository paths a merge result writes or removes: the difference between `tree` (none: nothing)
// and the merge index, and every path the merge index holds in conflict; sorted, each once.
std::expected<std::vector<Path>, lib::Error> written(git_repository* repo, git_tree* tree, git_index* merged);

// The merge of `commit` with the merge head `head` made again in memory: its written and its conflicted
// paths.
struct OfMerge {
    std::vector<Path> written;
    std::vector<Path> conflicts;
};
std::expected<OfMerge, lib::Error> of_merge(git_repository* repo, const git_commit* commit,
                                            const std::string& head);

// Refuses a merge whose `written` paths have staged or work-tree changes of their own, or where something
// stands at a place the merge adds a file (a parent that is no folder too). `tree` is the branch's (none
// without a commit).
std::optional<Problem> free(git_repository* repo, const Path& work, git_tree* tree, git_index* index,
                            const std::vector<Path>& written);

}  // namespace ostrel_git::repo
