/*
 * Drives the search through typed keys and checks the cursor, the mode and the stored matches.
 * Typing after "/" searches again at each character, Enter keeps the place found and Escape
 * returns to the old one. The pattern and matches stay in the state after Enter, where "n" and "N"
 * use them.
 */
#include <gtest/gtest.h>

#include "support/marked.hpp"
#include "tevrol/actions/payloads.hpp"

namespace tevrol::actions {
namespace {

using state::EditorMode;
using testing::Editor;

// Rows 0..9, with "foo" on the given rows.
std::string text_with_foo_on(std::initializer_list<int> rows) {
    std::string t;
    for (int r = 0; r < 10; ++r) {
        if (r) t += "\n";
        t += "line";
        for (int f : rows)
            if (f == r) t += " foo";
    }
    return t;
}

// The text "line foo" has its match at column 5. From row 5 the search goes on to row 7; with a
// match on row 2 alone it wraps round to that.
TEST(Search, TypingFindsTheFirstMatchFromWhereTheSearchBegan) {
    Editor e(text_with_foo_on({2, 7}));
    e.state.cursor = {5, 0};
    e.type("/foo");
    EXPECT_EQ(e.state.mode, EditorMode::Search);
    EXPECT_EQ(e.state.cursor, (Position{7, 5}));
    Editor wrap(text_with_foo_on({2}));
    wrap.state.cursor = {5, 0};
    wrap.type("/foo");
    EXPECT_EQ(wrap.state.cursor, (Position{2, 5}));
}

TEST(Search, UpperCaseLettersAreKeptAndCaseIsIgnored) {
    Editor e("x\nfoo FOO fOo");
    e.type("/Foo");
    EXPECT_EQ(e.state.search.pattern, U"Foo");
    EXPECT_EQ(e.state.search.matches, (std::vector<Position>{{1, 0}, {1, 4}, {1, 8}}));
    e.type("<Enter>");
    EXPECT_EQ(e.state.mode, EditorMode::Normal);
    EXPECT_EQ(e.state.cursor, (Position{1, 0}));
}

TEST(Search, PatternLongerThanAnyLineKeepsTheLastCursor) {
    Editor e("ab\nabc");
    e.type("/abcd");
    EXPECT_TRUE(e.state.search.matches.empty());
    EXPECT_EQ(e.state.cursor, (Position{1, 0}));  // where "abc" put it
}

// The selected index stays 0 although no match is left, so a set index does not prove that there
// is a match to read.
TEST(Search, BackspaceToEmptyKeepsTheCursorAndDropsTheMatches) {
    Editor e("x\nab");
    e.type("/ab<BS><BS>");
    EXPECT_EQ(e.state.cursor, (Position{1, 0}));
    EXPECT_TRUE(e.state.search.matches.empty());
    EXPECT_EQ(e.state.search.selected_index, 0u);
}

TEST(Search, EscapePutsTheCursorBack) {
    Editor e("x|y\nab");
    e.type("/ab<Esc>");
    EXPECT_EQ(e.state.cursor, (Position{0, 1}));
    EXPECT_EQ(e.state.mode, EditorMode::Normal);
    EXPECT_TRUE(e.state.search.pattern.empty());
}

// The matches are at columns 0, 4 and 8. Three steps forward return to 0, and one step back from
// there wraps to 8.
TEST(Search, NextAndPreviousWrapAround) {
    Editor e("|a x a x a");
    e.type("/a<Enter>");
    EXPECT_EQ(e.state.cursor.col, 0u);
    e.type("n");
    EXPECT_EQ(e.state.cursor.col, 4u);
    e.type("nn");
    EXPECT_EQ(e.state.cursor.col, 0u);
    e.type("N");
    EXPECT_EQ(e.state.cursor.col, 8u);
}

// Calling trigger_search directly fills the matches but selects none. FindNext then leaves the
// cursor alone, while FindPrevious goes to the last match, at column 4.
TEST(Search, NextNeedsASelectedMatchWhilePreviousDoesNot) {
    Editor e("a x a");
    e.state.search.pattern = U"a";
    e.state.search.trigger_search(e.state.lines);
    Action(FindNext{}).execute(e.state);
    EXPECT_EQ(e.state.cursor.col, 0u);
    EXPECT_FALSE(e.state.search.selected_index);
    Action(FindPrevious{}).execute(e.state);
    EXPECT_EQ(e.state.cursor.col, 4u);
}

TEST(Search, MatchesFollowEditsBeforeNextAndPrevious) {
    Editor e("foo\nfoo\nfoo");
    e.type("/foo<Enter>");
    // Remove the middle row: the stored matches would point at a row past the end.
    e.state.lines.remove(1, 1);
    e.state.cursor = {0, 0};
    e.type("n");
    EXPECT_EQ(e.state.cursor, (Position{1, 0}));
    e.type("n");
    EXPECT_EQ(e.state.cursor, (Position{0, 0}));
    // With row 1 changed, row 0 holds the only match, so going back wraps onto the same place.
    e.state.lines.edit(1) = U"bar";
    e.type("N");
    EXPECT_EQ(e.state.cursor, (Position{0, 0}));
    EXPECT_EQ(e.state.search.matches.size(), 1u);
}

}  // namespace
}  // namespace tevrol::actions
