// The main pane's actions while it shows a reading page: scrolling, moving among the page's links,
// tasks and properties (n, N, zt, zz, zb) and following the selected one (Enter). Each tab keeps its own
// top row and selection in the App's `views` (app/page_view.hpp).
#pragma once

namespace ostrel_tui::pick {
struct Act;
}

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::reading {

// One action on the current tab's reading page; nothing without a page.
void main_act(app::App& app, const pick::Act& act);

}  // namespace ostrel_tui::reading
