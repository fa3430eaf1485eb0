/*
 * Works out movement and scrolling in screen rows, where a wrapped line takes several. Wrap
 * measures lines with the view's width and tab width, and down_by and up_by step a Spot, a text
 * row plus a screen row within it, through the text. The cursor and window functions build on
 * these steps. ScrollView::execute computes a new top and, where needed, a new cursor, then stores
 * the top in the view and calls follow_cursor.
 */
#include "tevrol/actions/vim/screen.hpp"

#include <algorithm>
#include <limits>

#include "tevrol/actions/motion.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/rows.hpp"
#include "tevrol/state/state.hpp"
#include "tevrol/view/line_wrapper.hpp"

namespace tevrol::actions::vim::screen {

using state::EditorMode;
using state::EditorState;
using view::LineWrapper;

namespace {

// Wide enough that no line ever wraps.
constexpr std::size_t unwrapped = std::numeric_limits<std::size_t>::max() / 4;

}  // namespace

Wrap Wrap::of(const EditorState& s) {
    // Width 0 stands for no wrapping. A view of zero width ends up there too, so LineWrapper is
    // not handed a width of 0.
    return Wrap{s.view.wrap ? std::size_t{s.view.area.width} : 0, s.view.tab_width};
}

// Callers subtract one from the result to get the last screen row, so it must be at least 1.
std::size_t Wrap::rows(const Line& line) const {
    if (width == 0) return 1;
    return LineWrapper::break_points(line, width, tab_width).size();
}

// Stops counting at `most`, which is enough to tell whether a step stays within the line; up_by
// needs the full count from rows.
std::size_t Wrap::rows_upto(const Line& line, std::size_t most) const {
    if (width == 0) return 1;
    return LineWrapper::rows_upto(line, width, tab_width, most);
}

std::pair<std::size_t, std::size_t> Wrap::position(const Line& line, std::size_t col) const {
    return LineWrapper::position(line, col, width ? width : unwrapped, tab_width);
}

std::size_t Wrap::col_at(const Line& line, std::size_t screen_row, std::size_t screen_col,
                         bool allow_end) const {
    return LineWrapper::col_at(line, screen_row, screen_col, width ? width : unwrapped, tab_width, allow_end);
}

// At least 1, so that height - 1 cannot wrap around.
std::size_t height(const EditorState& s) {
    return std::max<std::size_t>(s.view.area.height, 1);
}

namespace {

// A screen row: a row of the text and a screen row within it.
struct Spot {
    std::size_t row = 0, sub = 0;
    friend bool operator==(const Spot&, const Spot&) = default;
};

// Moves n screen rows down; false when the text ended first (the spot then stands on the last screen
// row of the last row).
bool down_by(const Lines& lines, const Wrap& w, Spot& p, std::size_t n) {
    // Only the screen rows within reach are counted: a long line is not wrapped to its end for a step.
    std::size_t rows = w.rows_upto(lines[p.row], p.sub + n + 1);
    for (; n > 0; --n) {
        // For lines of 3 and 2 screen rows, three steps down from (0, 1) pass (0, 2) and (1, 0)
        // and end on (1, 1).
        if (p.sub + 1 < rows) {
            ++p.sub;
        } else if (p.row + 1 < lines.size()) {
            ++p.row;
            p.sub = 0;
            rows = w.rows_upto(lines[p.row], n + 1);
        } else {
            return false;
        }
    }
    return true;
}

// Moves n screen rows up; false when row 0 came first (the spot then stands on (0, 0)).
bool up_by(const Lines& lines, const Wrap& w, Spot& p, std::size_t n) {
    for (; n > 0; --n) {
        if (p.sub > 0) {
            --p.sub;
        } else if (p.row > 0) {
            --p.row;
            // Going up enters a line at its bottom, so all of its screen rows must be counted.
            p.sub = w.rows(lines[p.row]) - 1;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<Position> vertical(const EditorState& s, std::size_t row, std::size_t col,
                                 std::size_t screen_col, std::size_t n, bool down) {
    if (s.lines.empty()) return std::nullopt;
    const Wrap w = Wrap::of(s);
    row = std::min(row, s.lines.size() - 1);
    const Spot start{row, w.position(s.lines[row], col).first};
    Spot p = start;
    if (down)
        down_by(s.lines, w, p, n);
    else
        up_by(s.lines, w, p, n);
    if (p == start) return std::nullopt;
    return Position{p.row, w.col_at(s.lines[p.row], p.sub, screen_col, s.mode == EditorMode::Insert)};
}

// Lists the text rows in the window with the screen row each starts on, then picks from that list.
// The count must be at least 1 for Top and Bottom, since it is used to index the list; Middle does
// not use it.
std::optional<std::size_t> screen_line(const EditorState& s, Which which, std::size_t count) {
    if (s.lines.empty()) return std::nullopt;
    const Wrap w = Wrap::of(s);
    const std::size_t h = height(s);
    struct Listed {
        std::size_t row, start, rows;
        bool whole;
    };
    const std::size_t top = std::min(s.view.top_row, s.lines.size() - 1);
    const std::size_t top_rows = w.rows(s.lines[top]);
    const std::size_t off = std::min(s.view.top_subrow, top_rows - 1);
    // The top row may be partly scrolled off: with 4 screen rows and an offset of 1 it fills 3,
    // the next row starts at 3, and it does not count as whole.
    std::vector<Listed> listed{{top, 0, top_rows - off, off == 0 && top_rows <= h}};
    std::size_t used = top_rows - off;
    for (std::size_t r = top + 1; r < s.lines.size() && used < h; ++r) {
        const std::size_t n = w.rows(s.lines[r]);
        listed.push_back({r, used, n, used + n <= h});
        used += n;
    }
    switch (which) {
        case Which::Top:
            return listed[std::min(count, listed.size()) - 1].row;
        case Which::Bottom: {
            std::vector<std::size_t> whole;
            for (const auto& l : listed)
                if (l.whole) whole.push_back(l.row);
            // Bottom counts upward over rows that fit entirely; only if none does are the partly
            // shown rows used.
            if (whole.empty()) return listed[listed.size() - std::min(count, listed.size())].row;
            return whole[whole.size() - std::min(count, whole.size())];
        }
        case Which::Middle: {
            std::size_t in_use = std::min(top_rows, h);
            for (std::size_t i = 1; i < listed.size(); ++i)
                in_use = std::max(in_use, std::min(listed[i].start + listed[i].rows, h));
            // The middle is taken over the screen rows in use, not the window: five unwrapped rows
            // in a window of 20 give mid 2, the third row.
            const std::size_t mid = in_use ? (in_use - 1) / 2 : 0;
            std::size_t row = listed[0].row;
            for (const auto& l : listed)
                if (l.start <= mid) row = l.row;
            return row;
        }
    }
    return std::nullopt;
}

// The first row at which the window, starting on a row's first screen row, reaches the end of the
// text: with 100 unwrapped rows and a height of 20 it is 80. If the last row alone is taller than
// the window, the result is one past the last row, so compare with it rather than index by it.
std::size_t end_top(const EditorState& s) {
    if (s.lines.empty()) return 0;
    const Wrap w = Wrap::of(s);
    const std::size_t last = s.lines.size() - 1;
    Spot p{last, w.rows(s.lines[last]) - 1};
    if (!up_by(s.lines, w, p, height(s) - 1)) return 0;
    return p.sub == 0 ? p.row : p.row + 1;
}

void ScrollView::execute(EditorState& s) {
    if (s.lines.empty()) return;
    const Wrap w = Wrap::of(s);
    const std::size_t h = height(s);
    const std::size_t last = s.lines.size() - 1;
    const std::size_t T = std::min(s.view.top_row, last);
    const std::size_t D = std::min(s.view.top_subrow, w.rows(s.lines[T]) - 1);
    const std::size_t r = std::min(s.cursor.row, last);
    const std::size_t k =
        std::min(s.cursor.col, s.mode == EditorMode::Insert ? s.lines.len(r) : s.lines.last_col(r));
    const auto [srow, scol] = w.position(s.lines[r], k);
    Spot top{T, D};

    switch (scroll) {
        case ScrollKind::HalfPageDown:
        case ScrollKind::HalfPageUp: {
            const std::size_t n = h > 3 ? h / 2 : 1;
            const bool down = scroll == ScrollKind::HalfPageDown;
            if (down) {
                if (T != last) down_by(s.lines, w, top, n);
                const std::size_t e = end_top(s);
                // Stops at end_top without moving back a view already beyond it: with end_top 80
                // and half a page of 10, a top of 75 goes to 80, while a top of 90 stays.
                if (top.row > e || (top.row == e && top.sub != 0)) top = {std::max(T, e), T < e ? 0 : D};
            } else {
                up_by(s.lines, w, top, n);
            }
            // The cursor moves by the same number of screen rows and keeps its screen column; at
            // the text's edge it stays put.
            if (auto p = vertical(s, r, k, scol, n, down)) s.cursor = *p;
            break;
        }
        case ScrollKind::PageDown: {
            // Two screen rows of the old page stay visible, unless the window is too low for that.
            const std::size_t m = h < 4 ? 1 : h - 2;
            if (T != last || w.rows(s.lines[T]) - 1 - D >= m) down_by(s.lines, w, top, m);
            if (top.row == last) top.sub = 0;
            // Only a cursor left above the new top is moved, onto the window's first screen row.
            if (r < top.row) {
                s.cursor = {top.row, top.sub == 0 ? first_non_blank(s.lines, top.row)
                                                  : w.col_at(s.lines[top.row], top.sub, 0, false)};
            } else if (r == top.row && srow < top.sub) {
                s.cursor = {top.row, w.col_at(s.lines[top.row], top.sub, 0, false)};
            }
            break;
        }
        case ScrollKind::PageUp: {
            if (s.view.top_row == 0 && s.view.top_subrow == 0) return;
            std::size_t m = h < 4 ? 1 : h - 2;
            std::size_t row = T, d = D;
            // Goes up by whole rows until m is used up, then starts at that row's top, so it may
            // go further than m: with m = 2, a line of 4 screen rows above is shown from its
            // start.
            while (m > d && row > 0) {
                m -= d + 1;
                --row;
                d = w.rows(s.lines[row]) - 1;
                if (m == 0) break;
            }
            top = {row, 0};
            Spot bottom = top;
            // If the text ends before the window does, the cursor cannot be below it and stays.
            if (down_by(s.lines, w, bottom, h - 1) &&
                (r > bottom.row || (r == bottom.row && srow > bottom.sub)))
                s.cursor = {bottom.row, w.col_at(s.lines[bottom.row], bottom.sub, 0, false)};
            break;
        }
        case ScrollKind::CursorToTop:
        case ScrollKind::CursorToMiddle:
        case ScrollKind::CursorToBottom: {
            // The screen row of the window on which the cursor should end up.
            const std::size_t g = scroll == ScrollKind::CursorToTop      ? 0
                                  : scroll == ScrollKind::CursorToMiddle ? (h - 1) / 2
                                                                         : h - 1;
            if (srow >= g) {
                // The cursor's own line reaches up that far, so it is shown from its start unless
                // that would push the cursor out: on screen row 25 with a height of 20 the top
                // becomes 6 and the cursor stands on the last screen row.
                top = {r, srow + 1 >= h ? srow + 1 - h : 0};
            } else {
                Spot p{r, srow};
                if (!up_by(s.lines, w, p, g))
                    top = {0, 0};
                else
                    top = {p.sub == 0 ? p.row : p.row + 1, 0};
            }
            break;
        }
    }
    // Stored before follow_cursor runs, because that call receives nothing but the state.
    s.view.top_row = top.row;
    s.view.top_subrow = top.sub;
    actions::motion::follow_cursor(s);
}

}  // namespace tevrol::actions::vim::screen
