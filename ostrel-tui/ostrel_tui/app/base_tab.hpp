// The App's side of a base tab: the tab's state (kept per tab id, fresh for a tab that shows another base)
// and its layout from the one made table the App caches. The table is made again only when the base's
// text, the view, the vault's counters changed or the clock moved past what it read.
#pragma once

#include <cstddef>
#include <optional>

#include "ostrel_tui/views/base_tab.hpp"
#include "ostrel_tui/views/states.hpp"

namespace ostrel_tui::app {

class App;

// The state of the current tab when it shows a base; none otherwise.
std::optional<views::BaseView> base_view(const App& app);

// The current base tab laid out for a width and a height; none when the current tab is no base tab or no
// vault is open.
std::optional<views::BaseShown> base_shown_in(App& app, std::size_t width, std::size_t height);

}  // namespace ostrel_tui::app
