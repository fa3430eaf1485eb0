/*
 * Writes rows of cells as a pipe table. The widest row, counted in spanned columns, sets the
 * width, and the rows are then written one after another into a single string. The size is tested
 * while writing, so huge spans stop soon after the limit is passed.
 */
#include "ostrel_content/docx/table.hpp"

#include <algorithm>

#include "ostrel_content/docx/space.hpp"

namespace ostrel_content::docx {
namespace {

// With a width of 3, a row holding just "a" with span 2 becomes "| a |  |  |": one column of text,
// one from the span, one of padding.
void row_line(const Row& row, std::size_t width, std::size_t max, std::string& out) {
    out += "| ";
    std::size_t column = 0;
    for (const Cell& cell : row) {
        for (std::size_t k = 0; k < cell.span && column < width; ++k, ++column) {
            if (column > 0) out += " | ";
            if (k == 0) out += cell.text;
            if (out.size() > max) return;
        }
    }
    for (; column < width; ++column) {
        if (column > 0) out += " | ";
        if (out.size() > max) return;
    }
    out += " |";
}

}  // namespace

std::optional<std::string> table(const std::vector<Row>& rows, std::size_t max) {
    if (rows.empty()) return std::nullopt;
    std::size_t width = 0;
    bool any = false;
    for (const auto& row : rows) {
        std::size_t columns = 0;
        for (const auto& cell : row) {
            columns += cell.span;
            any = any || !is_blank(cell.text);
        }
        width = std::max(width, columns);
    }
    // Without any visible text there is nothing to show, however many columns the rows span.
    if (!any) return std::nullopt;
    std::string out;
    row_line(rows[0], width, max, out);
    if (out.size() > max) return out;
    out += "\n|";
    for (std::size_t i = 0; i < width && out.size() <= max; ++i) out += " --- |";
    for (std::size_t r = 1; r < rows.size() && out.size() <= max; ++r) {
        out += '\n';
        row_line(rows[r], width, max, out);
    }
    return out;
}

}  // namespace ostrel_content::docx
