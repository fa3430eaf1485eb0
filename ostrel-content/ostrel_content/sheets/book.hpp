// An opened workbook: its readable sheets in workbook order, each a table of finished cell texts with the
// counts of what was left out, and the Markdown the agent and scripts read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel_content/csv/table.hpp"

namespace ostrel_content::sheets {

// No row holds more cells than this, whatever the sheet's width.
inline constexpr std::size_t kMaxCols = 500;

// One sheet: rows from its first used row and column, ragged (trailing empty texts removed), at most the
// row cap of them and at most `kMaxCols` cells each; the delimiter is the comma.
struct Sheet {
    std::string name;
    csv::Table table;
    std::uint64_t more_rows = 0;  // used rows left out by the row cap
    std::uint64_t more_cols = 0;  // used columns beyond the first `kMaxCols`

    friend bool operator==(const Sheet&, const Sheet&) = default;
};

// The Markdown of a book is cut where it passes its budget: at least `kMarkdownFloor` bytes, and
// `kMarkdownPerText` bytes for every byte its cell texts could take. Filling rows up to the sheet's width
// costs three bytes an empty cell, so a sparse sheet of a few cells, a million rows apart and 500 columns
// wide, would otherwise write 1.5 GB; the rows past the budget are counted as rows not given.
inline constexpr std::size_t kMarkdownFloor = std::size_t{16} << 20;
inline constexpr std::size_t kMarkdownPerText = 8;

struct Book {
    std::vector<Sheet> sheets;

    // Each sheet as "## name", then a pipe table whose first row is the header and at most `row_cap` rows
    // after it (0: all), then notices of the rows and columns not given. "(empty)" for a sheet without cells.
    // Once the text passes `markdown_budget`, each sheet gives its header and counts its other rows as not
    // given.
    std::string markdown(std::size_t row_cap) const;

    friend bool operator==(const Book&, const Book&) = default;
};

// The bytes after which `Book::markdown` gives no more data rows.
std::size_t markdown_budget(const Book& book);

}  // namespace ostrel_content::sheets
