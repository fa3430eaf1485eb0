#include "ostrel_content/sheets/book.hpp"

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

void put_row(const std::vector<std::string>& row, std::size_t width, std::string& out) {
    out += "| ";
    for (std::size_t i = 0; i < width; ++i) {
        if (i > 0) out += " | ";
        if (i < row.size()) put_cell(row[i], out);
    }
    out += " |\n";
}

}  // namespace

std::string Book::markdown(std::size_t row_cap) const {
    std::string out;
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
        for (std::size_t r = 1; r <= given; ++r) put_row(t.rows[r], t.width, out);
        const std::uint64_t left = sheet.more_rows + (data - given);
        if (left != 0) out += "\n[" + std::to_string(left) + " more rows are not given.]\n";
        if (sheet.more_cols != 0)
            out += "\n[" + std::to_string(sheet.more_cols) + " more columns are not given.]\n";
    }
    return out;
}

}  // namespace ostrel_content::sheets
