// The App's part that holds the panels and the side lists: the terminal's size and the theme, the focus,
// which side panels are shown and with what, the selections of the tree, the search, the bookmarks and
// the right sidebar, and a pending prefix key. Handlers of the focus and the panels take only this part.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/app/backlinks.hpp"
#include "ostrel_tui/draw/layout.hpp"
#include "ostrel_tui/pick/field.hpp"
#include "ostrel_tui/theme/theme.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::app {

using views::Focus;
using views::LeftView;
using views::Prefix;
using views::RightView;

struct Sides {
    termkit::Size size{80, 24};
    theme::Theme theme;
    Focus focus = Focus::Main;
    std::optional<Focus> focus_before;
    // Set by a move among the open tabs (a click on the tab bar, the next or previous tab) and by what the
    // right sidebar opens: the focus stays where it is, whatever the main pane shows now (`Going`).
    bool focus_kept = false;
    // Set by an act of the shell's own that shows something without putting a tab in front (the vault
    // named is the one open, a layout loaded): the focus goes where it shows (`Going`).
    bool show_asked = false;
    bool left_shown = true;
    bool right_shown = false;
    LeftView left_view = LeftView::Files;
    RightView right_view = RightView::Backlinks;
    pick::Field search;
    bool searching = false;
    std::size_t search_sel = 0;
    std::optional<ostrel_core::paths::Path> tree_sel;
    std::size_t tree_top = 0;
    std::size_t mark_sel = 0;
    std::size_t right_sel = 0;
    // The backlinks of the note the right sidebar showed last (filled while drawing).
    mutable std::optional<BackCache> right_cache;
    Prefix prefix = Prefix::None;

    // The panels that can take the focus, in screen order.
    std::vector<Focus> panels() const;
    // The pane geometry at the current size; none when the terminal is too small for a frame.
    std::optional<draw::Panes> panes() const;
};

}  // namespace ostrel_tui::app
