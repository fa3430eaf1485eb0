/*
 * Checks how tables become rows of text: `column_widths` by itself, then `table_of` for cells made
 * of pieces and `file_table` for cells of plain strings with a row limit. A `Builder` made for a
 * page width takes the table, `checked` turns it into a `Page`, and `row_texts` gives the rows to
 * compare. Padding and box characters are part of the expected rows, so the tests fix column
 * widths as well as words.
 */
#include "ostrel_tui/read/table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/read/builder.hpp"

namespace ostrel_tui::read {
namespace table_test {

using Cells = std::vector<std::vector<std::vector<Piece>>>;

std::vector<std::string> row_texts(const Page& page) {
    std::vector<std::string> rows;
    for (const auto& r : page.rows) rows.push_back(row_text(r));
    return rows;
}

// Uses the builder up, so everything must have been added before. ADD_FAILURE does not end the
// test: the rows of a faulty page are still compared, which helps to see what went wrong.
Page checked(Builder&& b) {
    Page page = std::move(b).take();
    if (const auto fault = page.fault()) ADD_FAILURE() << *fault;
    return page;
}

// Cells of plain text, one piece each.
Cells plain(const std::vector<std::vector<std::string>>& rows) {
    Cells cells;
    for (const auto& r : rows) {
        auto& row = cells.emplace_back();
        for (const auto& c : r) row.push_back({piece(c, {})});
    }
    return cells;
}

TEST(TableOf, ColumnsShrinkWidestFirst) {
    struct Case {
        const char* name;
        std::vector<std::size_t> natural;
        std::size_t room;
        std::vector<std::size_t> widths;
    };
    // 40 + 40 + 10 is one more than 89, so one column comes off the right one of the two widest.
    // At 60 the column of 10 is left alone and the others share 50. The floor of 3 stops the
    // shrinking but widens nothing: a 2 stays 2. Once the floor is reached the sum may exceed the
    // room, as 12 does for 5.
    const Case cases[] = {
        {"fits: unchanged", {5, 6}, 20, {5, 6}},
        {"two wide columns shrink alternately, the right one first", {40, 40, 10}, 89, {40, 39, 10}},
        {"down to the room", {40, 40, 10}, 60, {25, 25, 10}},
        {"never below 3", {40, 40, 10}, 9, {3, 3, 3}},
        {"narrow columns stay", {2, 2, 30}, 9, {2, 2, 5}},
        {"a column of a megabyte", {1'000'000, 5, 1'000'000}, 31, {13, 5, 13}},
        {"a table that cannot shrink stays wider than the room", {3, 3, 3, 3}, 5, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(column_widths(c.natural, c.room), c.widths);
    }
}

TEST(TableOf, Layout) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::size_t columns;
        bool header;
        std::size_t width;
        std::vector<std::string> expected;
    };
    // Cells are parted by ` │ `, three columns wide. At width 12 two cells therefore share 9: `x`
    // takes 1 and the other gets 8, too few for its 13, so `three` goes to a second row.
    const Case cases[] = {
        {"a header, its rule and a row",
         {{"a", "bb"}, {"ccc", "d"}},
         2,
         true,
         40,
         {"a   │ bb", "────┼───", "ccc │ d "}},
        {"no header, no rule", {{"a", "bb"}}, 2, false, 40, {"a │ bb"}},
        {"a cell wider than its room wraps; the other is padded",
         {{"x", "one two three"}},
         2,
         false,
         12,
         {"x │ one two ", "  │ three   "}},
        {"no columns: nothing", {{"a"}}, 0, true, 40, {}},
        {"an empty cell keeps its column", {{"", "b"}}, 2, false, 40, {"  │ b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b(c.width, true);
        b.table_of(plain(c.rows), c.columns, c.header);
        EXPECT_EQ(row_texts(checked(std::move(b))), c.expected);
    }
}

// A link in a cell is found where the cell is drawn, on the row its words land, and cell texts can be found.
TEST(TableOf, LinksAndTextsMoveWithTheCells) {
    Builder b(14, true);
    b.prefix = {termkit::Span("> ")};
    // Registered before the cells are built, because the piece refers to the link by the number
    // returned here.
    const std::size_t link = b.link(target::Web{"https://example.org"});
    Cells cells = plain({{"key", "value"}, {"x", ""}});
    cells[1][1] = {piece("see ", {}), piece("the site", {}, link)};
    b.table_of(cells, 2, true);
    const Page page = checked(std::move(b));
    const std::vector<std::string> expected{"> key │ value ", "> ────┼───────", "> x   │ see   ",
                                            ">     │ the   ", ">     │ site  "};
    EXPECT_EQ(row_texts(page), expected);
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].row, 3u);
    // These are bytes of the row's text, not screen columns: `│` takes three bytes, so 2 + 3 + 5 =
    // 10, while on screen the cell begins at column 8. The end is one past the last byte. The link
    // lands on rows 3 and 4 because its column is 6 wide (14 - 2 - 3 - 3) and `see the` needs 7.
    const std::vector<Spot> spots{{3, 10, 13}, {4, 10, 14}};  // after "> ", "key" and " │ "
    EXPECT_EQ(page.links[0].spots, spots);
    const std::vector<Hit> hits = page.find("value");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].row, 0u);
    EXPECT_EQ(hits[0].col, 10u);
}

