/*
 * Checks how sheets::open reads XLSX packages: cell texts, dates, the used range, row and column
 * limits, and damaged or oversized parts. Most tests pass row markup to book::xlsx, which wraps it
 * into a package, and only_sheet opens it and returns the one sheet. The longest test reads the
 * same rows twice, plain and with a comment in each row, and demands equal results, so the quick
 * reading of rows from their text cannot drift from the reading by events. As in the XLSB tests, a
 * damaged sheet is left out and the rest of the book stays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_package.hpp"
#include "ostrel_content/sheets/sheets.hpp"

namespace xlsx_test {

namespace sheets = ostrel_content::sheets;
using book::c;
using book::row;
using Rows = std::vector<std::vector<std::string>>;

// Cells of type "s" refer to these by position, so the order matters: index 1 checks a line break,
// index 2 gives a used cell with an empty text, and 3 or more lies past the table.
const std::vector<std::string> kStrings = {"alpha", "line\nbreak", ""};

// Opens a workbook of one sheet named S and returns that sheet; a cap of 0 keeps all rows.
sheets::Sheet only_sheet(const std::string& data, std::size_t cap = 0, bool date1904 = false,
                         const std::vector<support::Part>& extra = {}) {
    auto out = sheets::open(book::xlsx({{"S", data}}, kStrings, date1904, extra), cap);
    EXPECT_TRUE(out.has_value());
    // The function returns a value, so a fatal assertion cannot be used here. A failure is
    // recorded and an empty sheet returned, which means callers must check the row count before
    // they index into the rows.
    if (!out || out->sheets.size() != 1) {
        ADD_FAILURE() << "no single sheet";
        return {};
    }
    return out->sheets[0];
}

TEST(Xlsx, CellTexts) {
    struct Case {
        const char* label;
        std::string cell;  // written at A1
        std::string text;
    };
    // The last argument of c is the style, which decides whether a number shows as a date: 45000
    // is 2023-03-15, and the fraction .770833 of a day is 18:30. A duration counts hours beyond a
    // day, so 1.5 gives 36:00:00. Numbers are rounded to 15 significant digits, but text that is
    // no number passes unchanged. In the escape case _x000D_ becomes a carriage return and _x005F_
    // an underscore, and the x0041_ after it must not be decoded again.
    const Case cases[] = {
        {"float 2.0", c("A1", "2.0"), "2"},
        {"float sum", c("A1", "0.30000000000000004", "n"), "0.3"},
        {"exponent", c("A1", "1E+20"), "100000000000000000000"},
        {"shared string", c("A1", "1", "s"), "line\nbreak"},
        {"shared index past the table", c("A1", "7", "s"), ""},
        {"boolean", c("A1", "1", "b"), "TRUE"},
        {"boolean false", c("A1", "0", "b"), "FALSE"},
        {"error", c("A1", "#DIV/0!", "e"), "#DIV/0!"},
        {"formula string with escapes", "<c r=\"A1\" t=\"str\"><f>A2</f><v>a_x000D__x005F_x0041_</v></c>",
         "a\r_x0041_"},
        {"ISO date cell", c("A1", "2023-03-15T18:30:00", "d"), "2023-03-15T18:30:00"},
        {"inline rich string, phonetic run left out",
         "<c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>bo</t></r><r><t xml:space=\"preserve\">ld "
         "</t></r><rPh sb=\"0\" eb=\"1\"><t>PH</t></rPh></is></c>",
         "bold "},
        {"date at midnight", c("A1", "45000", "", "1"), "2023-03-15"},
        {"date and time by a custom code", c("A1", "45000.770833333336", "", "3"), "2023-03-15 18:30:00"},
        {"time only", c("A1", "0.75", "", "6"), "18:00:00"},
        {"built-in duration", c("A1", "1.5", "", "2"), "36:00:00"},
        {"custom duration, negative", c("A1", "-0.5", "", "4"), "-12:00:00"},
        {"quoted d is no date", c("A1", "3.25", "", "5"), "3.25"},
        {"style past the list", c("A1", "45000", "", "99"), "45000"},
        {"number that does not parse", c("A1", "12abc"), "12abc"},
        {"number already in its shown form", c("A1", "-0.000001234"), "-0.000001234"},
        {"16 significant digits rounded", c("A1", "0.1234567890123456"), "0.123456789012346"},
        {"leading and trailing zeros dropped", c("A1", "007.50"), "7.5"},
        {"negative zero", c("A1", "-0"), "-0"},
        {"attributes in another order", "<c s=\"1\" t=\"n\" r=\"A1\"><v>45000</v></c>", "2023-03-15"},
        {"the first of two r attributes", "<c r=\"A1\" x:r=\"C1\"><v>5</v></c>", "5"},
        {"CDATA value", "<c r=\"A1\" t=\"str\"><v><![CDATA[<b>&]]></v></c>", "<b>&"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto s = only_sheet(row(1, k.cell));
        ASSERT_EQ(s.table.rows.size(), 1u);
        // An empty text is trimmed from the end of its row, yet the cell counts as used, so one
        // empty row is expected and not an empty sheet.
        const Rows want = k.text.empty() ? Rows{{}} : Rows{{k.text}};
        EXPECT_EQ(s.table.rows, want);
    }
}

TEST(Xlsx, DateSystem1904) {
    // The 1904 system counts from 1904-01-01 as day 0, so 1.25 is 06:00 on January 2. The same
    // 45000 that gives 2023-03-15 in the default system falls 1462 days later here.
    const auto s = only_sheet(row(1, c("A1", "45000", "", "1") + c("B1", "1.25", "", "3")), 0, true);
    EXPECT_EQ(s.table.rows, (Rows{{"2027-03-16", "1904-01-02 06:00:00"}}));
}

TEST(Xlsx, RangeAndRows) {
    struct Case {
        const char* label;
        std::string data;
        Rows rows;
        // The length of the longest row after trailing empty texts are removed, not the span of
        // used columns.
        std::size_t width;
    };
    // Rows and columns count from the first used cell: C3, D3 and D5 make three rows of two
    // columns, with row 4 kept as an empty row and D5 behind an empty text. In the second case B1
    // holds the empty shared string, so it is trimmed and the width is 1. A cell with a style or a
    // formula but no value does not stretch the range, so Z9 adds no rows. Cells and rows without
    // references take the position after the one before.
    const Case cases[] = {
        {"range starts at the first used row and column",
         row(3, c("C3", "1") + c("D3", "2")) + row(5, c("D5", "3")), Rows{{"1", "2"}, {}, {"", "3"}}, 2},
        {"trailing empty texts removed, empty row kept",
         row(1, c("A1", "1") + c("B1", "2", "s")) + row(2, "") + row(3, c("A3", "x", "str")),
         Rows{{"1"}, {}, {"x"}}, 1},
        {"cells without a value are not used",
         row(1, "<c r=\"A1\" s=\"1\"/>" + c("B1", "1")) +
             row(9, "<c r=\"Z9\"><v></v></c><c r=\"Y9\"><f>1</f></c>"),
         Rows{{"1"}}, 1},
        {"positions follow when references are missing",
         "<row><c><v>1</v></c><c><v>2</v></c></row><row><c t=\"b\"><v>1</v></c></row>",
         Rows{{"1", "2"}, {"TRUE"}}, 2},
        {"rows and cells out of order", row(2, c("B2", "4") + c("A2", "3")) + row(1, c("A1", "1")),
         Rows{{"1"}, {"3", "4"}}, 2},
        {"a later text for a cell replaces an earlier one", row(1, c("A1", "1") + c("A1", "2")), Rows{{"2"}},
         1},
        {"declared dimension is not trusted", row(1, c("A1", "1")), Rows{{"1"}}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto s = only_sheet(k.data);
        EXPECT_EQ(s.table.rows, k.rows);
        EXPECT_EQ(s.table.width, k.width);
        EXPECT_EQ(s.table.delimiter, ',');
        // No cap is set and the ranges are narrow, so nothing may be reported as left out.
        EXPECT_EQ(s.more_rows, 0u);
        EXPECT_EQ(s.more_cols, 0u);
    }
}

// Turns an index from 0 into a column name. There is no zero digit in these names, hence the step
// down by 1 before each division: 0 gives A, 25 gives Z, and 26 becomes 27, yields A, leaves 1,
// yields A again and ends as AA.
std::string column(std::size_t i) {
    std::string name;
    for (++i; i > 0; i = (i - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (i - 1) % 26));
    return name;
}

TEST(Xlsx, RowCapAndColumnEdge) {
    std::string ten;
    for (int r = 1; r <= 10; ++r) ten += row(r, c("A" + std::to_string(r), std::to_string(r)));
    // The rows past the cap are dropped from the table but still counted, 10 - 5 = 5.
    const auto capped = only_sheet(ten, 5);
    EXPECT_EQ(capped.table.rows, (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
    EXPECT_EQ(capped.more_rows, 5u);
    // Rows written last to first: the window moves up with every row, and only its rows stay.
    std::string backwards;
    for (int r = 3000; r >= 1; --r) backwards += row(r, c("A" + std::to_string(r), std::to_string(r)));
    // The top of the range is known only when the last row has been read. A reader that kept the
    // first five rows it met would return 3000 down to 2996 here.
    const auto back = only_sheet(backwards, 5);
    EXPECT_EQ(back.table.rows, (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
    EXPECT_EQ(back.more_rows, 2995u);
    const auto all = only_sheet(ten, 0);
    EXPECT_EQ(all.table.rows.size(), 10u);
    EXPECT_EQ(all.more_rows, 0u);

    // Each value is its column index, so the last text kept shows where the cut falls: 500 columns
    // stay, the last holding 499, and 100 are counted.
    std::string wide;
    for (std::size_t i = 0; i < 600; ++i) wide += c(column(i) + "1", std::to_string(i));
    const auto w = only_sheet(row(1, wide));
    ASSERT_EQ(w.table.rows.size(), 1u);
    EXPECT_EQ(w.table.rows[0].size(), 500u);
    EXPECT_EQ(w.table.rows[0].back(), "499");
    EXPECT_EQ(w.table.width, 500u);
    EXPECT_EQ(w.more_cols, 100u);

    // Columns count from the first used one, wherever it turns up.
    const auto shifted = only_sheet(row(1, c("SH1", "far")) + row(2, c("B2", "near")));
    // SH is column 502 and B is column 2, so the range is 501 wide and SH falls one past the 500
    // kept. Its row stays as an empty one, because the cell was used. The range is moved left by a
    // later row, so the cut cannot be decided when SH is read.
    EXPECT_EQ(shifted.table.rows, (Rows{{}, {"near"}}));
    EXPECT_EQ(shifted.more_cols, 1u);
}

// The same rows with a comment opening each row: such rows are read event by event, whatever their cells.
std::string commented(const std::string& data) {
    std::string out;
    std::size_t from = 0;
    // The search matches row start tags without a prefix; rows written with one are copied as they
    // are.
    for (std::size_t at = data.find("<row", from); at != std::string::npos; at = data.find("<row", from)) {
        // Takes the next closing bracket as the end of the start tag. This holds as long as each
        // row tag in the cases is complete and has no such character in an attribute value.
        const std::size_t close = data.find('>', at);
        out.append(data, from, close + 1 - from);
        // A self-closed row has no inside, so a comment added there would land between rows and
        // not open the row.
        if (data[close - 1] != '/') out += "<!---->";
        from = close + 1;
    }
    // Copies what follows the last row tag, or the whole text when there is none. Cut-off endings
    // must come through unchanged, since some cases are about them.
    return out + data.substr(from);
}

TEST(Xlsx, RowsReadFromTheirTextAsFromTheirEvents) {
    // Two rows from column C, then the case's rows: with the row cap of 2 they are only counted, unless a
    // cell names a kept row; without a cap they are kept.
    const std::string kept = row(3, c("C3", "1")) + row(4, c("C4", "2"));
    struct Case {
        const char* label;
        std::string rows;  // after the kept ones
    };
    // Each cell in a row of its own (rows 9, 10, ...), so that one cell read the usual way leaves the others
    // to be read from their text.
    const auto rows = [](std::initializer_list<std::string> cells) {
        std::string out;
        // The row number rises with each cell while many references in the cases keep naming row
        // 9. That is intended: the reference decides where a cell goes, as the B3 check near the
        // end of the test shows.
        int r = 9;
        for (const std::string& cell : cells) out += row(r++, cell);
        return out;
    };
    // The cases carry no expected rows, since the commented reading is the yardstick; a case
    // states just an input on which the two readings could differ. Plain cells, empty values,
    // entities, odd quoting, CDATA, formulas and inline strings come first, then long rows and
    // long runs, then broken or out-of-range input, where both must fail or both must succeed.
    // When a construct gets special handling in the reader, it belongs in this list.
    const Case cases[] = {
        {"plain cells, one left of the first column",
         row(9, c("A9", "5") + c("Z9", "x", "str") + c("B9", "0", "s"))},
        {"cells without a value", rows({"<c r=\"AA9\"/>", "<c r=\"AB9\"><v/></c>", "<c r=\"AC9\"><v></v></c>",
                                        "<c r=\"AD9\"><f>1</f></c>", "<c r=\"AE9\" t=\"b\"><v></v></c>"})},
        {"empty values that are values",
         rows({"<c r=\"AF9\" t=\"str\"><v></v></c>", "<c r=\"AG9\" t=\"e\"><v></v></c>",
               "<c r=\"AH9\" t=\"inlineStr\"><v></v></c>", "<c r=\"AI9\" t=\" s\"><v></v></c>"})},
        {"references decoded or dropped",
         rows({"<c r=\"AJ9\"><v>&amp;</v></c>", "<c r=\"AK9\"><v>&bogus;</v></c>",
               "<c r=\"&#65;L9\"><v>1</v></c>"})},
        {"positions without references",
         "<row r=\"9\"><c><v>1</v></c><c r=\"D9\"/><c><v>2</v></c></row><row><c t=\"n\"><v>3</v></c></row>"},
        {"a cell naming a kept row", row(9, c("E9", "1") + c("B3", "7") + c("F3", "8"))},
        {"a cell naming a row above the first", row(9, c("D2", "6") + c("G9", "1"))},
        {"prefixes, quotes and blanks",
         rows({"<x:c r=\"E9\"><x:v>3</x:v></x:c>", "<c r = \"F9\" ><v>4</v></c >", "<c r='G9'><v>5</v></c>",
               "<c\tr=\"H9\"\nt=\"s\"><v> </v></c>", "<c r=\" I9 \"><v>1</v></c>",
               "<c x:r=\"AZ9\"><v>1</v></c>", "<c r=\"BH9\" r=\"BI9\"><v>1</v></c>",
               "<c  r=\"BJ9\"t=\"str\"><v>1</v></c>"})},
        {"CDATA and comments in cells",
         rows({"<c r=\"J9\"><v><![CDATA[1]]></v></c>", "<c r=\"BA9\"><v><![CDATA[]]></v></c>",
               "<c r=\"BB9\"><!-- x --><v>2</v></c>"})},
        {"formulas and text between cells",
         rows({"\n  <c r=\"L9\"><f t=\"shared\" si=\"0\"/><v>2</v></c>\n ",
               "<c r=\"BC9\"><f>SUM(A1:B1)</f></c>", "<c r=\"BD9\"><f>1</f><v>3</v><v/></c>",
               "<c r=\"BE9\">x<v>4</v>y</c>"})},
        {"inline strings", rows({"<c r=\"N9\" t=\"inlineStr\"><is><t>x</t></is></c>",
                                 "<c r=\"BE9\"><is/></c>", c("C10", "1")})},
        {"other elements in a row or cell",
         rows({"<c r=\"O9\"><v>1</v><extLst/></c>", "<foo/>" + c("BF10", "1")})},
        {"row end tags with blanks",
         "<row r=\"9\">" + c("P9", "1") + "</row ><row r=\"10\">" + c("BG10", "1") + "</row>"},
        {"many rows, the last far down",
         [] {
             std::string out;
             // Rows 5, 12, 19 and so on up to 397 leave gaps, and the final cell sits in the last
             // row and column a sheet can have, so counts taken from the range are tested at their
             // largest.
             for (int r = 5; r < 400; r += 7) out += row(r, c("D" + std::to_string(r), std::to_string(r)));
             return out + row(1048576, c("XFD1048576", "1"));
         }()},
        {"values of every type and style",
         rows({c("A9", "1", "b"), c("B9", "#N/A", "e"), c("C9", " 1 ", "s"), c("D9", "a_x000D_b", "str"),
               c("E9", "45000.75", "", "1"), c("F9", "1.5", "", " 2 "), c("G9", "0.1", "", "99"),
               c("H9", "7", "", "x"), c("I9", "2024-01-02", "d"), c("J9", "3.14159265358979323", ""),
               c("K9", "5", "s"), c("L9", "true", "b")})},
        {"values the usual way would decode",
         rows({"<c r=\"A9\" t=\"str\"><v>a\r\nb</v></c>", "<c r=\"B9\" t=\"str\"><v>x</v><v>y</v></c>",
               "<c r=\"C9\" t=\"str\"><v>&lt;&#x41;</v></c>", "<c r=\"D9\" t=\"str\"><v>\xC3\x28</v></c>"})},
        {"inline strings written plainly",
         rows({"<c r=\"N9\" t=\"inlineStr\"><is><t>a &amp; b &#x41;&bogus;</t></is></c>",
               "<c r=\"O9\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> pad </t></is></c>",
               "<c r=\"P9\" t=\"inlineStr\"><is><t>a_x000D_b\r\nc</t></is></c>",
               "<c r=\"Q9\" t=\"n\"><is><t>typed otherwise</t></is></c>",
               "<c r=\"R9\" t=\"inlineStr\"><is><t></t></is></c>",
               "<c r=\"S9\" t=\"inlineStr\"><is><t>\xC3\xA9t\xC3\xA9</t></is></c>",
               "<c r=\"T9\" t=\"inlineStr\"><v>1</v></c>"})},
        {"inline strings written otherwise",
         rows({"<c r=\"N9\" t=\"inlineStr\"><is><r><t>a</t></r><r><rPr/><t>b</t></r></is></c>",
               "<c r=\"O9\" t=\"inlineStr\"><is><t>a</t><rPh><t>x</t></rPh></is></c>",
               "<c r=\"P9\" t=\"inlineStr\"><v>1</v><is><t>both</t></is></c>",
               "<c r=\"Q9\" t=\"inlineStr\"><is><t>two</t></is><is><t>items</t></is></c>",
               "<c r=\"R9\" t=\"inlineStr\"><is><t/></is></c>",
               "<c r=\"S9\" t=\"inlineStr\"><is><t><![CDATA[<x>]]></t></is></c>"})},
        {"an inline string that is not UTF-8", row(9, "<c r=\"N9\" t=\"inlineStr\"><is><t>\xC3\x28</t></is></c>")},
        {"formulas as common tools write them",
         row(9, "<c r=\"J9\"><f>SUM(B9:D9)</f><v></v></c><c r=\"K9\"><f>A1&amp;\"&lt;\"</f><v /></c>"
                "<c r=\"L9\" t=\"str\"><f>B9</f><v></v></c><c r=\"M9\" t=\"n\"><v>4</v></c>")},
        {"rows between plain rows: blanks, empty and unnumbered rows, text",
         row(9, c("A9", "1")) + "\n  " + row(10, c("B10", "2")) + "<row r=\"11\"/>" + row(12, c("C12", "3")) +
             "<row><c><v>4</v></c></row>" + "<row r=\"14\" spans=\"1:2\">" + c("A14", "5") + "</row>" +
             "x" + row(15, c("A15", "6")) + "<x:row r=\"16\">" + c("A16", "7") + "</x:row>" +
             row(17, c("A17", "8"))},
        {"a row longer than the first read-ahead",
         [] {
             std::string cells;
             // The cells carry no references, so they take columns 1 to 4000 in turn, well beyond
             // the 500 kept, and the row comes to roughly 180 KB of text. The short row after it
             // shows that reading goes on at the right place.
             for (int i = 0; i < 4000; ++i) cells += "<c t=\"inlineStr\"><is><t>cell " + std::to_string(i) + "</t></is></c>";
             return row(9, cells) + row(10, c("A10", "1"));
         }()},
        {"a run of rows longer than the reader holds at once",
         [] {
             std::string out;
             // Nearly 12000 rows in one stretch, each with its own number in both cells, so a row
             // lost or read twice where the reader refills would change the result.
             for (int r = 9; r < 12000; ++r) {
                 const std::string n = std::to_string(r);
                 out += row(r, c("A" + n, n) + "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>w" + n + "</t></is></c>");
                 // This comment stands between two rows, so the run of plain rows is broken in the
                 // middle and has to be taken up again after it.
                 if (r == 6000) out += "<!-- one row read the usual way -->";
             }
             return out;
         }()},
        {"a cell cut off at the end", row(9, c("A9", "1")) + "<row r=\"10\"><c r=\"A10\" t=\"inlineStr\"><is><t>cut"},
        {"an unterminated tag after plain rows", row(9, c("A9", "1")) + row(10, c("A10", "2")) + "<row r=\"11\"><c r=\"A11\""},
        {"a huge attribute",
         row(9, c("A9", "1")) + row(10, "<c r=\"A10\" t=\"" + std::string(std::size_t{9} << 20, 'x') + "\"><v>1</v></c>") +
             row(11, c("A11", "2"))},
        {"a cell past the last column", row(9, c("XFE9", "1"))},
        {"a cell past the last row", row(9, c("A1048577", "1"))},
        {"an end tag that does not match", row(9, "<c r=\"A9\"><v>1</c>")},
        {"an unterminated cell", "<row r=\"9\"><c r=\"A9\"><v>1</v>"},
    };
    for (const Case& k : cases) {
        // A cap of 2 covers just rows 3 and 4, so the case's rows go through counting; with 0 the
        // same rows are stored and their texts are compared too.
        for (const std::size_t cap : {2, 0}) {
            SCOPED_TRACE(std::string(k.label) + ", row cap " + std::to_string(cap));
            const auto fast = sheets::open(book::xlsx({{"S", kept + k.rows}}, kStrings), cap);
            const auto slow = sheets::open(book::xlsx({{"S", commented(kept + k.rows)}}, kStrings), cap);
            // Has to come before the comparison: once both are known to agree, checking fast alone
            // is enough to dereference both.
            ASSERT_EQ(fast.has_value(), slow.has_value());
            if (fast) {
                EXPECT_EQ(*fast, *slow);
            }
        }
    }
    // The rows read event by event are what they were: the used range grows, kept rows are filled.
    const auto named = only_sheet(kept + row(9, c("E9", "1") + c("B3", "7")), 2);
    // B3 lies in a row already kept and moves the first column from C to B, so row 3 becomes 7, 1
    // and row 4 gets an empty text in front. Rows 3 to 9 are seven, of which two are kept and five
    // counted.
    EXPECT_EQ(named.table.rows, (Rows{{"7", "1"}, {"", "2"}}));
    EXPECT_EQ(named.more_rows, 5u);
    const auto counted = only_sheet(kept + row(9, c("A9", "5") + "<c r=\"AA9\"><v></v></c>"), 2);
    // A9 is past the cap and its text is dropped, yet it moves the first column to A, which puts
    // two empty texts before the kept values. AA9 has an empty value and widens nothing.
    EXPECT_EQ(counted.table.rows, (Rows{{"", "", "1"}, {"", "", "2"}}));
    EXPECT_EQ(counted.more_rows, 5u);
    EXPECT_EQ(counted.table.width, 3u);
    // Checks the helper itself: if it stopped adding comments, both readings would take the same
    // way and the comparisons above would prove nothing.
    EXPECT_EQ(commented(row(1, "") + "<row r=\"2\"/>"), "<row r=\"1\"><!----></row><row r=\"2\"/>");
}

TEST(Xlsx, TwoDistantCells) {
    // The two cells span the whole sheet, about 17 billion positions, so storage has to follow the
    // cells and the cap and not the size of the range.
    const auto s = only_sheet(row(1, c("A1", "1")) + row(1048576, c("XFD1048576", "2")), 50000);
    EXPECT_EQ(s.table.rows.size(), 50000u);
    EXPECT_EQ(s.table.rows[0], (std::vector<std::string>{"1"}));
    // The second cell is past both limits, so the kept rows hold nothing beyond the first column
    // and the width stays 1 although the range is 16384 wide.
    EXPECT_EQ(s.table.width, 1u);
    EXPECT_EQ(s.more_rows, 1048576u - 50000u);
    EXPECT_EQ(s.more_cols, 16384u - 500u);
}

TEST(Xlsx, WorkbookShape) {
    // The name is passed in as XML, so the ampersand is escaped here and must come back decoded.
    const auto out = sheets::open(book::xlsx({{"Second &amp; more", row(1, c("A1", "0", "s"))},
                                              {"Empty", ""},
                                              {"Third", row(2, c("B2", "3"))}},
                                             kStrings),
                                  0);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->sheets.size(), 3u);
    EXPECT_EQ(out->sheets[0].name, "Second & more");
    EXPECT_EQ(out->sheets[0].table.rows, (Rows{{"alpha"}}));
    EXPECT_EQ(out->sheets[1].name, "Empty");
    EXPECT_EQ(out->sheets[1].table.width, 0u);
    EXPECT_TRUE(out->sheets[1].table.rows.empty());
    // The first row serves as the table header, so a sheet of one row shows a header and its
    // separator line and no body. A sheet without cells keeps its heading, so the reader of the
    // text sees that it exists.
    EXPECT_EQ(
        out->markdown(0),
        "## Second & more\n\n| alpha |\n| --- |\n\n## Empty\n\n(empty)\n\n## Third\n\n| 3 |\n| --- |\n");
}

// Strict OOXML names, another prefix, a byte-order mark and a workbook somewhere else than xl/.
TEST(Xlsx, StrictAndPrefixed) {
    const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
    // The three targets cover the ways to write a path: one with a leading slash counts from the
    // package root, while strings.xml and ./st.xml count from the workbook's folder, book.
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"a\" Type=\"" +
        strict +
        "worksheet\" Target=\"/data/s.xml\"/>"
        "<Relationship Id=\"b\" Type=\"" +
        strict +
        "sharedStrings\" Target=\"strings.xml\"/>"
        "<Relationship Id=\"c\" Type=\"" +
        strict +
        "styles\" Target=\"./st.xml\"/>"
        "</Relationships>";
    // The workbook is reached through the root relationships, since it is not in its usual folder.
    // Its sheet names the relationship with the prefix rel in place of the usual r, so the prefix
    // must not be relied on.
    const auto bytes = support::make_zip({
        {"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + strict +
                            "officeDocument\" Target=\"book/main.xml\"/></Relationships>"},
        {"book/main.xml",
         "\xEF\xBB\xBF<x:workbook xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" "
         "xmlns:rel=\"" +
             strict +
             "\"><x:workbookPr date1904=\"true\"/><x:sheets>"
             "<x:sheet name=\"P\" sheetId=\"1\" rel:id=\"a\"/></x:sheets></x:workbook>"},
        {"book/_rels/main.xml.rels", rels},
        {"book/strings.xml",
         "<x:sst xmlns:x=\"s\"><x:si><x:t>s0</x:t></x:si><x:si/><x:si><x:r><x:t>s</x:t></x:r>"
         "<x:r><x:t>2</x:t></x:r></x:si></x:sst>"},
        {"book/st.xml",
         "<x:styleSheet xmlns:x=\"s\"><x:cellXfs><x:xf numFmtId=\"14\"/></x:cellXfs></x:styleSheet>"},
        {"data/s.xml",
         "\xEF\xBB\xBF<x:worksheet xmlns:x=\"s\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"s\">"
         "<x:v>2</x:v></x:c><x:c r=\"B1\" s=\"0\"><x:v>1</x:v></x:c><x:c r=\"C1\" t=\"s\"><x:v>0</x:v>"
         "</x:c></x:row></x:sheetData></x:worksheet>"},
    });
    const auto out = sheets::open(bytes, 0);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->sheets.size(), 1u);
    EXPECT_EQ(out->sheets[0].name, "P");
    // Index 2 joins the two runs of the third string into s2. The empty second string still takes
    // up index 1; skipping it would shift the others. B1 is the number 1 under a date style, which
    // the 1904 setting turns into January 2.
    EXPECT_EQ(out->sheets[0].table.rows, (Rows{{"s2", "1904-01-02", "s0"}}));
}

TEST(Xlsx, DamagedSheetsAreLeftOut) {
    const std::string good = row(1, c("A1", "1"));
    struct Case {
        const char* label;
        std::string bad;  // the second sheet's data
    };
    // XFD is column 16384 and the last row is 1048576, both counted from 1, so XFE, row 1048577
    // and row 0 are each one step outside. In the last case C3 opens a two-byte character and 28
    // cannot continue it.
    const Case cases[] = {
        {"end tag that does not match", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"},
        {"column past XFD", row(1, c("XFE1", "1"))},
        {"row past the last", row(1048577, c("A1048577", "1"))},
        {"row number zero", row(0, c("A1", "1"))},
        {"reference that is no reference", row(1, c("1A", "1"))},
        {"text that is not UTF-8", row(1, c("A1", "\xC3\x28", "str"))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // The good sheet comes first and must be returned alone, which shows that the damage is
        // confined to its own sheet.
        const auto out = sheets::open(book::xlsx({{"Good", good}, {"Bad", k.bad}}), 0);
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(out->sheets.size(), 1u);
        EXPECT_EQ(out->sheets[0].name, "Good");
        // When it is the only sheet the workbook could not be read.
        EXPECT_FALSE(sheets::open(book::xlsx({{"Bad", k.bad}}), 0).has_value());
    }
}

// Keeps the first sheet and the shared strings as they should be and varies the second sheet's
// target, so sheet A goes on working whatever the target is.
std::string rels_to(const std::string& second) {
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    return "<Relationships><Relationship Id=\"rId1\" Type=\"" + type +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + type +
           "worksheet\" Target=\"" + second + "\"/><Relationship Id=\"s\" Type=\"" + type +
           "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
}

TEST(Xlsx, DamagedOrMissingParts) {
    // A needs the shared strings and B does not, which tells a broken string table apart from a
    // broken sheet.
    const std::vector<book::Sheet> two = {{"A", row(1, c("A1", "0", "s"))}, {"B", row(1, c("A1", "5"))}};
    struct Case {
        const char* label;
        // Handed to book::xlsx as extra parts; the cases count on them taking the place of the
        // package's own parts with the same names.
        std::vector<support::Part> parts;
        // A workbook that lists no sheets still opens, with an empty list; it fails to open when
        // the workbook part itself is broken or of another kind.
        bool opens;
        std::vector<std::string> names;  // the sheets read
    };
    // The target that climbs out of the package is treated like a missing part. Broken styles cost
    // no sheet, because they affect how numbers are shown and not whether they can be read.
    const Case cases[] = {
        {"missing sheet part", {{"xl/_rels/workbook.xml.rels", rels_to("worksheets/gone.xml")}}, true, {"A"}},
        {"sheet part that escapes the package",
         {{"xl/_rels/workbook.xml.rels", rels_to("../../../etc/passwd")}},
         true,
         {"A"}},
        {"broken shared strings lose the sheets that use them",
         {{"xl/sharedStrings.xml", "<sst><si><t>a</si></sst>"}},
         true,
         {"B"}},
        {"broken styles: numbers stay numbers",
         {{"xl/styles.xml", "<styleSheet><cellXfs><xf"}},
         true,
         {"A", "B"}},
        {"broken workbook",
         {{"xl/workbook.xml", "<workbook><sheets><sheet name=\"A\"/></workbook>"}},
         false,
         {}},
        {"workbook part of another kind", {{"xl/workbook.xml", "<document/>"}}, false, {}},
        {"workbook without sheets", {{"xl/workbook.xml", "<workbook><sheets/></workbook>"}}, true, {}},
        {"sheet listed without relationship",
         {{"xl/workbook.xml",
           "<workbook xmlns:r=\"r\"><sheets><sheet name=\"A\" r:id=\"rId1\"/>"
           "<sheet name=\"X\" r:id=\"nope\"/></sheets></workbook>"}},
         true,
         {"A"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto out = sheets::open(book::xlsx(two, kStrings, false, k.parts), 0);
        ASSERT_EQ(out.has_value(), k.opens);
        // Nothing more to compare: a case that does not open has no sheet names.
        if (!out) continue;
        std::vector<std::string> names;
        for (const auto& s : out->sheets) names.push_back(s.name);
        EXPECT_EQ(names, k.names);
    }
}

TEST(Xlsx, HostilePackages) {
    const std::string good = row(1, c("A1", "1"));
    // A sheet part that inflates to 300 MiB from a package of a few hundred KiB: past the budget.
    std::vector<support::Part> parts = {
        {"_rels/.rels", "<Relationships/>"},
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Big\" r:id=\"rId1\"/>"
         "<sheet name=\"Small\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels_to("worksheets/small.xml")},
        {"xl/worksheets/small.xml", book::worksheet(good)},
    };
    // The oversized part is the one that rId1 points to, the sheet Big. It comes before Small in
    // the workbook, so the test also shows that a sheet is still read after another was given up.
    // The root relationships are empty here, so the workbook has to be found at its usual path.
    const auto bomb =
        support::make_archive(parts, {support::Stream{{"xl/worksheets/sheet1.xml"}, 300u << 20, 1000}});
    const auto out = sheets::open(bomb, 0);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->sheets.size(), 1u);
    EXPECT_EQ(out->sheets[0].name, "Small");

    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> truncated = book::xlsx({{"S", good}});
    // A zip keeps its directory at the end, so cutting the file in half removes the list of its
    // parts.
    truncated.resize(truncated.size() / 2);
    const Case none[] = {
        {"text named like a workbook", {'a', ',', 'b', '\n'}},
        {"empty", {}},
        {"legacy compound file", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0}},
        {"truncated package", truncated},
        {"a zip of something else", support::make_zip({{"word/document.xml", "<w:document/>"}})},
    };
    // None of these is a workbook, and each must give no value; an empty input must be handled
    // before any byte of it is looked at.
    for (const Case& k : none) {
        SCOPED_TRACE(k.label);
        EXPECT_FALSE(sheets::open(k.bytes, 0).has_value());
    }
    // Runs only where the test support can write encrypted parts; elsewhere the step is passed
    // over without a failure.
    if (support::can_encrypt()) {
        // The extra part takes the place of the first sheet with its encryption flag set. The
        // sheet cannot be read, so it is left out like a damaged one and Open remains.
        const auto locked = book::xlsx({{"Locked", good}, {"Open", good}}, {}, false,
                                       {{"xl/worksheets/sheet1.xml", book::worksheet(good), false, true}});
        const auto read = sheets::open(locked, 0);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->sheets.size(), 1u);
        EXPECT_EQ(read->sheets[0].name, "Open");
    }
}

}  // namespace xlsx_test
