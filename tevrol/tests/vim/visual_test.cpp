// Visual mode typed as keys: objects, swapping ends, switching kinds, gv, operators and their "." form.
#include <gtest/gtest.h>

#include "support/key_case.hpp"
#include "tevrol/actions/payloads.hpp"

namespace tevrol::actions::vim::visual {
namespace visual_test {

using state::EditorMode;
using testing::check;
using testing::KeyCase;
constexpr auto Visual = EditorMode::Visual;
constexpr auto Insert = EditorMode::Insert;

// An object sets both ends of the selection anew. In "foo bar" the keys vww stretch it from f to
// the last letter, then iw narrows it to "bar", so d leaves "foo ". If no object is found, d works
// on the old selection: vhi(d still removes both characters of "ab".
TEST(VimVisual, Objects) {
    const KeyCase cases[] = {
        {"foo b|ar baz", "viw", "foo ba|r baz", Visual},
        {"foo b|ar baz", "viwd", "foo | baz"},
        {"foo b|ar baz", "vawd", "foo |baz"},
        {"a\n|b\n\nc", "vipd", "|\nc"},
        {"a\n|b\n\nc", "vip", "a\n|b\n\nc", Visual},
        {"x \"a|b\" y", "va\"d", "x |y"},
        {"f(a\n|)", "vi(d", "f(|)"},
        // No object: the selection stays as it was.
        {"a|b", "vi(d", "|a"},
        {"a|b", "vhi(d", "|"},
        // The object replaces the selection rather than extending it.
        {"|foo bar", "vwwiwd", "foo| "},
    };
    for (const auto& c : cases) check(c);
}

TEST(VimVisual, SelectObjectSelections) {
    testing::Editor e("foo b|ar baz");
    e.type("viw");
    ASSERT_TRUE(e.state.selection);
    // Both ends are inclusive, so "bar" runs from column 4 to 6.
    EXPECT_EQ(*e.state.selection, (state::Selection{std::nullopt, {0, 4}, {0, 6}, false}));
    testing::Editor p("a\n|b\n\nc");
    p.type("vip");
    ASSERT_TRUE(p.state.selection);
    // A paragraph selects whole rows, without the empty row that ends it, and the cursor goes to
    // the last row taken.
    EXPECT_EQ(*p.state.selection, (state::Selection{Position{0, 0}, {0, 0}, {1, 0}, true}));
    EXPECT_EQ(p.state.cursor, (Position{1, 0}));
}

// o moves the cursor to the other end, so later motions move that end: after Vjjo a j drops the
// first row, and d leaves "a". Typing the key of the current kind leaves Visual mode, while the
// other key only switches the kind.
TEST(VimVisual, EndsAndKinds) {
    const KeyCase cases[] = {
        {"|a\nb\nc", "Vjjo", "|a\nb\nc", Visual},
        {"|a\nb\nc", "Vjjojd", "|a"},
        {"a|bcd", "vllohd", "|"},
        {"a|bcd", "vllo", "a|bcd", Visual},
        {"a|bcd", "vlloo", "abc|d", Visual},
        {"a|bc\ndef", "vVjvd", "a|f"},
        {"a|bc\ndef", "vjVd", "|"},
        {"a|b", "vv", "a|b"},
        {"a|b", "VV", "a|b"},
        {"a|b", "Vv<Esc>", "a|b"},
        // V starts from column 0, and v keeps that start.
        {"ab|c\ndef", "Vjvd", "|"},
    };
    for (const auto& c : cases) check(c);
}

// gv restores positions, not text. After vjd on three rows "ef" and "ghi" are left; the same
// positions now cover "ef", the break and "g", so d leaves "hi". Rows that no longer exist are
// clipped to the last one.
TEST(VimVisual, Reselect) {
    const KeyCase cases[] = {
        {"|abc\ndef\nghi", "vjdgvd", "|hi"},
        {"a\nb\n|c", "Vkdgvd", "|"},
        {"a|bc", "vl<Esc>0gvd", "|a"},
        {"|abc", "gvd", "|abc"},
    };
    for (const auto& c : cases) check(c);
    testing::Editor e("a|bcdef");
    e.type("vll<Esc>gv");
    EXPECT_EQ(e.state.mode, Visual);
    ASSERT_TRUE(e.state.selection);
    EXPECT_EQ(e.state.selection->start, (Position{0, 1}));
    EXPECT_EQ(e.state.selection->end, (Position{0, 3}));
    EXPECT_EQ(e.state.cursor, (Position{0, 3}));
}

// Capitals such as D, X, Y, C, S and R take whole rows even from a character-wise selection. r
// keeps the row breaks inside the selection. The count of > is the number of shifts, and 101 is
// refused with the selection left as it was.
TEST(VimVisual, Operators) {
    const KeyCase cases[] = {
        {"a|bcd", "vld", "a|d"},
        {"a|bcd", "vlx", "a|d"},
        {"a|bcd", "vl<Del>", "a|d"},
        {"a|b\ncd", "vD", "|cd"},
        {"a|b\ncd", "vX", "|cd"},
        // An empty row's end takes its row break with it.
        {"a\n|\nb", "vd", "a\n|b"},
        {"a\nb|c", "vd", "a\n|b"},
        {"a|bcd", "vlcX<Esc>", "a|Xd"},
        {"a|bcd", "vlsX<Esc>", "a|Xd"},
        {"  a|b\ncd", "vC", "  |\ncd", Insert},
        {"  a|b\ncd", "vS", "  |\ncd", Insert},
        {"  a|b\ncd", "vR", "  |\ncd", Insert},
        {"a|bc", "vly$p", "abcb|c"},
        {"a|bc\nd", "vYjp", "abc\nd\n|abc"},
        {"a|bc", "vl~", "a|BC"},
        {"A|BC", "vlu", "A|bc"},
        {"a|bc", "vlU", "a|BC"},
        {"a|bcd", "vlrx", "a|xxd"},
        {"a|b\ncd", "Vrx", "|xx\ncd"},
        {"a|b\ncd", "vjrx", "a|x\nxx"},
        {"|a\nb\nc", "VjjJ", "a b| c"},
        {"|a\nb", "VjJ", "a| b"},
        {"|a\nb\nc", "vJ", "a| b\nc"},
        {"|a\n  b", "VjgJ", "a|  b"},
        {"|a\nb", "Vj3>", "\t\t\t|a\n\t\t\tb"},
        {"|a\nb", "Vj101>", "a\n|b", Visual},
        {"\t|a\nb", "vj<lt>", "|a\nb"},
        {"|a\nb", "vj>", "\t|a\n\tb"},
        {"a|bc", "vlyP", "ab|cbc"},
    };
    for (const auto& c : cases) check(c);
}

// The dot uses the size of the selection from the cursor on: vlld. removes three characters twice,
// Vjjjd. four rows twice. A count does not enlarge it, so 3. after vlU still changes two
// characters.
TEST(VimVisual, Repeat) {
    const KeyCase cases[] = {
        {"|abcdefgh", "vlld.", "|gh"},
        {"|a\nb\nc\nd\ne\nf\ng\nh\ni", "Vjjjd.", "|i"},
        // A character-wise selection over rows has no form to repeat.
        {"ab|c\nde\nfg\nhi", "vjd.", "ab|fg\nhi"},
        {"|abcdef", "vlUll.", "AB|CDef"},
        {"|abcdef", "vlUll3.", "AB|CDef"},
        {"|a\nb\nc", "Vj>j.", "\ta\n\t\t|b\n\tc"},
        {"|abcdef", "vlcX<Esc>l.", "X|Xef"},
        {"|abc", "vly.", "|abc"},
    };
    for (const auto& c : cases) check(c);
}

}  // namespace visual_test
}  // namespace tevrol::actions::vim::visual
