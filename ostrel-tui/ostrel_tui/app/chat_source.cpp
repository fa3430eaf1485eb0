#include "ostrel_tui/app/chat_source.hpp"

namespace ostrel_tui::app {

// The agent's views (its head and the conversation as Markdown) answer here once they are built; until
// then the page is that of a core without an agent.
read::ChatHead chat_head(const App&) {
    return {};
}

std::string chat_text(const App&) {
    return {};
}

}  // namespace ostrel_tui::app
