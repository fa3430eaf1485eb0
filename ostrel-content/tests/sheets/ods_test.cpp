/*
 * Checks how OpenDocument spreadsheets become sheets. The table XML is written with the `book`
 * helpers, packed into a package in memory, opened through `sheets::open`, and the result is
 * compared with literal rows. The cases go from the text of a single cell, over repeat counts far
 * larger than what may be held, to several tables with damage among them. Rows and columns that
 * are not kept must turn up in `more_rows` and `more_cols`, so the expected counts are worked out
 * from the repeat numbers in the XML.
 */
#include "ostrel_content/sheets/ods.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_package.hpp"
#include "ostrel_content/sheets/grid.hpp"
#include "ostrel_content/sheets/sheets.hpp"

namespace ods_test {

namespace sheets = ostrel_content::sheets;
using book::tc;
using book::tr;
using Rows = std::vector<std::vector<std::string>>;

// Ends right before the value, so each use brings its own quotes, as in `kFloat + "\"2\""`, and
// can add further attributes after them.
const std::string kFloat = "office:value-type=\"float\" office:value=";

// A cap of 0 sets no row limit of the caller's. The check is an EXPECT because ASSERT cannot be
// used in a function that returns a value; on failure an empty book comes back, so the caller's
// check on the number of sheets fails before any sheet is indexed.
sheets::Book open_tables(const std::string& tables, std::size_t cap = 0) {
    auto out = sheets::open(book::ods(tables), cap);
    EXPECT_TRUE(out.has_value());
    return out ? *out : sheets::Book{};
}

TEST(Ods, CellTexts) {
    struct Case {
        const char* label;
        std::string cell;
        std::string text;
    };
    // Where a cell has both a value and a paragraph, the two mostly differ, so the result tells
    // which was read: "2" and not "2.00", "0.125" and not "12.5%", "attr" and not "para". The
    // paragraph counts when there is no value type or the number does not parse. An empty
    // paragraph still adds its line feed, which gives the blank line in "one\n\nthree", and
    // `text:s` without a count is one blank.
    const Case cases[] = {
        {"float", tc(kFloat + "\"2\"", "<text:p>2.00</text:p>"), "2"},
        {"percentage",
         tc("office:value-type=\"percentage\" office:value=\"0.125\"", "<text:p>12.5%</text:p>"), "0.125"},
        {"currency", tc("office:value-type=\"currency\" office:currency=\"EUR\" office:value=\"-3.5\""),
         "-3.5"},
        {"date as its ISO text", tc("office:value-type=\"date\" office:date-value=\"2023-03-15T18:30:00\""),
         "2023-03-15T18:30:00"},
        {"duration as its ISO text", tc("office:value-type=\"time\" office:time-value=\"PT36H00M00S\""),
         "PT36H00M00S"},
        {"boolean",
         tc("office:value-type=\"boolean\" office:boolean-value=\"true\"", "<text:p>TRUE</text:p>"), "TRUE"},
        {"paragraphs joined with LF",
         tc("office:value-type=\"string\"", "<text:p>one</text:p><text:p/><text:p>three</text:p>"),
         "one\n\nthree"},
        {"blanks, tabs, line breaks and spans",
         tc("office:value-type=\"string\"",
            "<text:p>a<text:s text:c=\"3\"/>b<text:s/>c<text:tab/>d<text:line-break/><text:span>e</text:span>"
            "</text:p>"),
         "a   b c\td\ne"},
        {"a note is no part of the text",
         tc("office:value-type=\"string\"",
            "<office:annotation><text:p>note</text:p></office:annotation><text:p>shown</text:p>"),
         "shown"},
        {"string value attribute",
         tc("office:value-type=\"string\" office:string-value=\"attr\"", "<text:p>para</text:p>"), "attr"},
        {"no value type: the text", tc("table:style-name=\"ce1\"", "<text:p>#DIV/0!</text:p>"), "#DIV/0!"},
        {"float that does not parse: the text", tc(kFloat + "\"x\"", "<text:p>shown</text:p>"), "shown"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto b = open_tables(book::table("T", tr(k.cell)));
        ASSERT_EQ(b.sheets.size(), 1u);
        EXPECT_EQ(b.sheets[0].table.rows, (Rows{{k.text}}));
    }
}

TEST(Ods, Repeats) {
    struct Case {
        const char* label;
        std::string rows;
        std::size_t cap;
        Rows want;
        std::uint64_t more_rows;
        std::uint64_t more_cols;
    };
    const std::string one = tc(kFloat + "\"1\"");
    const std::string empty_wide = tc("table:number-columns-repeated=\"999999999\"");
    // The kept range begins at the first cell with a value, so empty repeats before or after the
    // data add neither rows nor counts, while an empty row between two filled ones stays. In the
    // capped case 1000000 + 1 rows are stated and 3 kept, leaving 999998. In the wide case 500 of
    // 999999999 columns are kept, leaving 999999499; its cap of 2 changes nothing, as there is one
    // row.
    const Case cases[] = {
        {"repeated cells with a value", tr(tc(kFloat + "\"7\" table:number-columns-repeated=\"3\"")), 0,
         Rows{{"7", "7", "7"}}, 0, 0},
        {"empty repeats cost nothing",
         tr(one + empty_wide) + tr(empty_wide, "table:number-rows-repeated=\"999999999\""), 0, Rows{{"1"}}, 0,
         0},
        {"empty cells and rows before the data are outside the range",
         tr(empty_wide, "table:number-rows-repeated=\"2\"") +
             tr(tc("table:number-columns-repeated=\"2\"") + one),
         0, Rows{{"1"}}, 0, 0},
        {"repeated rows with a value under the cap",
         tr(one, "table:number-rows-repeated=\"1000000\"") + tr(tc(kFloat + "\"2\"")), 3,
         Rows{{"1"}, {"1"}, {"1"}}, 1000001 - 3, 0},
        {"a filled repeat past column 500 is counted",
         tr(tc(kFloat + "\"5\" table:number-columns-repeated=\"999999999\"")), 2,
         Rows{std::vector<std::string>(500, "5")}, 0, 999999999 - 500},
        {"covered cells take their column", tr(one + "<table:covered-table-cell/>" + one), 0,
         Rows{{"1", "", "1"}}, 0, 0},
        {"empty row inside the data stays", tr(one) + tr(empty_wide) + tr(one), 0, Rows{{"1"}, {}, {"1"}}, 0,
         0},
        {"rows inside groups and header rows",
         "<table:table-header-rows>" + tr(one) + "</table:table-header-rows><table:table-row-group>" +
             tr(one) + "</table:table-row-group>",
         0, Rows{{"1"}, {"1"}}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto b = open_tables(book::table("T", k.rows), k.cap);
        ASSERT_EQ(b.sheets.size(), 1u);
        EXPECT_EQ(b.sheets[0].table.rows, k.want);
        EXPECT_EQ(b.sheets[0].more_rows, k.more_rows);
        EXPECT_EQ(b.sheets[0].more_cols, k.more_cols);
    }
}

// A few bytes of XML can state a filled row repeated a billion times across a billion columns: the cells a
// table makes by repeating are bounded, the rows past that point are counted, and no row is cut short.
TEST(Ods, FilledRepeatsAreBounded) {
    struct Case {
        const char* label;
        std::string rows;
        std::size_t cap;
        std::vector<std::string> row;  // every kept row
        std::size_t kept;
        std::uint64_t more_rows;
        std::uint64_t more_cols;
    };
    const std::string x_wide =
        tc("office:value-type=\"string\" table:number-columns-repeated=\"999999999\"", "<text:p>X</text:p>");
    const std::vector<std::string> xs(sheets::kMaxCols, "X");
    // Rows of 500 cells within the budget: the first makes 499 of its cells, each later one all 500.
    const std::size_t fit = 1 + (sheets::kMaxCopies - 499) / 500;
    // The columns left out are counted once for the sheet, not once per row, so every case expects
    // this same number however many rows it keeps.
    const std::uint64_t wide = 999999999 - sheets::kMaxCols;
    // With 999999999 rows stated, the count stops at `kMaxRows`, hence `kMaxRows - fit` rows left
    // out. The last case states 1000 + 1 rows, below that limit, hence `1001 - fit`. The
    // expectations need `fit` to lie between 10 and 1000: the cap of 10 has to be reached before
    // the budget, and the budget has to run out within the thousand repeats.
    const Case cases[] = {
        {"a filled row repeated past every limit", tr(x_wide, "table:number-rows-repeated=\"999999999\""), 0,
         xs, fit, sheets::kMaxRows - fit, wide},
        {"the same under the row cap", tr(x_wide, "table:number-rows-repeated=\"999999999\""), 50000, xs, fit,
         sheets::kMaxRows - fit, wide},
        {"the row cap first", tr(x_wide, "table:number-rows-repeated=\"999999999\""), 10, xs, 10,
         sheets::kMaxRows - 10, wide},
        {"rows after the cut are counted",
         tr(x_wide, "table:number-rows-repeated=\"1000\"") + tr(tc(kFloat + "\"2\"")), 0, xs, fit, 1001 - fit,
         wide},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto b = open_tables(book::table("R", k.rows) + book::table("Next", tr(x_wide)), k.cap);
        ASSERT_EQ(b.sheets.size(), 2u);
        const auto& s = b.sheets[0];
        EXPECT_EQ(s.table.rows.size(), k.kept);
        // Compared inside EXPECT_TRUE, so a mismatch reports just false; EXPECT_EQ would print
        // cells of both tables, each row 500 wide.
        EXPECT_TRUE(s.table.rows == Rows(k.kept, k.row));
        EXPECT_EQ(s.more_rows, k.more_rows);
        EXPECT_EQ(s.more_cols, k.more_cols);
        // Each table has a budget of its own.
        EXPECT_EQ(b.sheets[1].table.rows, Rows{xs});
    }
}

TEST(Ods, TablesAndDamage) {
    const std::string one = tr(tc(kFloat + "\"1\""));
    // The table without rows must keep its place between the other two, and the entity in the last
    // name must be decoded.
    const auto b = open_tables(book::table("First", one) + "<table:table table:name=\"Empty\"/>" +
                               book::table("Last &amp; least", one));
    ASSERT_EQ(b.sheets.size(), 3u);
    EXPECT_EQ(b.sheets[0].name, "First");
    EXPECT_EQ(b.sheets[1].name, "Empty");
    EXPECT_EQ(b.sheets[1].table.width, 0u);
    EXPECT_EQ(b.sheets[2].name, "Last & least");
    EXPECT_EQ(b.markdown(0),
              "## First\n\n| 1 |\n| --- |\n\n## Empty\n\n(empty)\n\n## Last & least\n\n| 1 |\n| --- |\n");

    // Damage loses the table it is in and all later ones.
    const auto cut =
        sheets::open(support::make_zip(
                         {{"content.xml", book::content(book::table("Kept", one) +
                                                        "<table:table table:name=\"Broken\"><table:table-row>"
                                                        "</table:table>")}}),
                     0);
    // The broken table closes while its row is still open. "Kept" was complete before that point,
    // so the package still gives a book.
    ASSERT_TRUE(cut.has_value());
    ASSERT_EQ(cut->sheets.size(), 1u);
    EXPECT_EQ(cut->sheets[0].name, "Kept");

    // Text that is not UTF-8 loses its table only.
    const auto mixed =
        open_tables(book::table("Bad", tr(tc("office:value-type=\"string\"", "<text:p>\xC3\x28</text:p>"))) +
                    book::table("Good", one));
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. The XML around it
    // is well formed, so reading goes on with the next table.
    ASSERT_EQ(mixed.sheets.size(), 1u);
    EXPECT_EQ(mixed.sheets[0].name, "Good");

    struct Case {
        const char* label;
        std::vector<std::uint8_t> bytes;
    };
    // No book at all comes back when damage leaves no table, when the document is not a
    // spreadsheet, or when the content part is absent. That differs from the valid spreadsheet
    // without tables below, which gives a book.
    const Case none[] = {
        {"only table broken",
         support::make_zip(
             {{"content.xml", book::content("<table:table table:name=\"B\"><table:table-row>")}})},
        {"a text document",
         support::make_zip({{"content.xml",
                             "<office:document-content><office:body><office:text><text:p>x"
                             "</text:p></office:text></office:body></office:document-content>"}})},
        {"no content", support::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}})},
    };
    for (const Case& k : none) {
        SCOPED_TRACE(k.label);
        EXPECT_FALSE(sheets::open(k.bytes, 0).has_value());
    }
    // A spreadsheet of no tables is a workbook of no sheets.
    const auto bare = sheets::open(book::ods(""), 0);
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->sheets.empty());
}

}  // namespace ods_test
