// Screen rows of the vim layer: how the view's rows wrap into screen rows, moving by screen rows (gj,
// gk, the half-page scrolls), the rows under H, M and L, and where scrolling down has to stop.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "tevrol/lines.hpp"

namespace tevrol::state {
class EditorState;
}

namespace tevrol::actions::vim::screen {

// The wrapping of the view: at `width` when wrapping is on and the width known, else never.
struct Wrap {
    std::size_t width = 0;  // 0: no wrapping
    std::size_t tab_width = 2;

    static Wrap of(const state::EditorState& s);
    // The line's number of screen rows (1 for an empty line).
    std::size_t rows(const Line& line) const;
    // min(rows(line), most), counting no further.
    std::size_t rows_upto(const Line& line, std::size_t most) const;
    // (screen row within the line, screen column) of a column.
    std::pair<std::size_t, std::size_t> position(const Line& line, std::size_t col) const;
    // The column shown at a screen row and screen column; `allow_end` lets it be one past the last
    // character on the line's last screen row.
    std::size_t col_at(const Line& line, std::size_t screen_row, std::size_t screen_col,
                       bool allow_end) const;
};

// The view's height in screen rows, at least 1.
std::size_t height(const state::EditorState& s);

// n screen rows down or up from (row, col), landing at `screen_col`; none when it stays on the same
// screen row.
std::optional<Position> vertical(const state::EditorState& s, std::size_t row, std::size_t col,
                                 std::size_t screen_col, std::size_t n, bool down);

enum class Which { Top, Middle, Bottom };
// The row that H (count-th from the top), M or L (count-th fully shown from the bottom) lead to.
std::optional<std::size_t> screen_line(const state::EditorState& s, Which which, std::size_t count);

// The first row from which the rest of the text, each row shown whole, reaches the view's bottom.
std::size_t end_top(const state::EditorState& s);

}  // namespace tevrol::actions::vim::screen
