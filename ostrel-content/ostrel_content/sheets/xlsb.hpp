// Binary workbooks (xlsb): the BIFF12 parts of the package (workbook.bin, sharedStrings.bin, styles.bin and
// one part per worksheet) read record by record into the sparse grid, under the workbook's budget.
#pragma once

#include <cstddef>
#include <optional>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/book.hpp"
#include "ostrel_content/sheets/stream.hpp"

namespace ostrel_content::sheets {

// None when the package holds no binary workbook, or when it lists sheets and none of them can be read. A
// sheet part that is damaged (a bad record header, a cut record, a cell outside the sheet) is left out.
std::optional<Book> open_xlsb(const pack::Pack& pack, std::size_t row_cap, Budget& budget);

}  // namespace ostrel_content::sheets
