/*
 * Turns a selection into an ordered inclusive range, which cutting and copying both pass to
 * `Lines`.
 */
#include "tevrol/state/selection.hpp"

#include <algorithm>

namespace tevrol::state::selection {

std::pair<Position, Position> Selection::range(const Lines& lines) const {
    if (line_mode) {
        std::size_t a = std::min(start.row, end.row), b = std::max(start.row, end.row);
        // From row 4 up to row 2 gives {2, 0} to row 4's last column, which `extract` removes as
        // whole rows.
        return {{a, 0}, {b, lines.last_col(b)}};
    }
    // Rows compare before columns: {1, 9} precedes {2, 0}.
    return {std::min(start, end), std::max(start, end)};
}

std::vector<Line> Selection::extract_from(Lines& lines) const {
    auto [a, b] = range(lines);
    auto out = lines.extract(a, b);
    if (line_mode) out.insert(out.begin(), Line{});
    return out;
}

std::vector<Line> Selection::copy_from(const Lines& lines) const {
    auto [a, b] = range(lines);
    auto out = lines.copy(a, b);
    if (line_mode) out.insert(out.begin(), Line{});
    return out;
}

}  // namespace tevrol::state::selection
