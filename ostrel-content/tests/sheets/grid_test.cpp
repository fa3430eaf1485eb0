#include "ostrel_content/sheets/grid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace grid_test {

namespace sheets = ostrel_content::sheets;
using Rows = std::vector<std::vector<std::string>>;

// One long text copied into every cell of the window would hold gigabytes: past the limit the grid says so.
TEST(SheetGrid, HeldTextIsCapped) {
    sheets::Grid g(0, 10'000);
    const std::string text(1000, 'x');
    int kept = 0;
    for (int c = 0; c < 100; ++c) {
        g.use(0, static_cast<std::uint64_t>(c));
        if (!g.put(0, static_cast<std::uint64_t>(c), text)) break;
        ++kept;
    }
    EXPECT_EQ(kept, 10);
}

TEST(SheetGrid, RepeatsAreCountedNotKept) {
    sheets::Grid g(2);
    g.use(5, 3, 1'000'000'000, 1'000'000'000);  // a filled repeat as large as input can state
    EXPECT_TRUE(g.keeps(5, 3));
    EXPECT_TRUE(g.keeps(6, 502));
    EXPECT_FALSE(g.keeps(7, 3));
    EXPECT_FALSE(g.keeps(6, 503));
    ASSERT_TRUE(g.put(6, 4, "a"));
    const auto sheet = std::move(g).finish("R");
    EXPECT_EQ(sheet.table.rows, (Rows{{}, {"", "a"}}));
    EXPECT_EQ(sheet.more_rows, sheets::kMaxRows - 5 - 2);
    EXPECT_EQ(sheet.more_cols, 1'000'000'000u - 500u);
}

// Putting a row at once gives the sheet that putting its cells one by one gives, in order or not.
TEST(SheetGrid, PutRowIsPutOfEachCell) {
    struct Put {
        std::uint64_t row;
        std::uint64_t col;
        std::vector<std::string> cells;
    };
    struct Case {
        const char* label;
        std::vector<Put> puts;
    };
    const Case cases[] = {
        {"rows in order", {{0, 2, {"a", "", "b"}}, {1, 0, {"c"}}, {4, 1, {"d", "e"}}}},
        {"a row before the last", {{5, 0, {"a", "b"}}, {3, 1, {"c"}}, {6, 0, {"d"}}}},
        {"the same row again", {{2, 0, {"a", "b", "c"}}, {2, 1, {"x", ""}}}},
        {"a row left of the window", {{0, 3, {"a"}}, {1, 0, {"b", "c"}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        sheets::Grid whole(0), each(0);
        for (const Put& p : k.puts) {
            whole.use(p.row, p.col, 1, p.cells.size());
            each.use(p.row, p.col, 1, p.cells.size());
            ASSERT_TRUE(whole.put_row(p.row, p.col, p.cells));
            for (std::size_t i = 0; i < p.cells.size(); ++i)
                ASSERT_TRUE(each.put(p.row, p.col + i, p.cells[i]));
        }
        const auto a = std::move(whole).finish("S");
        const auto b = std::move(each).finish("S");
        EXPECT_EQ(a.table, b.table);
        EXPECT_EQ(a.more_rows, b.more_rows);
        EXPECT_EQ(a.more_cols, b.more_cols);
    }
}

// A reader that ends the rows at some row keeps those before it and counts the rest, used or not.
TEST(SheetGrid, EndedRowsAreCounted) {
    sheets::Grid g(0);
    g.use(0, 0, 10, 1);
    ASSERT_TRUE(g.put(0, 0, "a"));
    ASSERT_TRUE(g.put(1, 0, "b"));
    g.end_rows_at(2);
    EXPECT_FALSE(g.keeps(2, 0));
    g.use(20, 0);
    const auto sheet = std::move(g).finish("R");
    EXPECT_EQ(sheet.table.rows, (Rows{{"a"}, {"b"}}));
    EXPECT_EQ(sheet.more_rows, 19u);
}

// A few bytes of a file can name cells at both ends of many rows; the table would hold every cell between
// them. The rows end where the cells would pass the limit, and the rows left out are counted.
TEST(SheetGrid, CellsBetweenUsedOnesAreCapped) {
    struct Case {
        const char* label;
        std::vector<std::uint64_t> first_row_cols;  // row 0
        std::vector<std::uint64_t> cols;            // each later row, put in this order
    };
    const Case cases[] = {
        {"both ends of each row", {0, 499}, {0, 499}},
        {"right end first", {0, 499}, {499, 0}},
        {"only the right end after the first row", {0}, {499}},
    };
    constexpr std::uint64_t kRows = 1000;
    constexpr std::size_t kCells = 5000;  // the cells the limit allows
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        sheets::Grid g(0, kCells * sizeof(std::string));
        for (std::uint64_t r = 0; r < kRows; ++r) {
            for (const std::uint64_t c : r == 0 ? k.first_row_cols : k.cols) {
                g.use(r, c);
                if (g.keeps(r, c)) {
                    ASSERT_TRUE(g.put(r, c, "v"));
                }
            }
        }
        const auto sheet = std::move(g).finish("S");
        std::size_t cells = 0;
        for (std::size_t r = 0; r < sheet.table.rows.size(); ++r) {
            const auto& row = sheet.table.rows[r];
            cells += row.size();
            ASSERT_EQ(row.size(), r == 0 ? k.first_row_cols.back() + 1 : 500u);
            EXPECT_EQ(row.back(), "v");
        }
        EXPECT_LE(cells, kCells);
        EXPECT_GE(sheet.table.rows.size(), 9u);
        EXPECT_EQ(sheet.table.rows.size() + sheet.more_rows, kRows);
    }
}

}  // namespace grid_test
