// OpenDocument spreadsheets (ods): the tables of content.xml in order, streamed through the sparse grid.
// Repeated rows and cells are counted arithmetically: an empty repeat costs nothing, a filled one becomes
// texts only inside the window and within `kMaxCopies`. Dates and durations keep their ISO texts.
#pragma once

#include <cstddef>
#include <optional>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/book.hpp"
#include "ostrel_content/sheets/stream.hpp"

namespace ostrel_content::sheets {

// A cell's "text:s" stands for at most this many blanks.
inline constexpr std::uint64_t kMaxBlanks = 1024;

// Cells a table may make by repeating written ones (a filled row repeated a million times is a few bytes of
// XML): past this the table's rows end before the row that would pass it, and the rest are only counted,
// as rows past the row cap are.
inline constexpr std::uint64_t kMaxCopies = std::uint64_t{1} << 18;

// None when the package has no content.xml holding a spreadsheet, or when its tables start and none of
// them can be read. A table holding text that is not UTF-8, or more than `kMaxHeld` bytes of it, is left out.
// Damage in the content (not well-formed, over the budget) loses the table it is in and every later one.
std::optional<Book> open_ods(const pack::Pack& pack, std::size_t row_cap, Budget& budget);

}  // namespace ostrel_content::sheets
