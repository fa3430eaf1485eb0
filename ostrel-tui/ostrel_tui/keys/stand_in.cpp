/*
 * Handlers with empty bodies, except that Close drops the app's recovery state, and a script query
 * that answers no.
 */
#include "ostrel_tui/keys/stand_in.hpp"

#include <algorithm>

#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::keys::stand_in {

void base_act(app::App&, const Act&) {}
void open_recovery(app::App&) {}

void recovery_act(app::App& app, const Act& act) {
    // Other acts leave the recovery as it is.
    if (act.kind == Act::Kind::Close) app.recovery.reset();
}

void agent_act(app::App&, AgentAct) {}
bool script_waits(const app::App&) {
    return false;
}

}  // namespace ostrel_tui::keys::stand_in
