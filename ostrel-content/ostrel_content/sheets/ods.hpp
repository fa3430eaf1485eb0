// OpenDocument spreadsheets (ods): the tables of content.xml in order, streamed through the sparse grid.
// Repeated rows and cells are counted arithmetically: an empty repeat costs nothing, a filled one becomes
// texts only inside the window. Dates and durations keep their ISO texts.
#pragma once

#include <cstddef>
#include <optional>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/book.hpp"
#include "ostrel_content/sheets/stream.hpp"

namespace ostrel_content::sheets {

// A cell's "text:s" stands for at most this many blanks.
inline constexpr std::uint64_t kMaxBlanks = 1024;

// None when the package has no content.xml holding a spreadsheet, or when its tables start and none of
// them can be read. A table holding text that is not UTF-8, or more than `kMaxHeld` bytes of it, is left out.
// Damage in the content (not well-formed, over the budget) loses the table it is in and every later one.
std::optional<Book> open_ods(const pack::Pack& pack, std::size_t row_cap, Budget& budget);

}  // namespace ostrel_content::sheets
