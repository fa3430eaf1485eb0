// What the right sidebar does with an action while it has the focus: moving its selection, changing its
// view, and taking the selected entry. Its selection counts only the entries that can be taken.
#pragma once

#include <cstddef>

#include "ostrel_tui/keys/table.hpp"
#include "ostrel_tui/right/rows.hpp"

namespace ostrel_tui::right {

using keys::Act;

// The number of entries that can be selected in the current view: the changed files in the git view
// (0 until the git service read the state, and without one), the rows with a destination in the four
// list views. The history view has none until the git panel counts its entries.
std::size_t right_len(const app::App& app);

// Caps the selection to the current view when the right sidebar is shown and has an area on screen.
void clamp_right(app::App& app);

// One action while the right sidebar has the focus. The focus stays in the sidebar.
void right_act(app::App& app, const Act& act);

// Carries out a destination; the new-tab flag applies to the file it opens.
void take(app::App& app, const Go& go, bool new_tab);

}  // namespace ostrel_tui::right