TEST(FileTable, Limits) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> rows;
        std::size_t columns;
        std::size_t limit;
        std::size_t width;
        std::vector<std::string> expected;
    };
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(std::string(1, static_cast<char>('a' + i)));
    const std::string long_cell(300, 'z');
    // The limit counts rows below the header: four with a limit of 2 leave 2 to report. Columns
    // are dropped by page width even if they would fit: twelve single letters need 12 + 11 * 3 =
    // 45 of 80, yet eight are shown. The notes wrap at the page width like other text. Blank lines
    // after a cell's first line do not count as more, so `three` gets no `…`.
    const Case cases[] = {
        {"only a header row: no rule", {{"h1", "h2"}}, 2, 10, 80, {"h1 │ h2"}},
        {"twelve columns on 80 show eight",
         {twelve},
         12,
         10,
         80,
         {"a │ b │ c │ d │ e │ f │ g │ h", "Only the first 8 columns are shown."}},
        {"rows past the limit are counted",
         {{"h"}, {"1"}, {"2"}, {"3"}, {"4"}},
         1,
         2,
         80,
         {"h", "─", "1", "2", "2 more rows are not shown here."}},
        {"one row past the limit, and one column shown",
         {{"h", "i"}, {"1", "x"}, {"2", "y"}},
         2,
         1,
         15,
         {"h", "─", "1", "1 more row is", "not shown here.", "Only the first", "column is", "shown."}},
        {"a cell's first line, and … when more follows",
         {{"h"}, {"one\r\ntwo"}, {"three\n  \n"}},
         1,
         10,
         80,
         {"h    ", "─────", "one… ", "three"}},
        {"a missing cell is empty", {{"h1", "h2"}, {"x"}}, 2, 10, 80, {"h1 │ h2", "───┼───", "x  │   "}},
        {"a narrow page still shows one column",
         {{"h1", "h2"}},
         2,
         10,
         12,
         {"h1", "Only the", "first column", "is shown."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder b(c.width, true);
        b.file_table(c.rows, c.columns, c.limit);
        EXPECT_EQ(row_texts(checked(std::move(b))), c.expected);
    }

    // A long cell keeps 200 characters and " …"; header cells are bold.
    Builder b(500, true);
    const std::vector<std::vector<std::string>> rows{{"h"}, {long_cell}};
    b.file_table(rows, 1, 10);
    const Page page = checked(std::move(b));
    // Header, rule and one row for the cell. The page is 500 wide and the cut cell takes 202, so
    // the shortening comes from the limit of 200 and not from wrapping.
    ASSERT_EQ(page.rows.size(), 3u);
    EXPECT_EQ(row_text(page.rows[2]), std::string(200, 'z') + " …");
    EXPECT_TRUE(page.rows[0].spans[0].style.add.has(termkit::Modifier::Bold));
}

}  // namespace table_test
}  // namespace ostrel_tui::read
