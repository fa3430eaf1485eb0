// The main pane's actions while it shows a reading page: scrolling, moving among the page's links,
// tasks and properties (n, N, zt, zz, zb) and following the selected one (Enter); and scrolling the page
// to a line of its source. Each tab keeps its own top row and selection in the App's `views`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ostrel_tui/keys/table.hpp"

namespace ostrel_tui::app {

class App;

// The page rows the main pane shows of the current tab: the main area's height, less 2 for the
// unreadable-file banner and 1 for an open find line, at least 1; 1 when the terminal is too small.
std::size_t visible_rows(const App& app);

// One action on the current tab's reading page; nothing without a page.
void main_act(App& app, const keys::Act& act);

// Scrolls the current tab's page so that the block of the source line (the last block starting at or
// before it) is at the top, as far as the page's length allows; nothing without a page.
void show_page_line(App& app, std::uint64_t line);

}  // namespace ostrel_tui::app
