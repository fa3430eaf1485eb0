// The App's part for the agent's panel and chat. The agent's state lives in the core's agent service and
// its chat pages are made by app/chat_source.hpp; what the shell keeps of its own for the agent (the
// panel's selection, a message being written) goes here.
#pragma once

namespace ostrel_tui::app {

struct AgentSide {};

}  // namespace ostrel_tui::app
