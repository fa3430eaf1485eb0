// Drawing one styled line of an editor: its screen rows (one when lines are not wrapped), each cut at the
// right edge of the area.
#pragma once

#include <vector>

#include "termkit/buffer.hpp"
#include "termkit/text.hpp"

namespace tevrol::view::render_line {

struct RenderLine {
    std::vector<std::vector<termkit::Span>> rows;

    // Draws the rows from the top of the area down while it has rows; tabs become `tab_width` blanks.
    // Returns the number of rows drawn.
    std::size_t render(termkit::Rect area, termkit::Buffer& buf, std::size_t tab_width) const;
};

// Draws spans from (x, y) rightwards, at most `width` columns, character by character: a character
// takes its display width, one shown escaped its escape, a character of width 0 joins the cell before it
// (or is left out), and a character that does not fit ends the row.
void draw_spans(termkit::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width,
                const std::vector<termkit::Span>& spans, std::size_t tab_width);

}  // namespace tevrol::view::render_line

namespace tevrol::view {
using render_line::RenderLine;

// The spans as screen rows at a width: split at the line's break points and joined again into spans of
// equal style. A line without characters gives no row.
std::vector<std::vector<termkit::Span>> wrap_spans(const std::vector<termkit::Span>& spans, std::size_t width,
                                                   std::size_t tab_width);
}  // namespace tevrol::view
