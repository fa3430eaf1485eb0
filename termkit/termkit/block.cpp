/*
 * Draws a box's style, border lines, corners, title and hint into a buffer, and works out the area
 * left inside. Rendering first clips the area to the buffer, so the borders follow the visible
 * edges, while the inner area comes from the rectangle as given. Later steps overwrite earlier
 * ones, so text goes in last.
 */
#include "termkit/block.hpp"

#include <algorithm>

namespace termkit {

Rect Block::inner(Rect area) const {
    // Each border takes a cell only while one is left, so the size never drops below zero: at x 5,
    // width 1 with both sides, x becomes 6 and the width 0.
    std::uint32_t x = area.x, y = area.y, right = area.right(), bottom = area.bottom();
    if ((borders & Borders::Left) && x < right) ++x;
    if ((borders & Borders::Right) && right > x) --right;
    if ((borders & Borders::Top) && y < bottom) ++y;
    if ((borders & Borders::Bottom) && bottom > y) --bottom;
    return {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
            static_cast<std::uint16_t>(right - x), static_cast<std::uint16_t>(bottom - y)};
}

void Block::render(Rect area, Buffer& buf) const {
    const Rect a = area.intersection(buf.area());
    if (a.is_empty()) return;
    buf.set_style(a, style);
    const std::uint16_t x0 = a.x, y0 = a.y;
    const auto x1 = static_cast<std::uint16_t>(a.right() - 1),
               y1 = static_cast<std::uint16_t>(a.bottom() - 1);
    const bool left = borders & Borders::Left, right = borders & Borders::Right;
    const bool top = borders & Borders::Top, bottom = borders & Borders::Bottom;

    // Where the title and the hint go: their cells take no border style ("no colour" under a title).
    const std::uint16_t text_left = static_cast<std::uint16_t>(x0 + (left ? 1 : 0));
    // Exclusive end of the text: 10 columns from 0 with both sides give 1 to 9, room 8, and a hint
    // 3 wide starts at 6.
    const std::uint32_t text_right = std::uint32_t{x1} + 1 - (right ? 1 : 0);
    const std::uint32_t room = text_right > text_left ? text_right - text_left : 0;
    const auto title_w = static_cast<std::uint32_t>(std::min<std::size_t>(title.width(), room));
    const auto hint_w = static_cast<std::uint32_t>(std::min<std::size_t>(hint.width(), room));
    const auto hint_x = static_cast<std::uint16_t>(text_right - hint_w);

    const auto line = [&](std::uint16_t y, const char* glyph, std::uint16_t skip_from, std::uint32_t skip_w) {
        for (std::uint16_t x = x0; x <= x1; ++x) {
            if (x >= skip_from && x < skip_from + skip_w) continue;
            buf.set_symbol(x, y, glyph, 1, border_style);
        }
    };
    if (top) line(y0, "─", text_left, title_w);
    // In a one-row box with both borders, a second line would put dashes and border style into the
    // cells left free for the title.
    if (bottom && (y1 != y0 || !top)) line(y1, "─", hint_x, hint_w);
    for (std::uint16_t y = y0; y <= y1; ++y) {
        if (left) buf.set_symbol(x0, y, "│", 1, border_style);
        if (right) buf.set_symbol(x1, y, "│", 1, border_style);
    }
    // Corners replace the line ends drawn above; in a single row the bottom ones win.
    if (top && left) buf.set_symbol(x0, y0, "┌", 1, border_style);
    if (top && right) buf.set_symbol(x1, y0, "┐", 1, border_style);
    if (bottom && left) buf.set_symbol(x0, y1, "└", 1, border_style);
    if (bottom && right) buf.set_symbol(x1, y1, "┘", 1, border_style);

    if (title_w > 0) buf.put_line(text_left, y0, title, static_cast<std::uint16_t>(room));
    if (hint_w > 0) buf.put_line(hint_x, y1, hint, static_cast<std::uint16_t>(hint_w));
}

}  // namespace termkit
