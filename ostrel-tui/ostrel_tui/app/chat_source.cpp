/*
 * Forwards both requests to the agent's own page functions, handing them only the core and keeping
 * no state.
 */
#include "ostrel_tui/app/chat_source.hpp"

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/agent/chat_text.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::app {

read::ChatHead chat_head(const App& app) {
    return agent::page_head(app.core);
}

std::string chat_text(const App& app) {
    return agent::page_text(app.core);
}

}  // namespace ostrel_tui::app
