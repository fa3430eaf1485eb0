/*
 * Draws the bar in the last column of the visible area. The optional end symbols take their rows
 * first, and the thumb is then scaled to the rows that remain.
 */
#include "termkit/scrollbar.hpp"

#include <algorithm>

namespace termkit {

std::pair<std::size_t, std::size_t> Scrollbar::thumb_of(std::size_t track, const ScrollbarState& state) {
    if (track == 0) return {0, 0};
    const std::size_t viewport = std::max<std::size_t>(state.viewport_length, 1);
    // For a track of 10, content_length 90 and viewport 10, total is 100 and the thumb is 1 row;
    // position 45 then starts it at row 5.
    const std::size_t total = state.content_length + viewport;
    // Sizes scaled with rounding; at least one row, at most the whole track.
    std::size_t len = (track * viewport + total / 2) / total;
    len = std::clamp<std::size_t>(len, 1, track);
    std::size_t start = 0;
    if (state.content_length > 0) {
        const std::size_t pos = std::min(state.position, state.content_length);
        // Scaling over the rows the thumb can move, rounded to nearest, makes the last position
        // land exactly on track - len, with the thumb touching the bottom.
        start = ((track - len) * pos + state.content_length / 2) / state.content_length;
    }
    return {start, len};
}

void Scrollbar::render(Rect area, Buffer& buf, const ScrollbarState& state) const {
    const Rect a = area.intersection(buf.area());
    if (a.is_empty()) return;
    const auto x = static_cast<std::uint16_t>(a.right() - 1);
    std::uint16_t y = a.y;
    std::uint16_t rows = a.height;
    const auto symbol = [&](std::uint16_t row, const std::string& text, const Style& s) {
        buf.put(x, row, text, style.patch(s), 1);
    };
    // In an area one row high the begin symbol wins, leaving no row for the end symbol or track.
    if (begin && rows > 0) {
        symbol(y, *begin, {});
        ++y;
        --rows;
    }
    if (end && rows > 0) {
        symbol(static_cast<std::uint16_t>(y + rows - 1), *end, {});
        --rows;
    }
    const auto [start, len] = thumb_of(rows, state);
    for (std::uint16_t r = 0; r < rows; ++r) {
        const bool on_thumb = r >= start && r < start + len;
        symbol(static_cast<std::uint16_t>(y + r), on_thumb ? thumb : track,
               on_thumb ? thumb_style : track_style);
    }
}

}  // namespace termkit
