// A made base table laid out for a width: the head lines (the line of views, a note for views the
// terminal shows as tables, the first errors, the header row and its rule), which columns are shown and
// how wide, and the body lines styled on demand. Two ways to choose the columns: from a first column, as
// many as fit (the base tab, which scrolls sideways), or all of them narrowed together (a base embedded in
// a note).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/base/made.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::base {

struct Frame {
    std::vector<termkit::Line> head;
    std::vector<std::size_t> columns;  // the indices of the shown columns, left to right
    std::vector<std::size_t> widths;   // the width of each shown column
    std::size_t first = 0;             // the first shown column
    std::size_t end = 0;               // one past the last shown column
    std::size_t count = 0;             // the number of columns
    std::size_t width = 0;             // the width it was laid out for

    // The styled body lines [first, end) of the table (end at most the last line); with `selected`, the
    // line of result row `row` reversed.
    std::vector<termkit::Line> lines(const Made& made, bool colours, std::size_t first, std::size_t end,
                                     bool selected, std::size_t row) const;

    // One table line: each cell cut and padded to its column's width in its style, " │ " (dim) between
    // two cells; not cut further.
    static termkit::Line row_line(std::span<const std::size_t> widths,
                                  std::span<const std::pair<std::string, termkit::Style>> cells);
};

// Lays the table out for `width` (4 when below 5). Without `fit_all` the columns start at `first_column`
// (at most the last) and follow while they fit, each at most 30 wide; with it every column is shown and
// the widest are narrowed one column at a time until the line fits or none is wider than 3.
Frame frame(const Made& made, bool colours, std::size_t width, std::size_t first_column, bool fit_all);

// A table inside a reading page: every line fitted to the width.
struct Embedded {
    std::vector<termkit::Line> lines;
    // For each result row: its line (head lines counted) and its note's path.
    std::vector<std::pair<std::size_t, ostrel_core::paths::Path>> rows;
};
Embedded embedded(const Made& made, bool colours, std::size_t width);

}  // namespace ostrel_tui::base
