// What the chat page shows of the agent: the conversation as Markdown and the page's head. Both come from
// the agent's views; without an agent the text is empty and the head empty and not warning.
#pragma once

#include <string>

#include "ostrel_tui/read/chat_page.hpp"

namespace ostrel_tui::app {

class App;

read::ChatHead chat_head(const App& app);
std::string chat_text(const App& app);

}  // namespace ostrel_tui::app
