#include "ostrel_tui/editor/scan_memo.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tevrol/helper/unicode.hpp"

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
// text is held, rows inserted and removed, fences and front matter opened and closed, an older copy put
// back, more changes between two asks than the text keeps on record) gives at every row the state a walk
// from the top gives.
TEST(ScanMemo, AgreesWithAWalkFromTheTopWhileTheTextChanges) {
    static const std::u32string pieces[] = {U"---", U"```",      U"~~~",   U"text",
                                            U"",    U"    code", U"```js", U"é"};
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        auto piece = [&] { return pieces[rng() % std::size(pieces)]; };
        std::vector<tevrol::Line> rows(300);
        for (auto& r : rows) r = piece();
        tevrol::Lines lines(rows);
        tevrol::Lines older = lines;  // put back now and then, as an undo does
        ScanMemo memo;
        for (int round = 0; round < 200; ++round) {
            const tevrol::Lines before = lines;  // a snapshot, so that an edit in place copies its chunk
            if (round % 10 == 0) older = lines;
            // Mostly one change between two asks; now and then more than the text keeps on record.
            const int changes = rng() % 8 == 0 ? 40 : 1;
            for (int k = 0; k < changes; ++k) {
                const std::size_t at = rng() % lines.size();
                switch (rng() % 6) {
                    case 0:
                        lines.insert(at, piece());
                        break;
                    case 1:
                        if (lines.size() > 1) lines.remove(at, 1 + rng() % 3);
                        break;
                    case 2:
                        if (rng() % 4 == 0) lines = older;
                        break;
                    default:
                        lines.edit(at) += rng() % 2 ? U"x" : piece();
                        break;
                }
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

// The state at each row as the rows' whole texts give it.
RowState walked(const tevrol::Lines& lines, std::size_t row) {
    const std::string line0 = lines.empty() ? std::string() : tevrol::helper::to_utf8(lines[0]);
    RowState s;
    s.marks = ostrel_core::md::MarkState::start(line0);
    s.smart_front = line0 == "---";
    for (std::size_t r = 0; r < row; ++r) {
        const std::string line = tevrol::helper::to_utf8(lines[r]);
        (void)s.marks.take(line, r);
        (void)s.smart_fence.take(line);
        if (r > 0 && line.starts_with("---")) s.smart_front = false;
    }
    return s;
}

// Long rows, which the memo does not encode when they can change nothing, between rows that open and
// close fences and front matter, the long ones typed into: the memo gives at every row the state of a
// walk over every row's whole text, whatever a long row starts with.
TEST(ScanMemo, LongRowsLeaveTheStateAsTheirWholeTextsDo) {
    const std::u32string body(ScanMemo::long_row + 10, U'w');
    const std::u32string starts[] = {U"word ", U"  word ", U"\tword ",   U"```",     U"~~~",      U"---",
                                     U"`",     U"\u00e9",  U"\u3000```", U"   ``` ", U"[[link]] "};
    for (const std::u32string& start : starts) {
        SCOPED_TRACE(tevrol::helper::to_utf8(start));
        const std::u32string row = start + body;
        const std::u32string blanks(ScanMemo::long_row + 10, U' ');
        const std::u32string ticks(ScanMemo::long_row + 10, U'`');
        for (const bool front : {false, true}) {
            std::vector<tevrol::Line> rows;
            if (front) rows = {U"---", row, U"---"};
            for (const std::u32string& r :
                 {row, std::u32string(U"```"), row, blanks, row, ticks, row, std::u32string(U"~~~~"), row,
                  std::u32string(U"~~~~"), row, std::u32string(U"---"), row})
                rows.push_back(r);
            tevrol::Lines lines(rows);
            ScanMemo memo;
            for (int round = 0; round < 3; ++round) {
                for (std::size_t at = 0; at <= lines.size(); ++at)
                    expect_same(memo.at(lines, at), walked(lines, at),
                                "round " + std::to_string(round) + " row " + std::to_string(at));
                const std::size_t typed = round == 0 ? 0 : lines.size() - 1;
                lines.edit(typed, lines.len(typed), 0) += U"x";
            }
        }
    }
}

// A long row typed into (at its end mostly, in its middle now and then, with Backspace, characters that
// open and close links, code and tags) and read up to a reach that moves: its marks are
// at every step those of a whole read of the row.
TEST(ScanMemo, LongRowMarksAgreeWithAWholeReadWhileTyped) {
    namespace md = ostrel_core::md;
    static const std::u32string words[] = {U"word ",   U"[[link]] ", U"#tag ", U"`code` ", U"![[embed]] ",
                                           U"[[open ", U"` ",        U"# ",    U"[x] "};
    static const char32_t typed[] = {U'a', U'b', U' ', U']', U'[', U'`', U'#', U'!', U'-', U'/'};
    struct Case {
        const char* name;
        std::u32string start;  // the row's first words, then words until it is long
        unsigned seed;
    };
    const Case cases[] = {
        {"plain", U"", 1},
        {"an opener left open at the start", U"` and [[ ", 2},
        {"a fence's line", U"```", 3},
        {"a heading", U"## ", 4},
        {"a character outside ASCII", U"caf\u00e9 [[x]] ", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(c.seed);
        std::u32string row = c.start;
        while (row.size() <= ScanMemo::long_row + 500) row += words[rng() % std::size(words)];
        tevrol::Lines lines{U"intro", row};
        ScanMemo memo;
        std::size_t reach = row.size() + 100;
        for (int step = 0; step < 400; ++step) {
            const std::size_t len = lines.len(1);
            const unsigned op = rng() % 20;
            if (op < 12) {
                lines.edit(1, len, 0) += typed[rng() % std::size(typed)];
            } else if (op < 14) {
                const std::size_t at = rng() % len;
                lines.edit(1, at, len - at).insert(at, 1, typed[rng() % std::size(typed)]);
            } else if (op < 16) {
                lines.edit(1, len - 1, 0).pop_back();
            } else if (op < 17) {
                const std::size_t at = rng() % len;
                lines.edit(1, at, len - at - 1).erase(at, 1);
            } else {
                reach = ScanMemo::long_row + rng() % (len + 200 - ScanMemo::long_row);
            }
            const md::MarkState state = ScanMemo().at(lines, 1).marks;
            std::vector<md::SourceMark> want;
            md::source_marks_from(tevrol::helper::to_utf8(lines[1].substr(0, reach)), 1, state, want);
            ASSERT_EQ(memo.long_row_marks(lines, 1, reach, state), want) << "step " << step;
        }
    }
}

}  // namespace scan_memo_test
