/*
 * Fits a made table to a pane by clamping the selection to what exists and dividing the height
 * among head, status and body. The stored top is clamped first, then moved only as far as the
 * selected row needs.
 */
#include "ostrel_tui/views/base_shown.hpp"

#include <algorithm>
#include <utility>

namespace ostrel_tui::views {

std::size_t scrolled(const base::Made& made, std::size_t line, std::size_t top, std::size_t body) {
    using Kind = base::BodyLine::Kind;
    const std::vector<base::BodyLine>& lines = made.layout.lines;
    const std::size_t f = line > 0 && lines[line - 1].kind == Kind::Heading ? line - 1 : line;
    const std::size_t g = line + 1 < lines.size() && lines[line + 1].kind == Kind::Summary ? line + 1 : line;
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
        // One line is kept for the status and one for the body, so at height 2 no head shows.
        out.head = std::min(out.frame.head.size(), height - 2);
        out.status = true;
        out.body = height - 1 - out.head;
    }
    const std::size_t rows = made->layout.row_lines.size();
    out.row = std::min(state.row, rows > 0 ? rows - 1 : 0);
    const std::size_t count = made->layout.lines.size();
    out.top = std::min(state.top, count > out.body ? count - out.body : 0);
    if (out.body > 0 && out.row < rows) {
        out.top = scrolled(*made, made->layout.row_lines[out.row], out.top, out.body);
    }
    out.path = state.path;
    out.view = made->table.view;
    out.made = std::move(made);
    return out;
}

}  // namespace ostrel_tui::views
