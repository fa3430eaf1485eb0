// The status lines of the repository as the git panel and the diff page show them, each with its tone.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/git/state.hpp"

namespace ostrel_core::git {

// How a status line is shown: the branch line, plain information, or something that needs the user.
enum class Tone : std::uint8_t { Title = 0, Info = 1, Warn = 2 };

using StatusLine = std::pair<Tone, std::string>;

// The state's status lines, translated: the read's state, or the branch and what stands out about it.
std::vector<StatusLine> summary(const State& state);

}  // namespace ostrel_core::git
