// Workbooks (xls, xlsx, xlsm, xlsb, ods) opened from their bytes into a `Book` of finished cell texts.
// The format is found from the bytes, never from the name; the row cap is applied while reading, so rows
// past it are counted, never turned into texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ostrel_content/sheets/book.hpp"

namespace ostrel_content::sheets {

// Takes the bytes over and tries them as xls, xlsx/xlsm, xlsb and ods in that order; `row_cap` 0 keeps
// every row. None when they open as none of them, and when a workbook lists sheets of which none can be
// read (damaged, encrypted, over the reading budget): the caller says the workbook could not be read. A
// sheet that cannot be read is left out.
std::optional<Book> open(std::vector<std::uint8_t> bytes, std::size_t row_cap);

}  // namespace ostrel_content::sheets
