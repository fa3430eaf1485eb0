/*
 * Writes one description of a workbook in several file formats and demands that `sheets::open`
 * gives the same book for each. `as_xlsx`, `as_xlsb` and `binary_book::xls` all take the same
 * `binary_book::Book`; the book read from the xlsx package is the reference for the other two.
 * Since three readers could agree on a wrong answer, literal rows are compared as well. Further
 * tests take the same route with many strings and with a sparse sheet, where an ods file joins in
 * and the Markdown output is measured.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "binary_book.hpp"
#include "book_package.hpp"
#include "ostrel_content/sheets/sheets.hpp"

namespace same_book_test {

namespace sheets = ostrel_content::sheets;
using binary_book::Cell;
using binary_book::Kind;
using Rows = std::vector<std::vector<std::string>>;

// Column names have no zero digit, so the loop works on `col + 1` and takes 1 off before each
// division. Column 0 gives "A", 26 gives "AA", and 499 gives "SF": 499 % 26 is 5 for F, then 19 is
// left, which gives S.
std::string col_name(std::uint32_t col) {
    std::string name;
    for (std::uint32_t i = col + 1; i > 0; i = (i - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (i - 1) % 26));
    return name;
}

// Covers what element text needs. Quotes pass unchanged, so the result does not suit an attribute
// value.
std::string xml_escaped(const std::string& s) {
    std::string out;
    for (const char ch : s) out += ch == '<' ? "&lt;" : ch == '&' ? "&amp;" : std::string(1, ch);
    return out;
}

// The same cells as an xlsx package.
std::vector<std::uint8_t> as_xlsx(const binary_book::Book& b) {
    const auto strings = binary_book::shared_strings(b);
    std::vector<book::Sheet> out;
    for (const auto& s : b.sheets) {
        std::string data;
        std::string cells;
        // UINT32_MAX means that no row has been started, so `flush` writes nothing before the
        // first cell, and a sheet without cells gets no rows.
        std::uint32_t row = UINT32_MAX;
        const auto flush = [&] {
            if (row != UINT32_MAX) data += book::row(static_cast<int>(row + 1), cells);
            cells.clear();
        };
        // A change of row number closes the row before it, so the cells have to come sorted by
        // row; a row that came back later would be written twice. Rows without cells are not
        // written at all, and the reader has to infer them from the row numbers.
        for (const Cell& c : s.cells) {
            if (c.row != row) {
                flush();
                row = c.row;
            }
            const std::string ref = col_name(c.col) + std::to_string(c.row + 1);
            const std::string style = c.style ? std::to_string(c.style) : "";
            char num[40];
            // 17 significant digits are enough to give back the same double, so
            // 0.30000000000000004 reaches the reader unrounded and any rounding seen in the result
            // is the reader's.
            std::snprintf(num, sizeof num, "%.17g", c.number);
            switch (c.kind) {
                case Kind::Number:
                    cells += book::c(ref, num, "", style);
                    break;
                case Kind::Text: {
                    // An xlsx text cell holds the index of its text in the shared list. The same
                    // list is passed to `book::xlsx` at the end, so the indexes fit; it must
                    // contain the text of every Text cell.
                    std::size_t i = 0;
                    while (strings[i] != c.text) ++i;
                    cells += book::c(ref, std::to_string(i), "s", style);
                    break;
                }
                case Kind::Bool:
                    cells += book::c(ref, c.number != 0 ? "1" : "0", "b", style);
                    break;
                case Kind::Error:
                    cells += book::c(ref, c.text, "e", style);
                    break;
                case Kind::FormulaNumber:
                    // The formula does not yield the stored value, so a match shows that the value
                    // in `<v>` was read and nothing was calculated.
                    cells += "<c r=\"" + ref + "\"" + (style.empty() ? "" : " s=\"" + style + "\"") +
                             "><f>1+1</f><v>" + num + "</v></c>";
                    break;
                case Kind::FormulaText:
                    cells +=
                        "<c r=\"" + ref + "\" t=\"str\"><f>T(1)</f><v>" + xml_escaped(c.text) + "</v></c>";
                    break;
            }
        }
        // The loop closes a row when the next one begins, so the last row has to be closed here.
        flush();
        out.push_back({s.name, data});
    }
    return book::xlsx(out, strings, b.date1904);
}

std::vector<std::uint8_t> as_xlsb(const binary_book::Book& b) {
    std::vector<support::Part> parts;
    for (auto& [name, data] : binary_book::xlsb_parts(b)) parts.push_back({name, data});
    return support::make_zip(parts);
}

Cell num(std::uint32_t r, std::uint32_t c, double v, std::uint16_t style = 0) {
    return {r, c, Kind::Number, v, "", style};
}
Cell text(std::uint32_t r, std::uint32_t c, std::string t) {
    return {r, c, Kind::Text, 0, std::move(t), 0};
}
Cell other(std::uint32_t r, std::uint32_t c, Kind k, double v, std::string t = "") {
    return {r, c, k, v, std::move(t), 0};
}

// Cells are listed in row order, as `as_xlsx` needs. Row index 4 is skipped to leave an empty row
// inside the data, and the last error cell stands two columns past its neighbours to leave a gap
// in its row. The accented text holds UTF-8 sequences of two, three and four bytes; the last of
// them takes a surrogate pair in UTF-16.
binary_book::Book sample(bool date1904) {
    binary_book::Book b;
    b.date1904 = date1904;
    // Row 1 and column A stay empty: the range starts at B2.
    b.sheets.push_back({"Data",
                        {text(1, 1, "name"),
                         text(1, 2, "when"),
                         text(1, 3, "amount"),
                         text(1, 4, "ok"),
                         text(2, 1, "\xC3\x9Cn\xC3\xAF \xE2\x9C\x93 \xF0\x9D\x84\x9E"),
                         num(2, 2, 45000, 1),
                         num(2, 3, 2.5),
                         other(2, 4, Kind::Bool, 1),
                         text(3, 1, "line\nbreak | bar"),
                         num(3, 2, 45000.770833333336, 3),
                         num(3, 3, -5),
                         other(3, 4, Kind::Bool, 0),
                         num(5, 1, 0.75, 6),
                         num(5, 2, 1.5, 2),
                         num(5, 3, -0.5, 4),
                         num(5, 4, 3.25, 5),
                         other(5, 5, Kind::Error, 0, "#DIV/0!"),
                         other(6, 1, Kind::FormulaNumber, 0.30000000000000004),
                         other(6, 2, Kind::FormulaText, 0, "made by a formula"),
                         num(6, 3, 1e20),
                         num(6, 4, 123456789),
                         num(7, 1, 1),
                         num(7, 2, 2),
                         num(7, 3, 3),
                         other(7, 6, Kind::Error, 0, "#N/A")}});
    b.sheets.push_back({"Zweite", {text(0, 0, "alpha"), num(0, 1, 7), text(2, 0, "name")}});
    b.sheets.push_back({"Empty", {}});
    return b;
}

TEST(SameBook, LegacyBinaryAndXmlWorkbooksGiveOneBook) {
    for (const bool date1904 : {false, true}) {
        const auto b = sample(date1904);
        const auto xlsx = as_xlsx(b);
        const auto xls = binary_book::xls(b);
        const auto xlsb = as_xlsb(b);
        for (const std::size_t cap : {std::size_t{0}, std::size_t{2}}) {
            SCOPED_TRACE(std::string(date1904 ? "1904" : "1900") + ", cap " + std::to_string(cap));
            const auto want = sheets::open(xlsx, cap);
            ASSERT_TRUE(want.has_value());
            ASSERT_EQ(want->sheets.size(), 3u);
            EXPECT_EQ(sheets::open(xls, cap), want);
            EXPECT_EQ(sheets::open(xlsb, cap), want);
        }
    }
    // The shared book is what the cells say, not three times the same mistake.
    const auto got = sheets::open(binary_book::xls(sample(false)), 0);
    ASSERT_TRUE(got.has_value());
    // Serial 45000 is 2023-03-15, and its fraction 0.770833 of a day is 18:30. As times, 0.75 is
    // 18:00:00, 1.5 runs past a day to 36:00:00, and -0.5 keeps its sign. The style of 3.25 leaves
    // it a number. 0.30000000000000004 is shortened to "0.3", while 1e20 is written out without an
    // exponent.
    const Rows want = {{"name", "when", "amount", "ok"},
                       {"\xC3\x9Cn\xC3\xAF \xE2\x9C\x93 \xF0\x9D\x84\x9E", "2023-03-15", "2.5", "TRUE"},
                       {"line\nbreak | bar", "2023-03-15 18:30:00", "-5", "FALSE"},
                       {},
                       {"18:00:00", "36:00:00", "-12:00:00", "3.25", "#DIV/0!"},
                       {"0.3", "made by a formula", "100000000000000000000", "123456789"},
                       {"1", "2", "3", "", "", "#N/A"}};
    EXPECT_EQ(got->sheets[0].table.rows, want);
    // The last row reaches from column B to G, which makes six. Shorter rows are not padded to
    // this width.
    EXPECT_EQ(got->sheets[0].table.width, 6u);
    const auto b1904 = sheets::open(binary_book::xls(sample(true)), 0);
    ASSERT_TRUE(b1904.has_value());
    // The 1904 date system starts 1462 days later, so the same serial 45000 moves from 2023-03-15
    // to 2027-03-16.
    EXPECT_EQ(b1904->sheets[0].table.rows[1][1], "2027-03-16");
}

TEST(SameBook, LargeStreamsAndManyStrings) {
    // Enough strings to split the shared-string table over CONTINUE records, and a stream past the
    // mini stream's limit.
    binary_book::Book b;
    b.sheets.push_back({"Big", {}});
    for (std::uint32_t r = 0; r < 1500; ++r) {
        // Every seventh text carries a Greek letter that does not fit in one byte, so narrow and
        // wide strings stand next to each other in the shared table.
        b.sheets[0].cells.push_back(
            text(r, 0, "string number " + std::to_string(r) + (r % 7 == 0 ? " \xCE\xA9" : "")));
        b.sheets[0].cells.push_back(num(r, 1, r * 0.5));
    }
    const auto want = sheets::open(as_xlsx(b), 1000);
    ASSERT_TRUE(want.has_value());
    EXPECT_EQ(want->sheets[0].more_rows, 500u);
    EXPECT_EQ(sheets::open(binary_book::xls(b), 1000), want);
    EXPECT_EQ(sheets::open(as_xlsb(b), 1000), want);
    binary_book::CfbOptions difat;
    difat.difat_only = true;
    const std::string file = binary_book::compound_file({{"Workbook", binary_book::xls_stream(b)}}, difat);
    EXPECT_EQ(sheets::open(std::vector<std::uint8_t>(file.begin(), file.end()), 1000), want);
}

// Two cells 65,535 rows and 499 columns apart: a few bytes of file, a sheet of 65,536 rows 500 cells wide.
TEST(SameBook, SparseSheetsGiveMarkdownWithinItsBudget) {
    constexpr std::uint32_t kLast = 65'535;
    binary_book::Book b;
    b.sheets.push_back({"Far", {text(0, 0, "a"), num(kLast, 499, 2)}});
    // One row with "a", 65534 empty ones and one last row make 65536. In the last row 499 empty
    // columns put the 2 at column index 499, as in the other three files.
    const std::string ods_rows =
        book::tr(book::tc("office:value-type=\"string\"", "<text:p>a</text:p>")) +
        book::tr(book::tc(""), "table:number-rows-repeated=\"" + std::to_string(kLast - 1) + "\"") +
        book::tr(book::tc("table:number-columns-repeated=\"499\"") +
                 book::tc("office:value-type=\"float\" office:value=\"2\""));
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
    } files[] = {{"xlsx", as_xlsx(b)},
                 {"xls", binary_book::xls(b)},
                 {"xlsb", as_xlsb(b)},
                 {"ods", book::ods(book::table("Far", ods_rows))}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.label);
        const auto got = sheets::open(f.bytes, 0);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->sheets.size(), 1u);
        // The book holds the whole sheet; only its Markdown stops.
        const auto& table = got->sheets[0].table;
        ASSERT_EQ(table.rows.size(), kLast + 1u);
        EXPECT_EQ(table.width, 500u);
        EXPECT_EQ(table.rows.back().back(), "2");
        const std::string md = got->markdown(0);
        const std::size_t line = 2 + 500 * 3;  // "| ", then " | " between cells and " |\n" after the last
        // The output may pass the budget by up to one line, 1502 bytes here. The budget itself
        // stays near its floor, since the sheet has many cells but hardly any text.
        EXPECT_LE(md.size(), sheets::markdown_budget(*got) + line);
        EXPECT_LT(sheets::markdown_budget(*got), sheets::kMarkdownFloor + 1024);
        // Every row is either written or counted in the notice.
        const std::size_t body = md.find("|\n", md.find(" --- |")) + 2;
        // `body` is the first byte after the separator line and `tail` the blank line before the
        // notice, so only data rows lie between them. Those rows are empty and equally long; a
        // remainder would mean that one was cut short.
        const std::size_t tail = md.rfind("\n[");
        ASSERT_NE(tail, std::string::npos);
        ASSERT_EQ((tail - body) % line, 0u);
        const std::size_t written = (tail - body) / line;
        EXPECT_GT(written, 0u);
        EXPECT_EQ(md.substr(tail), "\n[" + std::to_string(kLast - written) + " more rows are not given.]\n");
        EXPECT_TRUE(md.starts_with("## Far\n\n| a |  |"));
        // A cap under the budget writes every row it lets through.
        const std::string capped = got->markdown(100);
        EXPECT_TRUE(
            capped.ends_with("|\n\n[" + std::to_string(kLast - 100) + " more rows are not given.]\n"));
        // The first sheet row serves as the table's header and is not part of the cap: 100 rows
        // follow it, and 65535 - 100 are counted in the notice.
        EXPECT_EQ(capped.size(),
                  body + 100 * line + std::string_view("\n[65435 more rows are not given.]\n").size());
    }
}

}  // namespace same_book_test
