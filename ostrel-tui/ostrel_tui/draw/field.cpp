/*
 * Draws one row of text behind a prefix and, for a field that has the keys, sets the frame's
 * cursor and typing row. The cursor comes in as a character index, becomes a byte offset and then
 * a column count, and that count decides how much text scrolls out at the start. Text and cursor
 * column are both placed from the same dropped width, so they stay in step.
 */
#include "ostrel_tui/draw/field.hpp"

#include <algorithm>
#include <string>

#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::draw {

namespace {

// The byte offset of character `index` (the end when the text is shorter).
std::size_t byte_of(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < text.size(); ++i) termkit::decode_utf8(text, pos);
    return pos;
}

}  // namespace

void field(Frame& frame, bool colours, termkit::Rect area, const termkit::Span& prefix,
           const views::FieldView& f, bool keys) {
    if (area.is_empty()) return;
    const std::size_t w = area.width;
    const std::size_t p = prefix.width();
    const std::string_view text = f.text;
    const std::size_t at = byte_of(text, f.cursor);
    const std::size_t before = columns(text.substr(0, at));
    // One column is held back for a cursor after the last character: width 20 and a prefix of 2
    // leave room for 17. The test keeps the unsigned subtraction from wrapping in a narrow area.
    const std::size_t room = w > p + 1 ? w - p - 1 : 0;

    // Scroll whole clusters out at the start until the cursor fits.
    std::size_t from = 0, dropped = 0;
    if (before > room) {
        // With room 17 and 30 columns before the cursor, 13 must go. A wide cluster can overshoot
        // that by one, so the width really dropped is summed for the cursor column below.
        while (from < text.size() && dropped < before - room) {
            const std::size_t end = termkit::cluster_end(text, from);
            dropped += columns(text.substr(from, end - from));
            from = end;
        }
    }
    const std::string rest = cut(text.substr(from), room);

    const termkit::Position end = frame.buf.put(area.x, area.y, prefix.text, prefix.style, area.width);
    const std::uint16_t used = termkit::Rect::sub16(end.x, area.x);
    const termkit::Style style = f.all_selected ? look::marked(colours) : look::plain();
    frame.buf.put(end.x, area.y, rest, style, termkit::Rect::sub16(area.width, used));

    if (keys) {
        const std::size_t col = p + (before > dropped ? before - dropped : 0);
        const std::size_t x = std::min<std::size_t>(area.x + col, area.right() - 1u);
        frame.cursor = termkit::Position{static_cast<std::uint16_t>(x), area.y};
        frame.typing = Typing::line(area.y);
    }
}

}  // namespace ostrel_tui::draw
