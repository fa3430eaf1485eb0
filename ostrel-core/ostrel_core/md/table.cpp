/*
 * Reads a table row in two passes: the first finds where each cell lies in the line, the second
 * builds a cell's text from its range. Both passes walk backslashes the same way and must keep
 * doing so, or a pipe left inside a range would not be read as an escaped one. Inside a trimmed
 * cell only the backslash before a pipe is dropped, and each drop is recorded, so positions stay
 * traceable.
 */
#include "ostrel_core/md/table.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {

Cell Cell::make(std::string raw, std::size_t start, std::vector<std::size_t> escapes) {
    std::string_view view = raw;
    std::string_view from_start = text::trim_start(view);
    std::size_t lead = view.size() - from_start.size();
    const std::size_t kept = text::trim_end(from_start).size();
    // Trimmed in place: the cell keeps the bytes it was given rather than a copy of them.
    raw.erase(lead + kept);
    // The front goes last, because `lead + kept` above counts from the untrimmed start.
    raw.erase(0, lead);
    Cell cell;
    cell.text = std::move(raw);
    cell.escapes = std::move(escapes);
    // An escape marks a pipe, which is not white space, so none lies inside `lead` and the
    // subtraction cannot wrap. With the raw text "  a|b " and the escape 3, `lead` is 2, the text
    // "a|b" and the escape 1.
    for (std::size_t& e : cell.escapes) e -= lead;
    cell.start = start + lead;
    return cell;
}

std::vector<std::pair<std::size_t, std::size_t>> row_cell_ranges(std::string_view line) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    row_cell_ranges_into(line, ranges);
    return ranges;
}

void row_cell_ranges_into(std::string_view line, std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    ranges.clear();
    std::string_view t = text::trim(line);
    std::size_t i = static_cast<std::size_t>(t.data() - line.data());
    const std::size_t end = i + t.size();
    // The outer pipes make no cells of their own: "| a | b |" gives [1, 4) and [5, 8). A blank
    // line gives one empty range.
    if (i < end && line[i] == '|') ++i;
    std::size_t cell_start = i;
    while (i < end) {
        const char c = line[i];
        if (c == '\\') {
            // An escaped pipe or backslash stays inside the cell.
            i += (i + 1 < end && (line[i + 1] == '|' || line[i + 1] == '\\')) ? 2 : 1;
            continue;
        }
        if (c == '|') {
            ranges.emplace_back(cell_start, i);
            if (i + 1 == end) return;
            ++i;
            cell_start = i;
            continue;
        }
        ++i;
    }
    ranges.emplace_back(cell_start, end);
}

// The range `a\|b` at offset 0 gives the text "a|b" with the escape 1. A text position maps back
// to the line as `start` plus itself plus the number of escapes at or before it: "b" is at 2 in
// the text and at 0 + 2 + 1 = 3 in the line.
void cell_into(std::string_view line, std::size_t from, std::size_t to, Cell& cell) {
    std::string& cur = cell.text;
    std::vector<std::size_t>& escapes = cell.escapes;
    cur.clear();
    escapes.clear();
    std::size_t i = from;
    while (i < to) {
        char c = line[i];
        if (c == '\\') {
            if (i + 1 < to && line[i + 1] == '|') {
                escapes.push_back(cur.size());
                cur.push_back('|');
                i += 2;
            } else if (i + 1 < to && line[i + 1] == '\\') {
                cur.append("\\\\");
                i += 2;
            } else {
                cur.push_back('\\');
                ++i;
            }
            continue;
        }
        // The bytes up to the next backslash go in at once: a vault's tables are read at its opening,
        // row by row.
        std::size_t run = i + 1;
        while (run < to && line[run] != '\\') ++run;
        cur.append(line.data() + i, run - i);
        i = run;
    }
    // Trimmed in place, as `Cell::make` trims.
    const std::string_view view = cur;
    const std::string_view from_start = text::trim_start(view);
    const std::size_t lead = view.size() - from_start.size();
    const std::size_t kept = text::trim_end(from_start).size();
    cur.erase(lead + kept);
    cur.erase(0, lead);
    for (std::size_t& e : escapes) e -= lead;
    // Leading white space holds no backslash, so nothing was dropped before the first kept byte
    // and `lead` is also a distance in the line.
    cell.start = from + lead;
}

Cell cell_in(std::string_view line, std::size_t from, std::size_t to) {
    Cell cell;
    cell_into(line, from, to, cell);
    return cell;
}

std::vector<Cell> row_cells(std::string_view line) {
    std::vector<Cell> cells;
    for (const auto& [from, to] : row_cell_ranges(line)) cells.push_back(cell_in(line, from, to));
    return cells;
}

std::vector<std::string> table_cells(std::string_view line) {
    std::vector<std::string> out;
    for (Cell& c : row_cells(line)) out.push_back(std::move(c.text));
    return out;
}

}  // namespace ostrel_core::md
