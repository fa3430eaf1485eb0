/*
 * Lays out and draws a base table in the terminal. `lay_out` combines the made table, the kept
 * view state and the pane's size into a `BaseShown`, with column, row and top clamped and
 * `scrolled` bringing the selected row into view. `base_view` then draws that result, so both need
 * the same size: the split into head, body and status is settled in `lay_out`.
 */
#include "ostrel_tui/views/base_tab.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/base/cut.hpp"

namespace ostrel_tui::views {

std::size_t scrolled(const base::Made& made, std::size_t line, std::size_t top, std::size_t body) {
    using Kind = base::BodyLine::Kind;
    const std::vector<base::BodyLine>& lines = made.layout.lines;
    const std::size_t f = line > 0 && lines[line - 1].kind == Kind::Heading ? line - 1 : line;
    const std::size_t g = line + 1 < lines.size() && lines[line + 1].kind == Kind::Summary ? line + 1 : line;
    // When the body is too short for the whole stretch the selected line wins: the summary is
    // given up first, the heading only when `body` is 1.
    const std::size_t start = (line - f >= body && g - f >= body) ? line : f;
    const std::size_t end = g - f >= body ? line : g;
    if (start < top) return start;
    if (end >= top + body) return end - body + 1;
    return top;
}

BaseShown lay_out(std::shared_ptr<const base::Made> made, const BaseView& state, bool colours,
                  std::size_t width, std::size_t height) {
    BaseShown out;
    const std::size_t columns = made->table.heads.size();
    out.column = std::min(state.column, columns > 0 ? columns - 1 : 0);
    out.frame = base::frame(*made, colours, width, out.column, false);
    if (height <= 1) {
        out.body = height;
    } else {
        // Keeps one row for the body and one for the status: height 3 with 4 head rows leaves 1
        // head row and 1 body row.
        out.head = std::min(out.frame.head.size(), height - 2);
        out.status = true;
        out.body = height - 1 - out.head;
    }
    const std::size_t rows = made->layout.row_lines.size();
    out.row = std::min(state.row, rows > 0 ? rows - 1 : 0);
    const std::size_t count = made->layout.lines.size();
    out.top = std::min(state.top, count > out.body ? count - out.body : 0);
    // Without rows both `out.row` and `rows` are 0, so the check also keeps an empty `row_lines`
    // from being indexed.
    if (out.body > 0 && out.row < rows) {
        out.top = scrolled(*made, made->layout.row_lines[out.row], out.top, out.body);
    }
    out.path = state.path;
    out.view = made->table.view;
    out.made = std::move(made);
    return out;
}

}  // namespace ostrel_tui::views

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
    // `first` counts from 0 and `end` is exclusive: 2 and 5 of 9 columns read 3–5 / 9.
    if (f.count > 0 && (f.first != 0 || f.end != f.count)) {
        text += i18n::fill("  ·  {} {}–{} / {}  (h l)", {i18n::tr("columns"), std::to_string(f.first + 1),
                                                         std::to_string(f.end), std::to_string(f.count)});
    }
    if (made.layout.row_lines.size() > shown.body) {
        text += i18n::fill("  ·  {} {}", {i18n::tr("row"), std::to_string(shown.row + 1)});
    }
    termkit::Style dim;
    dim.add = termkit::Modifier::Dim;
    frame.buf.put_span(area.x, static_cast<std::uint16_t>(bottom - 1),
                       termkit::Span(base::cut(text, area.width), dim), area.width);
}

}  // namespace ostrel_tui::draw
