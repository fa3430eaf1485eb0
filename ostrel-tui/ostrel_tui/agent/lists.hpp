// What the agent puts into the shell's lists: the rows of its five pickers (answers to its question, the
// options of its script's question, sessions, models, models to import) and its rows in the settings list.
// The agent is reached through the core's agent slot (`agent`); without one every list here is empty.
#pragma once

#include <string_view>
#include <vector>

#include "ostrel_tui/pick/kind.hpp"
#include "ostrel_tui/pick/picker.hpp"

namespace ostrel_core::app {
class Core;
}
namespace ostrel_core::agent {
class Panel;
}

namespace ostrel_tui::agent {

// The agent in the core's agent slot, or none when the slot is empty or holds a host that shows nothing.
const ostrel_core::agent::Panel* agent(const ostrel_core::app::Core& core);

// The rows of an agent picker for the query (kept when `md::fuzzy` matches their text, in their own order);
// none without an agent or for a kind that is not the agent's.
std::vector<pick::Item> items(const ostrel_core::app::Core& core, pick::PickKind kind,
                              std::string_view query);

// The agent's rows of the settings list, to follow the shell's own; none without an agent. Tells the agent
// its rows were shown, so that it reads its always-allowed kinds again.
std::vector<pick::SettingRow> settings(const ostrel_core::app::Core& core);

}  // namespace ostrel_tui::agent
