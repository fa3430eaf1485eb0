// Legacy workbooks (xls): the "Workbook" stream (BIFF8) or "Book" stream (BIFF5) of a compound file, read
// record by record into the sparse grid. Sheets are found by the stream offsets the workbook lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ostrel_content/sheets/book.hpp"

namespace ostrel_content::sheets {

// Whether the bytes start like a compound file; if so no other format is tried.
bool is_compound_file(std::span<const std::uint8_t> bytes);

// None when the bytes are no compound file, hold no workbook stream, are encrypted (FILEPASS), are of a
// BIFF version before 5, or list sheets of which none can be read. A sheet whose records are cut or lie
// past a damaged stream's end is left out.
std::optional<Book> open_xls(std::span<const std::uint8_t> bytes, std::size_t row_cap);

}  // namespace ostrel_content::sheets
