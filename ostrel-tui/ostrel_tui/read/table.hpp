// Tables on reading pages: how columns are narrowed to the room a page has. The builder lays tables out
// (`Builder::table_of`, `Builder::file_table`, table.cpp) with these widths.
#pragma once

#include <cstddef>
#include <vector>

namespace ostrel_tui::read {

// Cells of a file table keep this many characters of their first line at most.
inline constexpr std::size_t kCellChars = 200;
// A file table shows no more columns than the page has room for at this many columns each.
inline constexpr std::size_t kColumnRoom = 9;

// The natural widths of columns narrowed until they fit `room`: one column at a time, the widest (the
// rightmost of the widest on a tie) loses one, until they fit or the widest is narrower than 4. The
// result can stay wider than the room.
std::vector<std::size_t> column_widths(std::vector<std::size_t> natural, std::size_t room);

}  // namespace ostrel_tui::read
