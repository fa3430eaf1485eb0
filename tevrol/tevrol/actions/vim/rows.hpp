// Row functions shared by the inserts, copy and paste and the operators.
#pragma once

#include <string_view>
#include <vector>

#include "tevrol/lines.hpp"

namespace tevrol::actions::vim {

// Inserts `text` at (row, col), line feeds starting new rows; adds one empty row to a text without
// rows first, and clamps row and column. Returns the position just after the inserted text.
Position insert_text(Lines& lines, std::size_t row, std::size_t col, std::u32string_view text);
// Inserts rows before row `at` (at the end when `at` is past the last row).
void insert_rows(Lines& lines, std::size_t at, std::vector<Line> rows);
// Removes up to `count` rows from `at` on and returns them.
std::vector<Line> remove_rows(Lines& lines, std::size_t at, std::size_t count);
// The column of the first character that is not a blank, clamped to the row's last column; 0 for an
// empty or missing row.
std::size_t first_non_blank(const Lines& lines, std::size_t row);
// The column of the first character that is not a blank, or the row's length when it has none.
std::size_t first_non_blank_or_end(const Lines& lines, std::size_t row);

}  // namespace tevrol::actions::vim
