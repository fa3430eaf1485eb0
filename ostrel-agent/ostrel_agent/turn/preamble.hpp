// The system prompt of a turn: what the app is and how to work with the vault and its tools, the git text
// when the vault is a read repository, the user's own instructions from the vault's AGENTS.md, and the
// index of the skills. Made on the main thread when a turn begins; written for the model, never translated.
#pragma once

#include <string>

namespace ostrel_core::app {
class Core;
}

namespace ostrel_agent::turn {

// Whether the core's git host has read the vault as a repository (not while it is still being read, not
// without a repository, not after a failed read): the prompt's git text and the turn's git tools go by
// this one answer.
bool git_offered(const ostrel_core::app::Core& core);

// The prompt; reads the vault and the git host's state and changes nothing.
std::string preamble(const ostrel_core::app::Core& core);

}  // namespace ostrel_agent::turn
