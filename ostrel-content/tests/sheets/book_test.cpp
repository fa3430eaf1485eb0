/*
 * Checks the markdown that a `Book` gives for its sheets: headings, tables, escapes and the
 * notices of rows and columns left out. Books are built in memory through `sheet` and `numbered`,
 * without opening a workbook. Each case is then compared with the whole expected text, blank lines
 * included.
 */
#include "ostrel_content/sheets/book.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace book_test {

namespace sheets = ostrel_content::sheets;

// The width is that of the longest row, or 0 without rows; shorter rows stay short, so filling
// them is left to the writer under test.
sheets::Sheet sheet(std::string name, std::vector<std::vector<std::string>> rows, std::uint64_t more_rows = 0,
                    std::uint64_t more_cols = 0) {
    sheets::Sheet s;
    s.name = std::move(name);
    for (const auto& r : rows) s.table.width = std::max(s.table.width, r.size());
    s.table.rows = std::move(rows);
    s.more_rows = more_rows;
    s.more_cols = more_cols;
    return s;
}

std::vector<std::vector<std::string>> numbered(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({"r" + std::to_string(i), "x"});
    return rows;
}

TEST(SheetMarkdown, Tables) {
    struct Case {
        const char* label;
        sheets::Book book;
        // The most rows written below the header, with 0 for no limit. Ten rows with a cap of 3
        // give the header r1, then r2 to r4, and 6 are reported as left out.
        std::size_t cap;
        std::string markdown;
    };
    // In the escape case the backslash has to be doubled before the bar gets its own: `a\|b` gives
    // `a\\\|b`, while the other order would double the new backslash too. A "\r\n" becomes one
    // blank, not two.
    const Case cases[] = {
        {"no sheets", {}, 0, ""},
        {"empty sheet", {{sheet("S", {})}}, 0, "## S\n\n(empty)\n"},
        {"empty sheet says nothing of counts", {{sheet("S", {}, 4, 2)}}, 0, "## S\n\n(empty)\n"},
        {"header, separator, ragged rows filled",
         {{sheet("Data", {{"a", "b", "c"}, {"1"}, {}, {"x", "", "z"}})}},
         0,
         "## Data\n\n| a | b | c |\n| --- | --- | --- |\n| 1 |  |  |\n|  |  |  |\n| x |  | z |\n"},
        {"escapes in order",
         {{sheet("E", {{"a\\|b", "l1\r\nl2\rl3\nl4"}})}},
         0,
         "## E\n\n| a\\\\\\|b | l1 l2 l3 l4 |\n| --- | --- |\n"},
        {"two sheets apart by a blank line",
         {{sheet("A", {{"1"}}), sheet("B", {})}},
         0,
         "## A\n\n| 1 |\n| --- |\n\n## B\n\n(empty)\n"},
        {"opened with the cap 5, written with 5",
         {{sheet("S", numbered(5), 5)}},
         5,
         "## S\n\n| r1 | x |\n| --- | --- |\n| r2 | x |\n| r3 | x |\n| r4 | x |\n| r5 | x |\n"
         "\n[5 more rows are not given.]\n"},
        {"opened without a cap, written with 3",
         {{sheet("S", numbered(10))}},
         3,
         "## S\n\n| r1 | x |\n| --- | --- |\n| r2 | x |\n| r3 | x |\n| r4 | x |\n"
         "\n[6 more rows are not given.]\n"},
        {"columns left out",
         {{sheet("W", {{"a"}}, 0, 100)}},
         0,
         "## W\n\n| a |\n| --- |\n\n[100 more columns are not given.]\n"},
        {"both notices",
         {{sheet("W", {{"a"}, {"b"}}, 7, 1)}},
         0,
         "## W\n\n| a |\n| --- |\n| b |\n\n[7 more rows are not given.]\n\n[1 more columns are not "
         "given.]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.book.markdown(c.cap), c.markdown);
    }
}

}  // namespace book_test
