#include "ostrel_tui/keys/stand_in.hpp"

#include <algorithm>

#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::keys::stand_in {

void open_find(app::App&) {}
void find_typed(app::App&) {}

void find_act(app::App& app, const Act& act) {
    if (act.kind == Act::Kind::Close) app.find.reset();
}

void fold_here(app::App&) {}
void fold_all(app::App&, std::uint8_t) {}
void agent_act(app::App&, AgentAct) {}
bool script_waits(const app::App&) {
    return false;
}

}  // namespace ostrel_tui::keys::stand_in
