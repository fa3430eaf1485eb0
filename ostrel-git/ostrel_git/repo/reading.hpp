// One reading of the vault's repository: the state the panel, the status line and the agent show (branch,
// upstream, remote, merge, changed files, conflicts outside the vault, LFS), the git folders to watch, and
// the changed files alone, which commit and merge read too. Nothing here writes the index, but the
// settling of an update a crash cut off.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_git/lib/lib.hpp"
#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo {

using ostrel_core::paths::Path;

// What `state` read: the repository's git folders outside the vault (to watch for other programs'
// changes), HEAD's commit, the state, whether a failure may pass on the next reading, and what became of
// an update of the work tree that a crash had cut off.
struct Read {
    std::vector<Path> watch;
    std::optional<std::string> head;
    ostrel_core::git::State state{ostrel_core::git::State::NoRepo{}};
    bool transient = false;
    std::optional<Settled> settled;
};

// Reads the repository holding the vault in one pass, once an update of its work tree that was cut off is
// finished or taken back.
Read state(const Path& vault);

// The vault's changed files, conflicts first; once anything is staged, the net change from HEAD to the
// work tree, so that a file staged and edited again counts once. Never writes the index.
std::expected<ostrel_core::git::Changes, lib::Error> changes(git_repository* repo, const Path& work,
                                                             const Path& inside);

}  // namespace ostrel_git::repo
