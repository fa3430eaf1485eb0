// What the right sidebar does with an action while it has the focus: moving its selection, changing its
// view, and taking the selected entry. Its selection counts only the entries that can be taken.
#pragma once

#include <cstddef>

#include "ostrel_tui/right/rows.hpp"

namespace ostrel_tui::pick {
struct Act;
}

namespace ostrel_tui::right {

using pick::Act;

// One action while the right sidebar has the focus. The focus stays in the sidebar.
void right_act(app::App& app, const Act& act);

// Carries out a destination; the new-tab flag applies to the file it opens.
void take(app::App& app, const Go& go, bool new_tab);

}  // namespace ostrel_tui::right
