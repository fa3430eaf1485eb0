// The App's side of a base tab: the tab's state (kept per tab id, fresh for a tab that shows another base),
// its layout from the one made table the App caches, and the tab's keys: rows, columns, views and opening
// a row's note. The table is made again only when the base's text, the view, the vault's counters changed
// or the clock moved past what it read.
#pragma once

#include <cstddef>
#include <optional>

#include "ostrel_tui/draw/base_tab.hpp"
#include "ostrel_tui/views/states.hpp"

namespace ostrel_tui::pick {
struct Act;
}

namespace ostrel_tui::app {

class App;

// The state of the current tab when it shows a base; none otherwise.
std::optional<views::BaseView> base_view(const App& app);

// The current base tab laid out for a width and a height; none when the current tab is no base tab or no
// vault is open.
std::optional<views::BaseShown> base_shown_in(App& app, std::size_t width, std::size_t height);

// Keeps the current base tab's state in line with what the main pane shows (row, column and top clamped
// and scrolled, the view the table shows). Runs after every key, mouse event, resize and intake of
// effects; does nothing while the recovery view is open or the screen is too small or narrow.
void settle_base(App& app);

// One action on the current base tab: the list moves on rows (scrolling so the row shows with its group's
// heading and summary), h and l on columns, > and < on views (row, column and top back to 0), Enter and t
// open the selected row's note ("No results" without one). Other actions do nothing.
void base_act(App& app, const pick::Act& act);

}  // namespace ostrel_tui::app
