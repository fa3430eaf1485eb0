// The App's part for the agent's panel and chat. The agent's state lives in the core's agent service and
// its chat pages are made by app/chat_source.hpp; what the shell keeps of its own for the agent goes here:
// whether the models picker asked the endpoint for its models (the tick tells the agent once it closed).
// The panel's actions reach the agent through `lend_panel`.
#pragma once

#include <functional>

namespace ostrel_core::app {
class Core;
}
namespace ostrel_core::agent {
class Panel;
}

namespace ostrel_tui::app {

class App;

struct AgentSide {
    bool models_asked = false;
};

// The agent in the core's agent slot as its panel; none when the slot is empty or holds a host that is no
// panel.
ostrel_core::agent::Panel* panel_of(ostrel_core::app::Core& core);

// Calls `call` with the agent's panel while the core lends the agent out of its slot, so that the agent may
// be handed the core; false (nothing called) without a panel.
bool lend_panel(ostrel_core::app::Core& core, const std::function<void(ostrel_core::agent::Panel&)>& call);

// Writes the settings file now, as a changed preference does, after the panel changed the agent's settings
// (its endpoint, where its key may go); what the write tells is taken in.
void store_settings(App& app);

}  // namespace ostrel_tui::app
