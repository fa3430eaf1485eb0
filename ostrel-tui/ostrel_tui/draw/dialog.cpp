/*
 * Places a dialog on the screen, clears its box, draws the border with title and hint, and gives
 * back the area left for the content. `dialog_box` does the placing alone, from sizes only, so the
 * same box can be worked out without drawing.
 */
#include "ostrel_tui/draw/dialog.hpp"

#include <algorithm>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "termkit/block.hpp"

namespace ostrel_tui::draw {

namespace {

std::uint16_t less(std::uint16_t a, std::uint16_t b) {
    return termkit::Rect::sub16(a, b);
}

}  // namespace

// Centred across and at most 2 rows down. On an 80 by 24 screen at 0, 0, a request for 60 by 10
// gives x = (80 - 60) / 2 = 10 and y = 2.
termkit::Rect dialog_box(termkit::Rect screen, std::uint16_t width, std::uint16_t height) {
    const std::uint16_t w = std::max<std::uint16_t>(1, std::min(width, less(screen.width, 4)));
    // The minimum of 3 leaves one row between the two border rows.
    const std::uint16_t h = std::max<std::uint16_t>(3, std::min(height, less(screen.height, 2)));
    const auto x = termkit::Rect::clamp16(std::uint32_t{screen.x} + less(screen.width, w) / 2u);
    const auto y =
        termkit::Rect::clamp16(std::uint32_t{screen.y} + std::min<std::uint16_t>(2, less(screen.height, h)));
    return {x, y, w, h};
}

termkit::Rect dialog(termkit::Buffer& buf, termkit::Rect screen, std::uint16_t width, std::uint16_t height,
                     std::string_view title, std::string_view hint, const termkit::Style& border) {
    const termkit::Rect box = dialog_box(screen, width, height);
    buf.reset(box);
    termkit::Block block;
    block.border_style = border;
    block.title = termkit::Line(termkit::Span(" " + std::string(ostrel_core::i18n::tr(title)) + " ",
                                              termkit::Style{}.added(termkit::Modifier::Bold)));
    if (!hint.empty()) {
        block.hint = termkit::Line(
            termkit::Span(" " + std::string(hint) + " ", termkit::Style{}.added(termkit::Modifier::Dim)));
    }
    block.render(box, buf);
    // Leaves out the border and one blank column on each side: a 60 by 10 box at 10, 2 gives 56 by
    // 8 at 12, 3.
    return {termkit::Rect::clamp16(std::uint32_t{box.x} + 2),
            termkit::Rect::clamp16(std::uint32_t{box.y} + 1), less(box.width, 4), less(box.height, 2)};
}

}  // namespace ostrel_tui::draw
