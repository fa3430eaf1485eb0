// The reading page of the chat with the agent: the title "Agent", the agent's head (the model and the
// context used, or why it cannot be asked) and the keys that act now, then the conversation, given as
// Markdown, drawn as note blocks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ostrel_tui/agent/chat_text.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// The head of the chat page is the agent's own: a head text, the keys text, and whether the head text warns
// (drawn in the error style).
using ChatHead = agent::Head;

Page agent_page(const ostrel_core::app::Core& core, std::string_view text, const ChatHead& head,
                std::size_t width, const theme::Theme& theme, const OpenText& open_text);

}  // namespace ostrel_tui::read
