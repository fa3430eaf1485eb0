// Vim motions typed in Normal mode: where the cursor goes, and where it stays for want of a target.
#include <gtest/gtest.h>

#include "support/key_case.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/motion.hpp"
#include "tevrol/actions/vim/walk.hpp"

namespace tevrol::actions::vim {
namespace motion_target_test {

using motion::MotionKey;
using testing::check;
using testing::KeyCase;

// A case gives the text with its cursor, the keys, and the text with the cursor expected
// afterwards. Counts too large stop at the last character or row, as with 9l or 999999j. 2$ and 2_
// go one row down, since a count of 1 means the current row. The "|" among the keys is the motion
// to a column counted from 1, so 3| goes to column 2.
TEST(VimMotion, CharactersAndRows) {
    const KeyCase cases[] = {
        {"hel|lo", "h", "he|llo"},
        {"|hello", "h", "|hello"},
        {"hel|lo", "9l", "hell|o"},
        {"hell|o", "l", "hell|o"},
        {"hel|lo", "<Left><Right><Right>", "hell|o"},
        // j and k keep the column they were given, even through a shorter row.
        {"abcd|ef\nab\nabcdef", "j", "abcdef\nab|>4\nabcdef"},
        {"abcd|ef\nab\nabcdef", "jj", "abcdef\nab\nabcd|ef"},
        {"a\n|b", "j", "a\n|b"},
        {"|a\nb", "k", "|a\nb"},
        {"x\ny\n|z", "5k", "|x\ny\nz"},
        {"|x\ny\nz", "999999j", "x\ny\n|z"},
        {"  ab|c", "0", "|  abc"},
        {"  ab|c", "<Home>", "|  abc"},
        {"  ab|c", "^", "  |abc"},
        {"   |", "^", "  | "},
        {"|", "^", "|"},
        {"a|b\n  cd", "2_", "ab\n  |cd"},
        {"a|b\n  cd", "_", "|ab\n  cd"},
        {"a|bc\nde", "$", "ab|c\nde"},
        {"a|bc\nde", "2$", "abc\nd|e"},
        {"a|bc\nde", "9$", "abc\nd|e"},
        {"|abcdef", "3|", "ab|cdef"},
        {"|abcdef", "9|", "abcde|f"},
        {"ab|c", "|", "|abc"},
        {"a\n  b\n|c", "gg", "|a\n  b\nc"},
        {"a\n  b\n|c", "2gg", "a\n  |b\nc"},
        {"a\n  b\n|c", "9gg", "a\n  b\n|c"},
        {"|a\nb\n  c", "G", "a\nb\n  |c"},
        {"a\nb\n|c", "1G", "|a\nb\nc"},
    };
    // Run with the default view, unlike the screen row cases, which pass a width and height of
    // their own.
    for (const auto& c : cases) check(c);
}

// Lower-case motions stop between letters and punctuation, upper-case ones only at blanks. An
// empty row is a stop for w, b and ge, but e passes over it. Letters such as "é" and "界" belong to
// one word. At the start of the text b and ge differ: from "  |foo" b still goes to column 0,
// while ge finds no earlier word end and stays.
TEST(VimMotion, Words) {
    const KeyCase cases[] = {
        {"|foo bar", "w", "foo |bar"},
        {"|foo.bar baz", "w", "foo|.bar baz"},
        {"|foo.bar baz", "W", "foo.bar |baz"},
        {"|a b c d", "3w", "a b c |d"},
        // The last word of the text: w stays on its last character.
        {"foo |bar", "w", "foo ba|r"},
        {"foo ba|r", "w", "foo ba|r"},
        {"fo|o\n\nbar", "w", "foo\n|\nbar"},
        {"foo | \nbar", "w", "foo  \n|bar"},
        {"é|t界 x", "w", "ét界 |x"},
        {"|foo bar", "e", "fo|o bar"},
        {"fo|o bar", "e", "foo ba|r"},
        {"foo ba|r", "e", "foo ba|r"},
        {"|a\n\n  bc", "e", "a\n\n  b|c"},
        {"|a.b", "E", "a.|b"},
        {"|ab cd ef", "2e", "ab c|d ef"},
        {"foo b|ar", "b", "foo |bar"},
        {"foo\n|bar", "b", "|foo\nbar"},
        {"\n|bar", "b", "|\nbar"},
        {"foo  \n|bar", "b", "|foo  \nbar"},
        {"|foo", "b", "|foo"},
        {"  |foo", "b", "|  foo"},
        {"foo.b|ar", "b", "foo.|bar"},
        {"foo.b|ar", "B", "|foo.bar"},
        {"a b c |d", "3b", "|a b c d"},
        {"foo b|ar", "ge", "fo|o bar"},
        {"foo\n|bar", "ge", "fo|o\nbar"},
        {"a.|b", "ge", "a|.b"},
        {"a.|b", "gE", "a.|b"},
        {"foo\n\n|bar", "ge", "foo\n|\nbar"},
        {"|foo", "ge", "|foo"},
        {"  |foo", "ge", "  |foo"},
    };
    for (const auto& c : cases) check(c);
}

// A count must be met in full: 3f, with just two commas ahead leaves the cursor where it was, not
// on the second. T,; from column 5 stops at 4, right after the comma in 3; the repeat skips that
// comma and takes the one in 1, so it ends in column 2. A comma key reverses the direction of the
// last find, and ";" with no find before it does nothing.
TEST(VimMotion, Finds) {
    const KeyCase cases[] = {
        {"|a,b,c,d", "f,", "a|,b,c,d"},
        {"|a,b,c,d", "3f,", "a,b,c|,d"},
        {"|a,b,c", "3f,", "|a,b,c"},
        {"|a,b,c", "fx", "|a,b,c"},
        {"|a,b,c", "t,", "|a,b,c"},
        // A repeated t does not stay before the character next to the cursor.
        {"|a,b,c", "t,;", "a,|b,c"},
        {"|a,b,c", "f,;", "a,b|,c"},
        {"a,b,|c", "F,", "a,b|,c"},
        {"a,b,|c", "T,", "a,b,|c"},
        {"a,b,c|,d", "T,;", "a,|b,c,d"},
        {"a,b,|c,d", "F,,", "a,b,c|,d"},
        {"a,b,|c,d", "f,,", "a,b|,c,d"},
        {"|a,b", ";", "|a,b"},
    };
    for (const auto& c : cases) check(c);
}

// Without a count % looks ahead on the row for a bracket and jumps to its partner; with one it
// goes to that share of the rows, rounded up. 50% of 7 rows is 3.5, so the fourth row, "d".
// Paragraph motions stop at empty rows and take a run of them as one stop; a row holding only
// blanks does not end a paragraph here, so { from "c" passes it.
TEST(VimMotion, PairsParagraphsAndPercent) {
    const KeyCase cases[] = {
        {"a|b(c)d", "%", "ab(c|)d"},
        {"ab(c|)d", "%", "ab|(c)d"},
        {"|(x\n\ny)", "%", "(x\n\ny|)"},
        {"|abc", "%", "|abc"},
        {"|(abc", "%", "|(abc"},
        {"|a\nb\nc\nd\ne\nf\ng", "50%", "a\nb\nc\n|d\ne\nf\ng"},
        {"|a\nb\nc\nd\ne\nf\n  g", "100%", "a\nb\nc\nd\ne\nf\n  |g"},
        {"|a\nb\nc\nd\ne\nf\ng", "1%", "|a\nb\nc\nd\ne\nf\ng"},
        {"|a\nb\n\nc\ncd", "}", "a\nb\n|\nc\ncd"},
        {"|a\nb\n\nc\ncd", "}}", "a\nb\n\nc\nc|d"},
        {"a\nb\n\nc\nc|d", "}", "a\nb\n\nc\nc|d"},
        {"|a\n\n\nb\n", "}}", "a\n\n\nb\n|"},
        {"a\n  \nb\n|c", "{", "|a\n  \nb\nc"},
        {"a\n\nb\n|c", "{", "a\n|\nb\nc"},
        {"a\n\nb\n|c", "2{", "|a\n\nb\nc"},
        {"|a\n\nb", "{", "|a\n\nb"},
    };
    for (const auto& c : cases) check(c);
}

// gj and gk move by screen rows and keep the screen column, so at width 4 column 1 goes to 5 and
// then to 9. In the longer case column 7 is screen column 3: "ij" and "ab" are too short for it,
// but it returns in "abcdef" on the "d".
TEST(VimMotion, ScreenRows) {
    // Width 4: "abcdefghij" shows as "abcd", "efgh", "ij".
    const KeyCase cases[] = {
        {"a|bcdefghij", "gj", "abcde|fghij"},
        {"a|bcdefghij", "gjgj", "abcdefghi|j"},
        {"a|bcdefghij", "gjgjgj", "abcdefghi|j"},
        {"abcdefghi|j", "gk", "abcde|fghij"},
        {"|abcdefghij", "gk", "|abcdefghij"},
        // The screen column of the first gj holds through a shorter screen row.
        {"abcdefg|hij\nab\nabcdef", "gjgjgj", "abcdefghij\nab\nabc|def"},
        {"abcdef|ghij", "g0", "abcd|efghij"},
        {"abcdef|ghij", "g$", "abcdefg|hij"},
        {"a|b\ncd", "gj", "ab\nc|d"},
    };
    for (const auto& c : cases) check(c, 4, 10);
    // Without wrapping a row is one screen row.
    check({"a|bcdefghij\nxy", "gj", "abcdefghij\nx|y"}, 0, 10);
    // g0 goes to the start of the whole row, where at width 4 it would stop at column 4.
    check({"abcdef|ghij", "g0", "|abcdefghij"}, 0, 10);
}

// H and L count from the top and bottom shown row and are held inside the view. With top 2 and
// height 4 rows 2 to 5 show, so 9H ends on 5 and 9L on 2. M takes the upper of two middle rows, 3.
// With top 8 just rows 8 and 9 exist, so L counts from the last row of the text, not from the
// view's height.
TEST(VimMotion, ViewRows) {
    const char* ten = "0\n1\n2\n3\n4\n5\n6\n|7\n8\n9";
    struct Case {
        const char* keys;
        std::size_t top;
        std::size_t row;
    } cases[] = {
        {"H", 2, 2},  {"2H", 2, 3}, {"9H", 2, 5}, {"L", 2, 5}, {"2L", 2, 4},
        {"9L", 2, 2}, {"M", 2, 3},  {"M", 8, 8},  {"L", 8, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " top " + std::to_string(c.top));
        testing::Editor e(ten);
        // Nothing is drawn in this test, so the area and top row that a render would have stored
        // are set by hand.
        e.state.view.area = {0, 0, 10, 4};
        e.state.view.top_row = c.top;
        e.type(c.keys);
        EXPECT_EQ(e.state.cursor, (Position{c.row, 0}));
    }
}

// The two ends are treated differently: H accepts a row whose beginning is scrolled off, while L
// wants one that ends inside the view.
TEST(VimMotion, ViewRowsOverWrappedRows) {
    // Width 2, height 4: row 0 "aaaaaa" has three screen rows, row 1 "b" one, row 2 "cccc" two.
    testing::Editor e("aaaaaa\nb\ncccc\n|d");
    e.state.view.area = {0, 0, 2, 4};
    e.state.view.top_row = 0;
    // One of the three screen rows of "aaaaaa" is above the view, which leaves 2 + 1 + 1 = 4
    // screen rows for rows 0, 1 and the first half of row 2.
    e.state.view.top_subrow = 1;
    // The top row with one of its screen rows scrolled off is still where H goes.
    e.type("H");
    EXPECT_EQ(e.state.cursor, (Position{0, 0}));
    // Shown: a(1), a(2), b, c(0) — row 2 runs past the bottom, so L takes row 1.
    e.type("L");
    EXPECT_EQ(e.state.cursor, (Position{1, 0}));
}

// Checks the target itself, before it is applied. With an operator the target may lie one past the
// last character, because an exclusive range ending on that character would leave it out.
TEST(VimMotion, OperatorTargets) {
    state::EditorState s(Lines{U"ab", U"", U"cd"});
    using motion::MotionKind;
    auto at = [&](Motion m, bool op) { return motion::target(m, s, std::nullopt, op); };
    s.cursor = {0, 1};
    EXPECT_EQ(at(Motion::keyed(MotionKey::Right), false), std::nullopt);
    // From the last character, column 1, an operator gets column 2 as an exclusive end, so the
    // range covers the "b". As a plain motion the same key has no target.
    EXPECT_EQ(at(Motion::keyed(MotionKey::Right), true), (motion::Target{{0, 2}, MotionKind::Exclusive}));
    EXPECT_EQ(at(Motion::keyed(MotionKey::LineEnd), true), (motion::Target{{0, 1}, MotionKind::Inclusive}));
    // The column is kept as it was, although row 1 is empty; a linewise range takes whole rows, so
    // the column does not matter to it.
    EXPECT_EQ(at(Motion::keyed(MotionKey::Down), true), (motion::Target{{1, 1}, MotionKind::LineWise}));
    s.cursor = {2, 0};
    EXPECT_EQ(at(Motion::keyed(MotionKey::ParagraphForward), true),
              (motion::Target{{2, 2}, MotionKind::Exclusive}));
    EXPECT_EQ(at(Motion::keyed(MotionKey::ParagraphForward), false),
              (motion::Target{{2, 1}, MotionKind::Exclusive}));
    // A backward find that lands on the character itself. It stays on the cursor's row: from row 2
    // the "a" in row 0 is not found, but from column 1 of row 0 it is.
    Motion f = Motion::find(false, false);
    f.ch = U'a';
    EXPECT_EQ(at(f, true), std::nullopt);
    s.cursor = {0, 1};
    EXPECT_EQ(at(f, true), (motion::Target{{0, 0}, MotionKind::Exclusive}));
    state::EditorState empty(Lines{});
    // A text without rows has no target even for a motion that otherwise just goes to column 0.
    EXPECT_EQ(motion::target(Motion::keyed(MotionKey::LineStart), empty, std::nullopt, false), std::nullopt);
}

// t, is remembered even though the comma is next to the cursor and the cursor does not move; ";"
// depends on that.
TEST(VimMotion, MoveSetsLastFindAndScreenColumn) {
    testing::Editor e("|a,b,c");
    e.type("t,");
    ASSERT_TRUE(e.state.last_find);
    EXPECT_EQ(*e.state.last_find, (state::LastFind{U',', true, true}));
    e.state.view.area = {0, 0, 4, 10};
    e.state.lines = Lines{U"abcdefgh"};
    e.state.cursor = {0, 2};
    e.type("gj");
    // gj stores the screen column it started from, 2, for further gj and gk. Any other horizontal
    // move must drop it, as h does here, or the next gj would jump back to an old column.
    EXPECT_EQ(e.state.screen_column, std::optional<std::size_t>(2));
    e.type("h");
    EXPECT_EQ(e.state.screen_column, std::nullopt);
}

// With v the end of the selection is the cursor, here column 4 after w. With V the selection is
// stretched to whole rows: from column 0 of the first row to the last character of "xyz", column
// 2, whatever the cursor's column was.
TEST(VimMotion, VisualSelectionFollows) {
    testing::Editor e("|abc def\nxyz");
    e.type("vw");
    ASSERT_TRUE(e.state.selection);
    EXPECT_EQ(e.state.selection->end, (Position{0, 4}));
    e.type("<Esc>Vj");
    ASSERT_TRUE(e.state.selection);
    EXPECT_EQ(e.state.selection->start, (Position{0, 0}));
    EXPECT_EQ(e.state.selection->end, (Position{1, 2}));
}

// The last argument is the direction, true for forward. The walk stops on the first character of
// another class and goes on over a row break, so the blanks from column 2 of row 0 lead to column
// 2 of row 1. The result is true when the text ran out: walking back from column 1 there is
// nothing before the "a", and the position stays on it.
TEST(VimWalk, SkipClass) {
    const Lines lines{U"ab  ", U"  cd"};
    Walk w{lines, {0, 0}};
    EXPECT_FALSE(w.skip_class(CharClass::Word, false, true));
    EXPECT_EQ(w.pos, (Position{0, 2}));
    EXPECT_FALSE(w.skip_class(CharClass::Blank, false, true));
    EXPECT_EQ(w.pos, (Position{1, 2}));
    Walk back{lines, {0, 1}};
    EXPECT_TRUE(back.skip_class(CharClass::Word, false, false));
    EXPECT_EQ(back.pos, (Position{0, 0}));
}

}  // namespace motion_target_test
}  // namespace tevrol::actions::vim
