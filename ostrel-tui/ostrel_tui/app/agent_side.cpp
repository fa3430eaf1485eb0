#include "ostrel_tui/app/agent_side.hpp"

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::app {

ostrel_core::agent::Panel* panel_of(ostrel_core::app::Core& core) {
    return dynamic_cast<ostrel_core::agent::Panel*>(core.agent.get());
}

bool lend_panel(ostrel_core::app::Core& core, const std::function<void(ostrel_core::agent::Panel&)>& call) {
    bool lent = false;
    core.lend(&ostrel_core::app::Core::agent, [&](ostrel_core::agent::Host& host) {
        if (auto* panel = dynamic_cast<ostrel_core::agent::Panel*>(&host)) {
            lent = true;
            call(*panel);
        }
    });
    return lent;
}

void store_settings(App& app) {
    Effects out;
    app.core.store_into(true, std::nullopt, std::chrono::steady_clock::now(), out);
    app.take_in(std::move(out));
}

}  // namespace ostrel_tui::app
