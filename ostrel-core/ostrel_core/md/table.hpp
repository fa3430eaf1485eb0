// The cells of a Markdown table row, with escaped pipes ("\|") read as plain pipes and their positions
// kept, so that callers can map positions in a cell back to the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel_core::md {

// One cell of a table row.
struct Cell {
    // Trimmed of Unicode white space, each escaped pipe replaced by a plain pipe.
    std::string text;
    // Ascending byte positions in `text` of the pipes that were escaped (one backslash dropped before each).
    std::vector<std::size_t> escapes;
    // Byte offset in the row's line of the first byte of `text`.
    std::size_t start = 0;

    // A trimmed cell from the raw cell text, its offset in the line and its escape positions.
    static Cell make(std::string raw, std::size_t start, std::vector<std::size_t> escapes);

    friend bool operator==(const Cell&, const Cell&) = default;
};

// The byte ranges [first, second) of a table row's cells in its line, untrimmed, cut as `row_cells`
// cuts them (at pipes that no backslash escapes).
std::vector<std::pair<std::size_t, std::size_t>> row_cell_ranges(std::string_view line);
// The same ranges in `out` (cleared first), whose room a caller cutting many rows keeps from one to the next.
void row_cell_ranges_into(std::string_view line, std::vector<std::pair<std::size_t, std::size_t>>& out);
// The cell of `line` in the range [from, to) (one of `row_cell_ranges`), as `row_cells` gives it.
Cell cell_in(std::string_view line, std::size_t from, std::size_t to);
// The same into `cell`, whose room a caller that reads many cells keeps for the next.
void cell_into(std::string_view line, std::size_t from, std::size_t to, Cell& cell);
// The cells of a line read as a table row, in order.
std::vector<Cell> row_cells(std::string_view line);
// The texts of `row_cells`, in order.
std::vector<std::string> table_cells(std::string_view line);

}  // namespace ostrel_core::md
