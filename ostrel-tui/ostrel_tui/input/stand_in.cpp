/*
 * An agent action is accepted and dropped, leaving the app untouched.
 */
#include "ostrel_tui/input/stand_in.hpp"

#include <algorithm>

#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::input::stand_in {

void agent_act(app::App&, AgentAct) {}

}  // namespace ostrel_tui::input::stand_in
