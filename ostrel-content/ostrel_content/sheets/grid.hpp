// The sparse cell model every workbook reader fills: used cells arrive by position in any order; only
// those inside the window (the row cap's rows and the first 500 columns from the first used row and column)
// are kept as texts, the rest only move the used range. Nothing is stored for empty or repeated cells, so a
// sheet's declared or repeated size costs nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel_content/sheets/book.hpp"

namespace ostrel_content::sheets {

// Rows past this (the most a spreadsheet program holds) are neither kept nor counted.
inline constexpr std::uint64_t kMaxRows = 1'048'576;

// The texts one sheet may hold, in bytes: a long shared string or a filled ods repeat would otherwise be
// copied into every cell of the window (one 10 MB string in 2,500,000 cells).
inline constexpr std::size_t kMaxHeld = std::size_t{512} << 20;

class Grid {
  public:
    // `row_cap`: rows kept from the first used row on; 0 keeps all. `max_held`: see `put`.
    explicit Grid(std::size_t row_cap, std::size_t max_held = kMaxHeld)
        : cap_(row_cap), max_held_(max_held) {}

    // Used cells over the rows `row`…`row + rows - 1` and columns `col`…`col + cols - 1` (0-based):
    // the range grows to hold them. Call it before asking `keeps` about them.
    void use(std::uint64_t row, std::uint64_t col, std::uint64_t rows, std::uint64_t cols);
    void use(std::uint64_t row, std::uint64_t col) {
        // Mostly a cell inside the range already used, as every cell of a row after its first.
        if (any_ && row >= row0_ && row <= row1_ && col >= col0_ && col <= col1_) return;
        use(row, col, 1, 1);
    }

    // Whether a used cell's text is kept: readers make texts only for these.
    bool keeps_row(std::uint64_t row) const {
        return row >= row0_ && row < kMaxRows && row < end_ && (cap_ == 0 || row - row0_ < cap_);
    }
    bool keeps_col(std::uint64_t col) const { return col >= col0_ && col - col0_ < kMaxCols; }
    bool keeps(std::uint64_t row, std::uint64_t col) const { return keeps_row(row) && keeps_col(col); }
    // Whether no cell of `row` can be kept, whatever cells of the row are used: the row lies past the rows
    // kept, and using its cells cannot move the window up to it. Such a row's cells only grow the range,
    // and a reader may `use` them all at once.
    bool only_counts(std::uint64_t row) const { return any_ && row >= row0_ && !keeps_row(row); }
    // How many of the columns `col`…`col + cols - 1` the grid keeps.
    std::uint64_t kept_cols(std::uint64_t col, std::uint64_t cols) const;

    // Rows from `row` on are no longer kept, only counted, as rows past the row cap are (a reader that
    // cannot afford more of the sheet cuts it there, never in the middle of a row).
    void end_rows_at(std::uint64_t row) { end_ = std::min(end_, row); }

    // The text of a used cell the grid keeps; a later text for the same cell replaces an earlier one.
    // False once the sheet's texts pass `max_held` bytes: the sheet cannot be read, and nothing more is kept.
    // The cells themselves, empty ones between used cells included, may take as many bytes again: a row
    // that would pass that ends the rows there (a sparse file of a few bytes can name cells at both ends
    // of a million rows, and each row of the table holds every cell up to its last).
    bool put(std::uint64_t row, std::uint64_t col, std::string text);
    // The same as `put` of each of `cells` (`cells[i]` at column `col + i`, all of them kept) in turn, in one
    // step when the row comes after every row the grid holds: for readers that repeat a row.
    bool put_row(std::uint64_t row, std::uint64_t col, std::vector<std::string> cells);

    // The sheet: rows of the window in order, cut, trimmed and counted.
    Sheet finish(std::string name) &&;

  private:
    // The kept cells of one row: `cells[i]` is column `base + i`. Rows arrive in order in almost every
    // file, so a row is written straight into the vector it ends up in.
    struct Line {
        std::uint64_t row;
        std::uint64_t base;
        std::vector<std::string> cells;
    };
    void prune();
    // Counts `more` cells held for `row`; false (and the rows end at `row`) when they pass the limit.
    bool hold(std::uint64_t row, std::size_t more);

    std::size_t cap_;
    std::size_t max_held_;
    std::size_t held_ = 0;   // bytes of the kept texts stored outside their strings
    std::size_t slots_ = 0;  // cells held in `lines_`, empty ones included
    bool any_ = false;
    std::uint64_t row0_ = 0, row1_ = 0, col0_ = 0, col1_ = 0;  // the used range, inclusive
    std::uint64_t end_ = UINT64_MAX;                           // rows from here on are only counted
    std::vector<Line> lines_;
    bool sorted_ = true;         // `lines_` in ascending rows, each row once
    bool shrunk_ = false;        // the window moved up or left since the last prune
    std::size_t pruned_at_ = 0;  // lines after the last prune
};

}  // namespace ostrel_content::sheets
