#include "tevrol/view/view.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "tevrol/actions/motion.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"
#include "tevrol/view/internal.hpp"
#include "tevrol/view/line_wrapper.hpp"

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

// The style of each character of one row: a selection's, else the first highlight's covering it, else the
// base style. The highlights reaching the row are picked once per row into a kept buffer.
class RowStyles {
  public:
    RowStyles(const std::vector<state::Selection>& selections, const termkit::Style& base,
              const termkit::Style& selection_style)
        : selections_(selections), base_(base), selection_style_(selection_style) {}

    void pick(std::size_t row, const std::vector<const state::Highlight*>& shown) {
        row_ = row;
        here_.clear();
        for (const state::Highlight* h : shown) {
            if (std::min(h->start, h->end).row <= row && row <= std::max(h->start, h->end).row)
                here_.push_back(h);
        }
    }

    // The style of column `col` and, in `end`, the first column after it whose style may differ: no
    // selection or highlight starts or ends between the two.
    const termkit::Style& run(std::size_t col, std::size_t& end) const {
        end = static_cast<std::size_t>(-1);
        const termkit::Style* style = nullptr;
        for (const state::Selection& sel : selections_) {
            if (style == nullptr && internal::covers(sel, row_, col)) style = &selection_style_;
            if (!sel.line_mode) bound(sel.start, sel.end, col, end);
        }
        for (const state::Highlight* h : here_) {
            if (style == nullptr &&
                internal::covers(state::Selection{std::nullopt, h->start, h->end, false}, row_, col))
                style = &h->style;
            bound(h->start, h->end, col, end);
        }
        return style != nullptr ? *style : base_;
    }

  private:
    // Narrows `end` to the first edge after `col` of the character range from `a` to `b` on this row: its
    // first column, or the column after its last.
    void bound(Position a, Position b, std::size_t col, std::size_t& end) const {
        if (b < a) std::swap(a, b);
        if (a.row == row_ && a.col > col) end = std::min(end, a.col);
        if (b.row == row_ && b.col >= col) end = std::min(end, b.col + 1);
    }

    const std::vector<state::Selection>& selections_;
    const termkit::Style& base_;
    const termkit::Style& selection_style_;
    std::size_t row_ = 0;
    std::vector<const state::Highlight*> here_;
};

