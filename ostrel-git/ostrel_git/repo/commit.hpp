// Recording the vault's changes as one new commit on the checked-out branch. Only files inside the vault
// are staged, in an in-memory index that is never written; a vault in a sub-folder of the work tree has its
// folder grafted into the branch's tree, so everything outside it stays as the branch has it. During a merge
// the commit concludes it. The branch moves by compare-and-swap; then the on-disk index learns what was
// committed, leaving alone every entry another program changed meanwhile.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// A commit made: its full and short id, and a warning when what followed the commit failed.
struct Committed {
    std::string id;
    std::string short_id;
    std::optional<std::string> remark;
    friend bool operator==(const Committed&, const Committed&) = default;
};

// Commits the vault's changes with `message` at `time` (seconds since 1970).
std::expected<Committed, Problem> commit(const Path& vault, std::string_view message, std::int64_t time);

// The message to commit (tidied; during a merge an empty one is git's merge message) and whether a merge
// is in progress.
std::expected<std::pair<std::string, bool>, Problem> message_of(git_repository* repo, std::string_view text);

// An index entry the commit staged, holding its own path.
struct Staged {
    std::string path;
    git_index_entry entry{};
};
// The vault's index entries before staging (path to blob id and mode), and what the staging changed: an
// entry for each path new or changed, none for each path removed.
using Snapshot = std::map<std::string, std::pair<git_oid, std::uint32_t>>;
using Change = std::pair<std::string, std::optional<Staged>>;

// Applies the commit's `changes` to the on-disk index, leaving alone the entries another program changed
// since `snapshot`, once HEAD still holds `branch` at `id`; at most three attempts while the index file
// changes under it.
std::optional<Problem> tell_index(git_repository* repo, const std::string& branch, const git_oid& id,
                                  const Snapshot& snapshot, const std::vector<Change>& changes);

// The tree `base` (none: empty) with the folder at `components` replaced by the tree `replacement` (none:
// removed, with every folder that becomes empty).
std::expected<git_oid, lib::Error> grafted(git_repository* repo, const git_tree* base,
                                           std::span<const std::string> components,
                                           const std::optional<git_oid>& replacement);

}  // namespace ostrel_git::repo
