/*
 * Scrolls the view so that the cursor stays visible, sideways and by lines without wrapping, or by
 * screen rows with it. Each method starts from the scroll position left by the previous call and
 * changes it only when the cursor falls outside, apart from first pulling stale values back into
 * range when wrapping.
 */
#include "tevrol/state/view.hpp"

#include <algorithm>

#include "tevrol/view/line_wrapper.hpp"

namespace tevrol::state::view {

using tevrol::view::display_width;
using tevrol::view::LineWrapper;

std::size_t ViewState::update_viewport_horizontal(std::size_t width, std::size_t cursor_col,
                                                  const Line* line) {
    if (!line) return first_col = 0;
    if (cursor_col < first_col) return first_col = cursor_col;
    // Starting `last` at the line's size lets a cursor just past the end count as visible when the
    // line leaves a cell free.
    std::size_t sum = 0, last = line->size();
    for (std::size_t c = first_col; c < line->size(); ++c) {
        sum += display_width((*line)[c], tab_width);
        if (sum >= width) {
            last = c;
            break;
        }
    }
    if (cursor_col <= last) return first_col;
    sum = 0;
    // Walks back from the cursor until the width is filled: with width 10 and cursor column 15 on
    // one-cell characters, columns 6 to 15 fit and `first_col` becomes 6. The check for 0 ends the
    // loop before `c` can wrap around.
    for (std::size_t c = cursor_col;; --c) {
        sum += c < line->size() ? display_width((*line)[c], tab_width) : 1;
        if (sum >= width || c == 0) return first_col = c;
    }
}

void ViewState::update_viewport_vertical(std::size_t height, std::size_t cursor_row) {
    // A height of 0 would break the sums below; with height 10, cursor row 25 gives `top_row` 16.
    height = std::max<std::size_t>(height, 1);
    if (cursor_row < top_row)
        top_row = cursor_row;
    else if (cursor_row > top_row + height - 1)
        top_row = cursor_row - height + 1;
}

void ViewState::update_viewport_vertical_wrap(std::size_t width, std::size_t height, Position cursor,
                                              const Lines& lines) {
    const std::size_t h = std::max<std::size_t>(height, 1);
    // A line's screen rows, counted up to `most`: every use below only asks whether it has more.
    auto rows = [&](std::size_t r, std::size_t most) -> std::size_t {
        return r < lines.size()
                   ? LineWrapper::rows_upto(lines, r, width, tab_width, std::max<std::size_t>(most, 1))
                   : 1;
    };
    if (lines.empty()) {
        top_row = 0;
        top_subrow = 0;
    } else if (top_row >= lines.size()) {
        top_row = lines.size() - 1;
        top_subrow = 0;
    }
    // An edit or a new width may leave the top line fewer rows than were scrolled off; `rows`
    // gives at least 1, so the subtraction cannot wrap.
    top_subrow = std::min(top_subrow, rows(top_row, top_subrow + 1) - 1);
    const std::size_t k = cursor.row < lines.size()
                              ? LineWrapper::position(lines, cursor.row, cursor.col, width, tab_width).first
                              : 0;

    if (cursor.row < top_row || (cursor.row == top_row && k < top_subrow)) {
        top_row = cursor.row;
        // If the cursor lies deeper in its line than the view is high, its row becomes the bottom
        // one: k = 7 and h = 5 give 3, showing rows 3 to 7.
        top_subrow = k + 1 > h ? k + 1 - h : 0;
        return;
    }
    // The cursor's screen row counted from the top line's first screen row; counting stops once it is
    // clear that the row lies below the view.
    std::size_t n = k;
    for (std::size_t r = top_row; r < cursor.row && n < h + top_subrow; ++r)
        n += rows(r, h + top_subrow - n + 1);
    if (n < h + top_subrow) return;
    std::size_t l = k + 1, r = cursor.row;
    while (r > top_row) {
        // Lines above are added only while they fit whole, so counting one row beyond the free
        // space is enough to reject one.
        std::size_t above = rows(r - 1, h - std::min(h, l) + 1);
        if (l + above > h) break;
        l += above;
        --r;
    }
    top_row = r;
    top_subrow = l > h ? l - h : 0;
}

}  // namespace tevrol::state::view
