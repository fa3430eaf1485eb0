// The promises every opened workbook keeps, checked by the workbook fuzz entry points: rows within the
// cap, at most 500 cells a row, no trailing empty cells, the width the longest row; then its Markdown.
#pragma once

#include <cstddef>

#include "../support.hpp"
#include "ostrel_content/sheets/sheets.hpp"

namespace fuzz_support {

inline void check_book(const ostrel_content::sheets::Book& book, std::size_t cap) {
    for (const auto& sheet : book.sheets) {
        const auto& t = sheet.table;
        require(cap == 0 || t.rows.size() <= cap, "rows within the cap");
        require(cap != 0 || sheet.more_rows == 0, "no rows left out without a cap");
        std::size_t longest = 0;
        for (const auto& row : t.rows) {
            require(row.size() <= ostrel_content::sheets::kMaxCols, "rows of at most 500 cells");
            require(row.empty() || !row.back().empty(), "trailing empty cells removed");
            longest = row.size() > longest ? row.size() : longest;
        }
        require(longest == t.width, "width is the longest row");
        require(t.delimiter == ',', "comma delimiter");
    }
    (void)book.markdown(cap);
}

}  // namespace fuzz_support
