// Closing what a merge with conflicts left open: marking one of the vault's files resolved, and aborting
// the whole merge, which puts every path it wrote or left in conflict back as the branch's commit has it.
#pragma once

#include <expected>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

// A file marked resolved (its vault path as given), and a merge aborted.
struct Resolved {
    Path path;
    friend bool operator==(const Resolved&, const Resolved&) = default;
};
struct Aborted {
    friend bool operator==(const Aborted&, const Aborted&) = default;
};

// Stages the vault's `file` as it is on disk in place of its conflict (or removes the conflict when the
// file was deleted), once it holds no conflict markers (unless `keep`) and needs no filter. With `keep`, a
// file already resolved during the merge is staged again.
std::expected<Resolved, Problem> resolve(const Path& vault, const Path& file, bool keep);

// Takes back the merge in progress (of exactly one merged commit): what it wrote or left in conflict goes
// back to HEAD's commit, then the merge state is cleared.
std::expected<Aborted, Problem> abort(const Path& vault);

}  // namespace ostrel_git::repo
