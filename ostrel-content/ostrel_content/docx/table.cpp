#include "ostrel_content/docx/table.hpp"

#include <algorithm>

#include "ostrel_content/docx/space.hpp"

namespace ostrel_content::docx {
namespace {

void row_line(const std::vector<std::string>& row, std::size_t width, std::string& out) {
    out += "| ";
    for (std::size_t i = 0; i < width; ++i) {
        if (i > 0) out += " | ";
        if (i < row.size()) out += row[i];
    }
    out += " |";
}

}  // namespace

std::optional<std::string> table(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return std::nullopt;
    std::size_t width = 0;
    bool any = false;
    for (const auto& row : rows) {
        width = std::max(width, row.size());
        for (const auto& cell : row) any = any || !is_blank(cell);
    }
    if (!any) return std::nullopt;
    std::string out;
    row_line(rows[0], width, out);
    out += "\n|";
    for (std::size_t i = 0; i < width; ++i) out += " --- |";
    for (std::size_t r = 1; r < rows.size(); ++r) {
        out += '\n';
        row_line(rows[r], width, out);
    }
    return out;
}

}  // namespace ostrel_content::docx
