// The agent's read-only git questions, answered on the git worker: the status, the standing, whether a
// file is in conflict, a commit prepared, a file's diff, a page of the history, a file shown. Every answer
// opens the repository itself and shares nothing with the main thread but the cancel flag, which it only
// reads. The texts are English (for the model), but for a problem's sentence inside them.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/standing.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_git::query {

// Answers `query` about the repository holding the vault at `vault`: the answer for the model, or the
// failure it is told as the tool's error. `limit` is the agent's bound on a tool result in bytes (0: no
// bound); a bound smaller than the room an answer keeps for its own lines gives no content rather than
// the whole of it. A history walk stops when `cancel` is set, or after 20,000 commits.
ostrel_core::git::ReadAnswer answer(const ostrel_core::paths::Path& vault,
                                    const ostrel_core::git::Query& query, std::size_t limit,
                                    const std::atomic<bool>& cancel);

// The standing as the token the agent hands back with a change: branch, head and merge head, each on a
// line of its own (an absent one empty).
std::string stood(const ostrel_core::git::Standing& standing);

}  // namespace ostrel_git::query
