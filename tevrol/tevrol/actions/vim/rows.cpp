/*
 * Inserts text and rows, removes rows and finds where a row's indentation ends. Row and column
 * arguments past the text are clamped when inserting, and a missing row counts as column 0 in the
 * searches.
 */
#include "tevrol/actions/vim/rows.hpp"

#include <algorithm>

#include "tevrol/helper/unicode.hpp"

namespace tevrol::actions::vim {

Position insert_text(Lines& lines, std::size_t row, std::size_t col, std::u32string_view text) {
    if (lines.empty()) lines.push_back({});
    row = std::min(row, lines.size() - 1);
    col = std::min(col, lines.len(row));
    auto nl = text.find(U'\n');
    if (nl == std::u32string_view::npos) {
        lines.edit(row).insert(col, text);
        return {row, col + text.size()};
    }
    Line& first = lines.edit(row);
    // The tail is saved before the cut and goes behind the last inserted piece: "X\nY" at column 2
    // of "abcd" gives "abX" and "Ycd", and returns column 1 of the second row.
    Line rest = first.substr(col);
    first.erase(col);
    first.append(text.substr(0, nl));
    std::vector<Line> made;
    std::size_t start = nl + 1;
    while (true) {
        auto next = text.find(U'\n', start);
        if (next == std::u32string_view::npos) {
            made.emplace_back(text.substr(start));
            break;
        }
        made.emplace_back(text.substr(start, next - start));
        start = next + 1;
    }
    // Computed before the tail is joined on, or the position would land behind the tail instead of
    // the inserted text.
    Position end{row + made.size(), made.back().size()};
    made.back() += rest;
    lines.insert(row + 1, std::move(made));
    return end;
}

void insert_rows(Lines& lines, std::size_t at, std::vector<Line> rows) {
    lines.insert(std::min(at, lines.size()), std::move(rows));
}

std::vector<Line> remove_rows(Lines& lines, std::size_t at, std::size_t count) {
    return lines.remove(at, count);
}

std::size_t first_non_blank(const Lines& lines, std::size_t row) {
    const Line* l = lines.get(row);
    if (!l || l->empty()) return 0;
    std::size_t i = 0;
    while (i < l->size() && helper::is_blank((*l)[i])) ++i;
    // A row of three blanks gives 2 here, a column the cursor can stand on, while
    // first_non_blank_or_end gives 3.
    return std::min(i, l->size() - 1);
}

std::size_t first_non_blank_or_end(const Lines& lines, std::size_t row) {
    const Line* l = lines.get(row);
    if (!l) return 0;
    std::size_t i = 0;
    while (i < l->size() && helper::is_blank((*l)[i])) ++i;
    return i;
}

}  // namespace tevrol::actions::vim