// Draws characters [from, to) of a line from (x, y) rightwards, at most `width` columns, each straight into
// its cell: a tab as `tab_width` blanks, a character shown escaped as its escape, a character of width 0
// joined to the cell before it on this row (one with no cell before it is left out), and a character that
// does not fit ends the row. `cell` is a kept buffer for the cell's text.
void draw_chars(termkit::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width, const Line& line,
                std::size_t from, std::size_t to, std::size_t tab_width, const RowStyles& styles,
                std::string& cell) {
    std::size_t used = 0, last_x = 0;
    int last_width = 0;
    const termkit::Style* last_style = nullptr;
    // A printable ASCII character goes into its cell as it is; `cell` is made of it only when a mark of
    // width 0 joins it.
    char32_t last_ascii = 0;
    // Whether it fitted; false ends the row.
    auto put = [&](char32_t c, const termkit::Style& style) {
        if (c >= 0x20 && c < 0x7F) {
            if (used + 1 > width) return false;
            const char ch = static_cast<char>(c);
            last_x = x + used;
            last_width = 1;
            last_style = &style;
            last_ascii = c;
            buf.set_symbol(u16(last_x), y, std::string_view(&ch, 1), 1, style);
            ++used;
            return true;
        }
        if (shown_escaped(c)) {
            // Its escape, a character a cell, as far as the row has room; no mark joins it.
            for (const char ch : escape_of(c)) {
                if (used + 1 > width) return false;
                buf.set_symbol(u16(x + used), y, std::string_view(&ch, 1), 1, style);
                ++used;
            }
            last_style = nullptr;
            last_ascii = 0;
            return true;
        }
        const std::size_t w = display_width(c, tab_width);
        if (w == 0) {
            if (last_style == nullptr) return true;
            if (last_ascii != 0) {
                cell.assign(1, static_cast<char>(last_ascii));
                last_ascii = 0;
            }
            helper::append_utf8(cell, c);
            buf.set_symbol(u16(last_x), y, cell, last_width, *last_style);
            return true;
        }
        if (used + w > width) return false;
        cell.clear();
        last_ascii = 0;
        helper::append_utf8(cell, c);
        last_x = x + used;
        last_width = static_cast<int>(w);
        last_style = &style;
        buf.set_symbol(u16(last_x), y, cell, last_width, style);
        used += w;
        return true;
    };
    // The cells of this row that lie inside the buffer, where a printable ASCII character is written
    // straight into its cell: the area was filled and the row is drawn from left to right, so the cell
    // holds no part of a wide pair to break.
    const termkit::Rect b = buf.area();
    const bool row_inside = y >= b.y && y < b.bottom();
    const std::size_t inside_end = row_inside && x >= b.x ? std::min<std::size_t>(x + width, b.right()) : 0;
    std::size_t i = from;
    while (i < to) {
        std::size_t run_end = 0;
        const termkit::Style& style = styles.run(i, run_end);
        run_end = std::min(run_end, to);
        for (; i < run_end; ++i) {
            const char32_t c = line[i];
            if (c >= 0x20 && c < 0x7F && x + used < inside_end) {
                const auto cx = u16(x + used);
                termkit::Cell& into = buf.at(cx, y);
                into.symbol.set_byte(static_cast<char>(c));
                into.set_style(style);
                last_x = cx;
                last_width = 1;
                last_style = &style;
                last_ascii = c;
                ++used;
            } else if (c == U'\t') {
                for (std::size_t k = 0; k < tab_width; ++k) {
                    if (!put(U' ', style)) return;
                }
            } else if (!put(c, style)) {
                return;
            }
        }
    }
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

    // Every drawn line takes at least one screen row, so only the rows from the top row to one screen further
    // can show; picking their highlights once keeps a frame's cost independent of their number.
    const std::size_t last_row = v.top_row + text.height;
    if (highlighter_) s.set_highlights(highlighter_(v.top_row, std::min(n, last_row)));
    std::vector<const state::Highlight*> shown;
    for (const auto& h : s.highlights) {
        const std::size_t a = std::min(h.start, h.end).row, b = std::max(h.start, h.end).row;
        if (a <= last_row && b >= v.top_row) shown.push_back(&h);
    }

    RowStyles styles(selections, theme_.base, theme_.selection_style);
    std::vector<std::size_t> starts;
    std::string cell;
    const std::size_t skip = v.wrap ? 0 : v.first_col;
    std::size_t y = 0, drawn = 0;
    std::optional<std::pair<std::size_t, std::size_t>> cell_at;
    for (std::size_t row = v.top_row; row < n && y < text.height; ++row) {
        const Line& line = s.lines[row];
        styles.pick(row, shown);
        const std::size_t room = text.height - y;
        std::size_t dropped = 0, rows_drawn = 0;
        if (v.wrap) {
            // A wrapped line is wrapped only as far as the screen shows it: a line of a million characters
            // costs its first screens, not its length.
            const std::size_t want = (row == v.top_row ? v.top_subrow : 0) + room;
            LineWrapper::break_points_into(starts, s.lines, row, text.width, v.tab_width, LineWrapper::npos,
                                           want + 1);
            const std::size_t rows = line.empty() ? 0 : std::min(starts.size(), want);
            if (row == v.top_row) dropped = std::min(v.top_subrow, rows);
            for (std::size_t r = dropped; r < rows && rows_drawn < room; ++r, ++rows_drawn) {
                const std::size_t end = r + 1 < starts.size() ? starts[r + 1] : line.size();
                draw_chars(buf, text.x, u16(text.y + y + rows_drawn), text.width, line, starts[r], end,
                           v.tab_width, styles, cell);
            }
        } else {
            draw_chars(buf, text.x, u16(text.y + y), text.width, line, skip, line.size(), v.tab_width, styles,
                       cell);
            rows_drawn = 1;
        }
        const std::size_t used = std::max<std::size_t>(1, rows_drawn);

        if (d > 0 && dropped == 0) {
            // The number right-aligned in `d` columns; the cursor's own row's left-aligned in relative mode.
            const bool absolute = v.line_numbers == state::view::LineNumbers::Absolute;
            const std::size_t shown_n = absolute || row == cursor.row ? row + 1
                                        : row > cursor.row            ? row - cursor.row
                                                                      : cursor.row - row;
            char digits_of[24];
            const std::size_t len = static_cast<std::size_t>(
                std::to_chars(digits_of, digits_of + sizeof digits_of, shown_n).ptr - digits_of);
            const std::size_t pad = d - std::min(d, len);
            char num[48];
            const bool left = !absolute && row == cursor.row;
            std::memset(num, ' ', len + pad);
            std::memcpy(num + (left ? 0 : pad), digits_of, len);
            buf.put(gutter.x, u16(text.y + y), std::string_view(num, len + pad), theme_.line_numbers_style,
                    gutter.width);
        }
        if (row == cursor.row) {
            if (v.wrap) {
                auto [srow, scol] = LineWrapper::position(s.lines, row, col, text.width, v.tab_width);
                std::size_t sy = srow >= dropped ? srow - dropped : 0;
                cell_at = {text.x + scol, text.y + y + sy};
            } else {
                std::size_t x = 0;
                for (std::size_t k = skip; k < std::min(col, line.size()); ++k)
                    x += display_width(line[k], v.tab_width);
                cell_at = {text.x + std::min<std::size_t>(x, text.width), text.y + y};
            }
        }
        y += used;
        ++drawn;
    }
    if (!cell_at) {
        std::size_t off = cursor.row >= v.top_row ? cursor.row - v.top_row : 0;
        cell_at = {text.x, text.y + off};
    }
    // The cursor cell stays inside the text area: a column past its right edge (a combining mark after the
    // last shown character, say) stands on its last column; a text area with no room (a gutter as wide as
    // the pane) or a cursor row outside it shows no cursor rather than marking a cell of another view.
    if (text.is_empty() || cell_at->second < text.y || cell_at->second >= text.bottom()) {
        v.cursor_cell.reset();
    } else {
        const std::size_t x = std::clamp<std::size_t>(cell_at->first, text.x, text.right() - 1u);
        v.cursor_cell = std::pair{u16(x), u16(cell_at->second)};
        if (termkit::Cell* c = buf.cell({u16(x), u16(cell_at->second)})) c->set_style(theme_.cursor_style);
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
