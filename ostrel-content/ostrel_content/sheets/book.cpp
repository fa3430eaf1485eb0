#include "ostrel_content/sheets/book.hpp"

#include <algorithm>
#include <string_view>

namespace ostrel_content::sheets {
namespace {

// Backslashes doubled, bars escaped, then CR LF and every remaining CR or LF one blank.
void put_cell(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '|') {
            out += "\\|";
        } else if (c == '\r') {
            out += ' ';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
}

// A row filled up to `width` cells; the empty cells after its last are written at once.
void put_row(const std::vector<std::string>& row, std::size_t width, std::string& out) {
    static constexpr std::string_view kGap = " | ";
    static const std::string kGaps = [] {
        std::string gaps;
        for (std::size_t i = 0; i < kMaxCols; ++i) gaps += kGap;
        return gaps;
    }();
    out += "| ";
    const std::size_t given = std::min(row.size(), width);
    for (std::size_t i = 0; i < given; ++i) {
        if (i > 0) out += kGap;
        put_cell(row[i], out);
    }
    // The separators before the cells not given; the first cell of an empty row has none.
    std::size_t gaps = width - given - (given == 0 ? 1 : 0);
    while (gaps > 0) {
        const std::size_t n = std::min(gaps, kMaxCols);
        out.append(kGaps, 0, n * kGap.size());
        gaps -= n;
    }
    out += " |\n";
}

// The bytes a cell's text adds to a table line beyond the empty cell: the text, escaped at most twice over.
std::size_t text_cost(const std::vector<std::string>& row) {
    std::size_t n = 0;
    for (const std::string& text : row) n += text.empty() ? 0 : 2 * text.size() + 3;
    return n;
}

}  // namespace

std::size_t markdown_budget(const Book& book) {
    std::size_t texts = 0;
    for (const Sheet& sheet : book.sheets) {
        for (const auto& row : sheet.table.rows) texts += text_cost(row);
    }
    return kMarkdownFloor + kMarkdownPerText * texts;
}

std::string Book::markdown(std::size_t row_cap) const {
    std::string out;
    const std::size_t budget = markdown_budget(*this);
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        if (s > 0) out += '\n';
        out += "## ";
        out += sheet.name;
        out += "\n\n";
        const csv::Table& t = sheet.table;
        if (t.width == 0) {
            out += "(empty)\n";
            continue;
        }
        put_row(t.rows[0], t.width, out);
        out += '|';
        for (std::size_t i = 0; i < t.width; ++i) out += " --- |";
        out += '\n';
        const std::size_t data = t.rows.size() - 1;
        const std::size_t given = row_cap == 0 || data < row_cap ? data : row_cap;
        std::size_t r = 1;
        for (; r <= given && out.size() < budget; ++r) put_row(t.rows[r], t.width, out);
        const std::uint64_t left = sheet.more_rows + (data - (r - 1));
        if (left != 0) out += "\n[" + std::to_string(left) + " more rows are not given.]\n";
        if (sheet.more_cols != 0)
            out += "\n[" + std::to_string(sheet.more_cols) + " more columns are not given.]\n";
    }
    return out;
}

}  // namespace ostrel_content::sheets
