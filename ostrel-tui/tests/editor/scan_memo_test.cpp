#include "ostrel_tui/editor/scan_memo.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace scan_memo_test {

using ostrel_tui::editor::RowState;
using ostrel_tui::editor::ScanMemo;

void expect_same(const RowState& got, const RowState& want, const std::string& where) {
    EXPECT_EQ(got.marks.front_matter, want.marks.front_matter) << where;
    EXPECT_EQ(got.marks.in_front, want.marks.in_front) << where;
    EXPECT_TRUE(got.marks.fence == want.marks.fence) << where;
    EXPECT_TRUE(got.smart_fence == want.smart_fence) << where;
    EXPECT_EQ(got.smart_front, want.smart_front) << where;
}

// A memo asked again and again while the text is edited (rows changed in place while an older copy of the
// text is held, rows inserted and removed, fences and front matter opened and closed) gives at every row
// the state a walk from the top gives.
TEST(ScanMemo, AgreesWithAWalkFromTheTopWhileTheTextChanges) {
    static const std::u32string pieces[] = {U"---", U"```",      U"~~~",   U"text",
                                            U"",    U"    code", U"```js", U"é"};
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        auto piece = [&] { return pieces[rng() % std::size(pieces)]; };
        std::vector<tevrol::Line> rows(300);
        for (auto& r : rows) r = piece();
        tevrol::Lines lines(rows);
        ScanMemo memo;
        for (int round = 0; round < 200; ++round) {
            const tevrol::Lines before = lines;  // a snapshot, so that an edit in place copies its chunk
            const std::size_t at = rng() % lines.size();
            switch (rng() % 4) {
                case 0:
                    lines.insert(at, piece());
                    break;
                case 1:
                    if (lines.size() > 1) lines.remove(at, 1 + rng() % 3);
                    break;
                default:
                    lines.edit(at) += rng() % 2 ? U"x" : piece();
                    break;
            }
            for (int ask = 0; ask < 3; ++ask) {
                const std::size_t row = rng() % (lines.size() + 1);
                ScanMemo fresh;
                expect_same(memo.at(lines, row), fresh.at(lines, row),
                            "seed " + std::to_string(seed) + " round " + std::to_string(round) + " row " +
                                std::to_string(row));
            }
            (void)before;
        }
    }
}

}  // namespace scan_memo_test
