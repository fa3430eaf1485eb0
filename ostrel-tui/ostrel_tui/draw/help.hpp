// The key help: every group of keys with its title and note, short rows paired two to a line, in a box
// that scrolls. The shell reads back how far it can scroll, to stop scrolling once the last line shows.
#pragma once

#include <cstddef>

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::draw {

// The help's lines for a box `box_width` columns wide, before wrapping.
termkit::Text help_lines(const views::KeyHelp& help, bool colours, std::uint16_t box_width);

struct HelpShown {
    std::size_t max_scroll = 0;  // counted in rows as drawn (after wrapping)
};

// Draws the key help over `screen` (at least 30 × 6), scrolled by the help's offset up to its largest.
HelpShown help(Frame& frame, bool colours, const views::KeyHelp& help, termkit::Rect screen);

}  // namespace ostrel_tui::draw
