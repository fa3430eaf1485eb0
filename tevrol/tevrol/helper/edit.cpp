/*
 * Applies typed characters and line breaks to the rows and moves the cursor along; a line feed is
 * handed to the line break.
 */
#include "tevrol/helper/edit.hpp"

#include <algorithm>

namespace tevrol::helper {

void insert_char(Lines& lines, Position& cursor, char32_t c, bool stay) {
    if (cursor.row == lines.size()) lines.push_back({});
    if (c == U'\n') {
        line_break(lines, cursor);
        return;
    }
    if (cursor.row >= lines.size()) return;
    const std::size_t n = lines.len(cursor.row);
    if (cursor.col > n) cursor.col = n == 0 ? 0 : n - 1;
    lines.edit(cursor.row, cursor.col, n - cursor.col).insert(cursor.col, 1, c);
    if (!stay) ++cursor.col;
}

void line_break(Lines& lines, Position& cursor) {
    const std::size_t r = cursor.row, c = cursor.col;
    // Inside the text the row is split; at or past its end an empty row goes below, and at column
    // 0 an empty row goes above.
    if (c > 0 && c < lines.len(r)) {
        lines.split({r, c});
    } else if (c > 0) {
        lines.insert(std::min(r + 1, lines.size()), Line{});
    } else {
        lines.insert(std::min(r, lines.size()), Line{});
    }
    cursor = {r + 1, 0};
}

}  // namespace tevrol::helper
