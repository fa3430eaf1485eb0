// The handlers that key dispatch hands actions to whose homes are not built yet: the agent panel. Each
// does the least that keeps the key honest (most do nothing) and is replaced by the real handler when its
// part of the shell lands; dispatch calls them by these names only.
#pragma once

#include <cstdint>
#include <optional>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/pick/field.hpp"
#include "termkit/event.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::input::stand_in {

using pick::AgentAct;

using ostrel_core::paths::Path;

void agent_act(app::App& app, AgentAct act);

}  // namespace ostrel_tui::input::stand_in
