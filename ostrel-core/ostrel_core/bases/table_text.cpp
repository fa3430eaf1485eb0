/*
 * Turns a view's result into text by walking headings, then groups, then their rows, in two
 * formats that each have their own escaping helper. Headings come from the base, ordinary cells
 * from the result row by column position, and file names from the index by row number. Both
 * writers append to one string and write a separator even where a cell is missing, so later cells
 * keep their columns.
 */
#include "ostrel_core/bases/table_text.hpp"

#include <string_view>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/table.hpp"

namespace ostrel_core::bases::table {

namespace table_text {

// `text` as one Markdown table cell: "|" escaped, each line break one blank.
void md_cell(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '|') {
            out += "\\|";
        } else if (c == '\r' || c == '\n') {
            // Stepping over the LF makes a CR LF pair one blank: "a\r\nb" gives "a b", while two
            // bare LFs give two blanks.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
}

// Plain text goes out unchanged. With a special character inside, the text a"b becomes "a""b".
void csv_field(std::string& out, std::string_view text) {
    if (text.find_first_of("\",\n\r") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace table_text

std::string markdown_table(const Base& base, const Results& result, const expr::Index& index) {
    std::string out = "| ";
    for (std::size_t j = 0; j < result.columns.size(); ++j) {
        if (j) out += " | ";
        table_text::md_cell(out, base.label(result.columns[j]));
    }
    out += " |\n|";
    // The previous append already wrote the first bar, so column 0 leaves it out: two columns give
    // "| --- | --- |".
    for (std::size_t j = 0; j < result.columns.size(); ++j) out += j ? "| --- " : " --- ";
    out += "|\n";
    for (const Group& g : result.groups) {
        for (const OutRow& r : g.rows) {
            out += "| ";
            for (std::size_t j = 0; j < result.columns.size(); ++j) {
                if (j) out += " | ";
                // `cells` is indexed by column position, so `j` also counts the name column,
                // although its text comes from the index.
                if (result.columns[j] == "file.name") {
                    out += "[[";
                    // A row number outside the index gives the empty link "[[]]".
                    table_text::md_cell(out, r.row < index.rows.size() ? index.rows[r.row].basename : "");
                    out += "]]";
                } else if (j < r.cells.size()) {
                    table_text::md_cell(out, fmt_value(r.cells[j], index));
                }
            }
            out += " |\n";
        }
    }
    return out;
}

std::string csv(const Base& base, const Results& result, const expr::Index& index) {
    std::string out;
    for (std::size_t j = 0; j < result.columns.size(); ++j) {
        if (j) out += ',';
        table_text::csv_field(out, base.label(result.columns[j]));
    }
    out += '\n';
    for (const Group& g : result.groups) {
        for (const OutRow& r : g.rows) {
            for (std::size_t j = 0; j < result.columns.size(); ++j) {
                if (j) out += ',';
                if (result.columns[j] == "file.name") {
                    // A row number outside the index leaves the field empty; its comma is already
                    // written.
                    if (r.row < index.rows.size()) table_text::csv_field(out, index.rows[r.row].basename);
                } else if (j < r.cells.size()) {
                    table_text::csv_field(out, expr::display(index, r.cells[j]));
                }
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace ostrel_core::bases::table
