// The agent's view of the repository: a plain English status text that answers its git_status tool and
// opens the chat in which the core hands it a git problem.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "ostrel_core/git/state.hpp"

namespace ostrel_core::git {

// The status of `state` in English (a problem's sentence inside it stays translated), every line ended by
// a line feed; `last` describes the last git operation. The changed files are named one a line while the
// text stays within `budget` bytes less 60 for the closing line (none below 60), 200 at most; the header
// and the closing line that counts the files not named are written whatever the budget.
std::string told_to_agent(const State& state, const std::optional<std::string>& last, std::size_t budget);

}  // namespace ostrel_core::git
