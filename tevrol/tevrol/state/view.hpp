// What the view of an editor shows and how; the drawing fills it and the page and screen-row motions
// read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "termkit/rect.hpp"
#include "tevrol/lines.hpp"

namespace tevrol::state::view {

enum class LineNumbers : std::uint8_t { None, Absolute, Relative };

struct ViewState {
    // First column shown when lines are not wrapped.
    std::size_t first_col = 0;
    std::size_t top_row = 0;
    // How many lines the last drawing showed, whole or in part.
    std::size_t lines_shown = 0;
    // The text area of the last drawing, without gutter and status row.
    termkit::Rect area;
    std::size_t tab_width = 2;
    // When wrapping: screen rows of the top line scrolled off above the view.
    std::size_t top_subrow = 0;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> cursor_cell;
    bool wrap = true;
    bool single_line = false;
    LineNumbers line_numbers = LineNumbers::None;

    // Without wrapping: scrolls sideways so that the cursor column is shown; returns the new `first_col`.
    std::size_t update_viewport_horizontal(std::size_t width, std::size_t cursor_col, const Line* line);
    // With wrapping: scrolls so that the cursor's screen row is shown, moving as little as possible;
    // sets `top_row` and `top_subrow`.
    void update_viewport_vertical_wrap(std::size_t width, std::size_t height, Position cursor,
                                       const Lines& lines);
    // Without wrapping: keeps the cursor row within `height` rows from `top_row`.
    void update_viewport_vertical(std::size_t height, std::size_t cursor_row);
};

}  // namespace tevrol::state::view

namespace tevrol::state {
using view::ViewState;
}
