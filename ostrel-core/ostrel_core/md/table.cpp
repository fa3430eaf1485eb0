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
    raw.erase(0, lead);
    Cell cell;
    cell.text = std::move(raw);
    cell.escapes = std::move(escapes);
    for (std::size_t& e : cell.escapes) e -= lead;
    cell.start = start + lead;
    return cell;
}

std::vector<Cell> row_cells(std::string_view line) {
    std::vector<Cell> cells;
    std::string_view t = text::trim(line);
    std::size_t i = static_cast<std::size_t>(t.data() - line.data());
    const std::size_t end = i + t.size();
    if (i < end && line[i] == '|') ++i;
    std::size_t cell_start = i;
    std::string cur;
    std::vector<std::size_t> escapes;
    while (i < end) {
        char c = line[i];
        if (c == '\\') {
            if (i + 1 < end && line[i + 1] == '|') {
                escapes.push_back(cur.size());
                cur.push_back('|');
                i += 2;
            } else if (i + 1 < end && line[i + 1] == '\\') {
                cur.append("\\\\");
                i += 2;
            } else {
                cur.push_back('\\');
                ++i;
            }
            continue;
        }
        if (c == '|') {
            cells.push_back(Cell::make(std::move(cur), cell_start, std::move(escapes)));
            cur.clear();
            escapes.clear();
            if (i + 1 == end) return cells;
            ++i;
            cell_start = i;
            continue;
        }
        // The bytes up to the next backslash or pipe go in at once: a vault's tables are read at its
        // opening, row by row.
        std::size_t run = i + 1;
        while (run < end && line[run] != '\\' && line[run] != '|') ++run;
        cur.append(line.data() + i, run - i);
        i = run;
    }
    cells.push_back(Cell::make(std::move(cur), cell_start, std::move(escapes)));
    return cells;
}

std::vector<std::string> table_cells(std::string_view line) {
    std::vector<std::string> out;
    for (Cell& c : row_cells(line)) out.push_back(std::move(c.text));
    return out;
}

}  // namespace ostrel_core::md
