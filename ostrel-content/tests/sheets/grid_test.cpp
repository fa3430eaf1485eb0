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

}  // namespace grid_test
