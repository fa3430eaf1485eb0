/*
 * Draws a base tab that has already been laid out: head lines, then body lines, then a dim status
 * line. Head and body share one running `y` and stop at the bottom edge. The status goes in last,
 * on the bottom row, over anything drawn there.
 */
#include "ostrel_tui/draw/base_tab.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/base/cut.hpp"

namespace ostrel_tui::draw {

void base_view(Frame& frame, const views::BaseShown& shown, bool colours, termkit::Rect area) {
    namespace i18n = ostrel_core::i18n;
    area = area.intersection(frame.buf.area());
    if (area.is_empty()) return;
    const base::Made& made = *shown.made;
    std::uint16_t y = area.y;
    const std::uint16_t bottom = area.y + area.height;
    for (std::size_t i = 0; i < shown.head && y < bottom; ++i, ++y) {
        frame.buf.put_line(area.x, y, shown.frame.head[i], area.width);
    }
    // Without result rows there is no line for `shown.row` to mean, so nothing is reversed.
    const bool selected = !made.layout.row_lines.empty();
    for (const termkit::Line& line :
         shown.frame.lines(made, colours, shown.top, shown.top + shown.body, selected, shown.row)) {
        if (y >= bottom) break;
        frame.buf.put_line(area.x, y++, line, area.width);
    }
    if (!shown.status) return;
    const std::size_t results = made.table.total;
    std::string text =
        i18n::fill("{} {}", {std::to_string(results), i18n::tr(results == 1 ? "result" : "results")});
    const base::Frame& f = shown.frame;
    // Shown only when some columns are out of view. `first` counts from 0 and `end` is one past
    // the last, so 2 and 5 of 8 columns read "3–5 / 8".
    if (f.count > 0 && (f.first != 0 || f.end != f.count)) {
        text += i18n::fill("  ·  {} {}–{} / {}  (h l)", {i18n::tr("columns"), std::to_string(f.first + 1),
                                                         std::to_string(f.end), std::to_string(f.count)});
    }
    if (made.layout.row_lines.size() > shown.body) {
        text += i18n::fill("  ·  {} {}", {i18n::tr("row"), std::to_string(shown.row + 1)});
    }
    termkit::Style dim;
    dim.add = termkit::Modifier::Dim;
    // The area is not empty, so `bottom - 1` is never above `area.y`.
    frame.buf.put_span(area.x, static_cast<std::uint16_t>(bottom - 1),
                       termkit::Span(base::cut(text, area.width), dim), area.width);
}

}  // namespace ostrel_tui::draw
