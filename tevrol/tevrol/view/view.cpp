#include "tevrol/view/view.hpp"

#include <algorithm>
#include <string>

#include "tevrol/actions/motion.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"
#include "tevrol/view/internal.hpp"
#include "tevrol/view/line_wrapper.hpp"
#include "tevrol/view/render_line.hpp"

namespace tevrol::view {

namespace {

std::size_t digits(std::size_t n) {
    std::size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

std::uint16_t u16(std::size_t v) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(v, 0xFFFF));
}

}  // namespace

void EditorView::render(termkit::Rect area, termkit::Buffer& buf) {
    state::EditorState& s = state_;
    auto& v = s.view;
    buf.fill(area, theme_.base);
    termkit::Rect inner = area;
    if (theme_.block) {
        theme_.block->render(area, buf);
        inner = theme_.block->inner(area);
    }
    termkit::Rect text = inner;
    termkit::Rect status{inner.x, inner.bottom(), inner.width, 0};
    if (theme_.status_line && inner.height > 0) {
        text.height = static_cast<std::uint16_t>(inner.height - 1);
        status = {inner.x, static_cast<std::uint16_t>(inner.y + text.height), inner.width, 1};
    }
    const std::size_t n = s.lines.size();
    std::size_t d = 0;
    termkit::Rect gutter{text.x, text.y, 0, text.height};
    if (v.line_numbers != state::view::LineNumbers::None) {
        d = digits(std::max<std::size_t>(n, 1));
        gutter.width = u16(std::min<std::size_t>(d + 1, text.width));
        buf.fill(gutter, theme_.line_numbers_style);
        text.x = static_cast<std::uint16_t>(text.x + gutter.width);
        text.width = static_cast<std::uint16_t>(text.width - gutter.width);
    }
    v.area = text;

    const Position cursor = s.cursor;
    const std::size_t col =
        std::min(cursor.col, actions::motion::line_end_limit(s.lines, cursor.row, s.mode));
    if (v.wrap) {
        v.update_viewport_vertical_wrap(text.width, text.height, {cursor.row, col}, s.lines);
    } else {
        v.update_viewport_horizontal(text.width, col, s.lines.get(cursor.row));
        v.update_viewport_vertical(text.height, cursor.row);
    }

    std::vector<state::Selection> selections;
    if (s.selection) selections.push_back(*s.selection);
    const auto& search = s.search;
    if (s.mode == state::EditorMode::Search && search.selected_index &&
        *search.selected_index < search.matches.size() && !search.pattern.empty()) {
        const Position m = search.matches[*search.selected_index];
        selections.push_back({std::nullopt, m, {m.row, m.col + search.pattern.size() - 1}, false});
    }

    // Every drawn line takes at least one screen row, so only highlights that reach the rows from the top row
    // to one screen further can show; picking them once keeps a frame's cost independent of their number.
    std::vector<state::Highlight> shown;
    const std::size_t last_row = v.top_row + text.height;
    for (const auto& h : s.highlights) {
        const std::size_t a = std::min(h.start, h.end).row, b = std::max(h.start, h.end).row;
        if (a <= last_row && b >= v.top_row) shown.push_back(h);
    }

    const std::size_t skip = v.wrap ? 0 : v.first_col;
    std::size_t y = 0, drawn = 0;
    std::optional<std::pair<std::size_t, std::size_t>> cell;
    for (std::size_t row = v.top_row; row < n && y < text.height; ++row) {
        const Line& line = s.lines[row];
        // A wrapped line is styled and wrapped only as far as the screen shows it: a line of a million
        // characters costs its first screens, not its length.
        std::optional<Line> cut;
        if (v.wrap) {
            const std::size_t want = (row == v.top_row ? v.top_subrow : 0) + (text.height - y);
            const auto bp =
                LineWrapper::break_points(line, text.width, v.tab_width, LineWrapper::npos, want + 1);
            if (bp.size() > want) cut = Line(line, 0, bp[want]);
        }
        auto spans = internal::line_into_spans_with_selections(cut ? *cut : line, selections, shown, row,
                                                               skip, theme_.base, theme_.selection_style);
        RenderLine rl;
        std::size_t dropped = 0;
        if (v.wrap) {
            rl.rows = wrap_spans(spans, text.width, v.tab_width);
            if (row == v.top_row) {
                dropped = std::min(v.top_subrow, rl.rows.size());
                rl.rows.erase(rl.rows.begin(), rl.rows.begin() + static_cast<std::ptrdiff_t>(dropped));
            }
        } else {
            rl.rows.push_back(spans);
        }
        const termkit::Rect rest{text.x, u16(text.y + y), text.width, u16(text.height - y)};
        const std::size_t used = std::max<std::size_t>(1, rl.render(rest, buf, v.tab_width));

        if (d > 0 && dropped == 0) {
            std::string num;
            if (v.line_numbers == state::view::LineNumbers::Absolute) {
                num = std::to_string(row + 1);
                num.insert(0, d - std::min(d, num.size()), ' ');
            } else if (row == cursor.row) {
                num = std::to_string(row + 1);
                num.append(d - std::min(d, num.size()), ' ');
            } else {
                num = std::to_string(row > cursor.row ? row - cursor.row : cursor.row - row);
                num.insert(0, d - std::min(d, num.size()), ' ');
            }
            buf.put(gutter.x, u16(text.y + y), num, theme_.line_numbers_style, gutter.width);
        }
        if (row == cursor.row) {
            if (v.wrap) {
                auto [srow, scol] = LineWrapper::position(line, col, text.width, v.tab_width);
                std::size_t sy = srow >= dropped ? srow - dropped : 0;
                cell = {text.x + scol, text.y + y + sy};
            } else {
                std::size_t x =
                    internal::find_position_in_spans(spans, col >= skip ? col - skip : 0, v.tab_width);
                cell = {text.x + std::min<std::size_t>(x, text.width), text.y + y};
            }
        }
        y += used;
        ++drawn;
    }
    if (!cell) {
        std::size_t off = cursor.row >= v.top_row ? cursor.row - v.top_row : 0;
        cell = {text.x, text.y + off};
    }
    // The cursor cell stays inside the text area: a column past its right edge (a combining mark after the
    // last shown character, say) stands on its last column; a text area with no room (a gutter as wide as
    // the pane) or a cursor row outside it shows no cursor rather than marking a cell of another view.
    if (text.is_empty() || cell->second < text.y || cell->second >= text.bottom()) {
        v.cursor_cell.reset();
    } else {
        const std::size_t x = std::clamp<std::size_t>(cell->first, text.x, text.right() - 1u);
        v.cursor_cell = std::pair{u16(x), u16(cell->second)};
        if (termkit::Cell* c = buf.cell({u16(x), u16(cell->second)})) c->set_style(theme_.cursor_style);
    }
    v.lines_shown = drawn;

    if (theme_.status_line && status.height > 0) {
        auto line = *theme_.status_line;
        line.mode = state::mode::name(s.mode);
        if (s.mode == state::EditorMode::Search) line.search = helper::to_utf8(search.pattern);
        line.render(status, buf);
    }
}

}  // namespace tevrol::view
