// The bookmarks view of the left sidebar: one row per bookmarked file of the open vault, coloured by its git
// change, and its acts.
#pragma once

#include <vector>

#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/side/side.hpp"

namespace ostrel_tui::side {

// The bookmarks in their order; a hint row without any.
std::vector<SideRow> mark_rows(const App& app);

// Movements over the bookmarks (the stored selection is not capped first, so one left past the end comes
// back with Down or Last) and taking the selected one.
void marks_act(App& app, const pick::Act& act);

}  // namespace ostrel_tui::side
