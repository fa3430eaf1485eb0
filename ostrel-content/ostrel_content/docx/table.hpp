// Markdown tables from rows of cells, as the Word and PowerPoint converters write their outermost tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_content::docx {

// One cell of a table row: its text and the grid columns it covers (merged cells), of which all but the
// first are written empty. The span is kept here rather than as empty cells, so that a cell of a few bytes
// spanning many columns costs the memory of one.
struct Cell {
    std::string text;
    std::size_t span = 1;

    Cell(std::string t = {}, std::size_t s = 1) : text(std::move(t)), span(s) {}  // NOLINT: rows of texts
    bool operator==(const Cell&) const = default;
};
using Row = std::vector<Cell>;

// A pipe table: the first row is the header, each cell followed by its span's empty cells, short rows padded
// with empty cells up to the widest, no final line feed. None when there are no rows or no cell holds
// anything but white space. Cell texts are written as given. Writing stops once the text is longer than
// `max` bytes: a longer result is a table cut short, which the caller does not give.
std::optional<std::string> table(const std::vector<Row>& rows, std::size_t max = std::string::npos);

}  // namespace ostrel_content::docx
