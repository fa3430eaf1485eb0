/*
 * Checks how a click on a line of the history list is turned into the entry drawn there, or into
 * none. One table of cases feeds history_pick a HistoryShape, the selected entry, the height of
 * the list and the clicked line. Lines count from the top of what is shown, so a list scrolled to
 * its selection gives another entry for the same line.
 */
#include "ostrel_tui/mouse/history_hit.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace history_hit_test {

using ostrel_tui::mouse::history_pick;
using ostrel_tui::mouse::HistoryShape;

TEST(HistoryPick, RowsToEntries) {
    struct Case {
        std::string name;
        HistoryShape shape;
        std::size_t selected, height, line;
        std::optional<std::size_t> want;
    };
    // Two header lines, the uncommitted row, three commits (rows 3–8), the row that reads more (9).
    const HistoryShape full{2, true, 3, 2};
    // The same rows as in full, but row 9 picks nothing as long as the read runs.
    const HistoryShape reading{2, true, 3, 1};
    // One header line, no uncommitted row, two commits at rows 1–2 and 3–4 and nothing to read
    // after them, so row 5 is already past the end.
    const HistoryShape clean{1, false, 2, 0};
    const Case cases[] = {
        {"a header line", full, 0, 20, 1, std::nullopt},
        {"the uncommitted changes", full, 0, 20, 2, 0},
        {"a commit's first row", full, 0, 20, 3, 1},
        {"a commit's second row", full, 0, 20, 4, 1},
        {"the last commit", full, 0, 20, 8, 3},
        {"the row that reads more", full, 0, 20, 9, 4},
        {"the row while more is being read", reading, 0, 20, 9, std::nullopt},
        {"past the end", full, 0, 20, 10, std::nullopt},
        {"without uncommitted changes the commits start at once", clean, 0, 20, 1, 0},
        {"and take two rows each", clean, 0, 20, 4, 1},
        {"nothing more: the end", clean, 0, 20, 5, std::nullopt},
        // Five rows high with the last entry selected: its row (9) + 3 − 5 = 7, capped at 10 − 5 = 5.
        {"scrolled to the selection: the top line", full, 4, 5, 0, 2},
        {"scrolled: the last line", full, 4, 5, 4, 4},
        // The second commit selected (row 5): top 5 + 3 − 5 = 3.
        {"scrolled less", full, 2, 5, 0, 1},
        {"a selection past the entries counts as the last", full, 40, 5, 4, 4},
        {"an empty history", HistoryShape{2, false, 0, 0}, 0, 5, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(history_pick(c.shape, c.selected, c.height, c.line), c.want);
    }
}

}  // namespace history_hit_test
