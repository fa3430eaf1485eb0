// A base tab on screen: its table laid out for the main pane (which columns, which body lines, the
// selected row kept in view with its group's heading and summary) and drawn with a dim status line.
// Laying out takes the made table from the shell's cache; drawing styles only the lines on screen.
#pragma once

#include <cstddef>
#include <memory>

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/views/base_shown.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::draw {

// Draws a laid-out base tab into `area`, without wrapping: the head lines shown, the body lines from the
// top with the selected row, and the status line in the last row.
void base_view(Frame& frame, const views::BaseShown& shown, bool colours, termkit::Rect area);

}  // namespace ostrel_tui::draw
