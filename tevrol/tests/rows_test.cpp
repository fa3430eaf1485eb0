/*
 * Checks the helpers that insert text, insert and remove whole rows, and find the first non-blank
 * column. The tests work on Lines alone, without an editor state, and many arguments lie past the
 * end on purpose. Where a helper both edits and returns something, the result and the remaining
 * text are both checked.
 */
#include "tevrol/actions/vim/rows.hpp"

#include <gtest/gtest.h>

namespace tevrol::actions::vim {
namespace {

// The returned position is just behind the inserted text. In the clamped case row 5, column 9
// becomes row 1, column 1, so "q" lands after "z" and the end is {1, 2}.
TEST(Rows, InsertTextSplitsAtLineFeeds) {
    struct Case {
        const char* name;
        const char* text;
        std::size_t row, col;
        std::u32string_view insert;
        const char* want;
        Position end;
    };
    const Case cases[] = {
        {"two parts", "xy", 0, 1, U"a\nb", "xa\nby", {1, 1}},
        {"no line feed", "xy", 0, 1, U"ab", "xaby", {0, 3}},
        {"clamped row and column", "xy\nz", 5, 9, U"q", "xy\nzq", {1, 2}},
        {"carriage return is a character", "", 0, 0, U"a\r\nb", "a\r\nb", {1, 1}},
        {"trailing line feed", "ab", 0, 2, U"c\n", "abc\n", {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = Lines::from_text(c.text);
        EXPECT_EQ(insert_text(l, c.row, c.col, c.insert), c.end);
        EXPECT_EQ(l.text(), c.want);
    }
}

TEST(Rows, InsertTextIntoNoRowsAddsOneFirst) {
    Lines l;
    EXPECT_EQ(insert_text(l, 0, 0, U"a"), (Position{0, 1}));
    EXPECT_EQ(l.text(), "a");
}

TEST(Rows, RemoveRowsTakesNothingForZeroOrPastTheEnd) {
    auto l = Lines::from_text("a\nb");
    EXPECT_TRUE(remove_rows(l, 0, 0).empty());
    EXPECT_TRUE(remove_rows(l, 2, 1).empty());
    EXPECT_EQ(remove_rows(l, 1, 5), std::vector<Line>{U"b"});
    EXPECT_EQ(l.text(), "a");
}

TEST(Rows, InsertRowsPastTheEndAppends) {
    auto l = Lines::from_text("a");
    insert_rows(l, 7, {U"b", U"c"});
    insert_rows(l, 0, {U"z"});
    EXPECT_EQ(l.text(), "z\na\nb\nc");
}

// The two functions differ on a row of blanks only: for three spaces the first gives the last
// column, 2, and the other the length, 3. Empty and missing rows give 0.
TEST(Rows, FirstNonBlank) {
    auto l = Lines::from_text("   \n\n \tx\nab");
    EXPECT_EQ(first_non_blank(l, 0), 2u);
    EXPECT_EQ(first_non_blank(l, 1), 0u);
    EXPECT_EQ(first_non_blank(l, 2), 2u);
    EXPECT_EQ(first_non_blank(l, 9), 0u);
    EXPECT_EQ(first_non_blank_or_end(l, 0), 3u);
    EXPECT_EQ(first_non_blank_or_end(l, 3), 0u);
    EXPECT_EQ(first_non_blank_or_end(l, 9), 0u);
}

}  // namespace
}  // namespace tevrol::actions::vim
