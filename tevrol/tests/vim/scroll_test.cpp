// Scrolling the view: half pages, pages, and the cursor row to the top, middle or bottom, over plain and
// soft-wrapped rows.
#include <gtest/gtest.h>

#include "support/marked.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/actions/vim/screen.hpp"

namespace tevrol::actions::vim::screen {
namespace scroll_test {

// top and sub say where the view starts: a text row and, within it, a screen row counted from 0.
// With width 2, top 0 and sub 2 the view starts at column 4 of the first row.
struct Case {
    const char* name;
    const char* text;  // with the cursor marked
    std::uint16_t width, height;
    std::size_t top, sub;
    const char* keys;
    std::size_t want_top, want_sub;
    Position want_cursor;
};

// Ten rows "0".."9", one screen row each.
constexpr const char* ten = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9";

// Sets the size and start of the view before typing, since the scroll keys work from them. Both
// parts of the view's start and the cursor are compared, as a scroll may move one without the
// others.
void run(const Case& c) {
    SCOPED_TRACE(c.name);
    testing::Editor e(c.text);
    e.state.view.area = {0, 0, c.width, c.height};
    e.state.view.top_row = c.top;
    e.state.view.top_subrow = c.sub;
    e.type(c.keys);
    EXPECT_EQ(e.state.view.top_row, c.want_top);
    EXPECT_EQ(e.state.view.top_subrow, c.want_sub);
    EXPECT_EQ(e.state.cursor, c.want_cursor);
}

// Half a page is half the height rounded down: 2 rows of 4, 1 of 3. The view stops at 6 for ten
// rows and height 4, while the cursor goes on to 7 and then 9. A full page moves the height less
// two rows and may go further, until the last row is at the top. The cursor moves only if it would
// fall outside the view: page up from 6 to 4 shows rows 4 to 7, so a cursor on 9 comes to 7.
TEST(VimScroll, Pages) {
    const Case cases[] = {
        {"half down", "|0\n1\n2\n3\n4\n5\n6\n7\n8\n9", 10, 4, 0, 0, "<C-d>", 2, 0, {2, 0}},
        // Near the end the view stops with the last row at the bottom; the cursor still moves.
        {"half down near the end", "0\n1\n2\n3\n4\n|5\n6\n7\n8\n9", 10, 4, 5, 0, "<C-d>", 6, 0, {7, 0}},
        {"half down twice near the end",
         "0\n1\n2\n3\n4\n|5\n6\n7\n8\n9",
         10,
         4,
         5,
         0,
         "<C-d><C-d>",
         6,
         0,
         {9, 0}},
        {"half down on a low view", "|0\n1\n2\n3", 10, 3, 0, 0, "<C-d>", 1, 0, {1, 0}},
        {"half up", "0\n1\n2\n3\n4\n5\n6\n7\n8\n|9", 10, 4, 6, 0, "<C-u>", 4, 0, {7, 0}},
        {"half up at the start", "|0\n1\n2", 10, 4, 0, 0, "<C-u>", 0, 0, {0, 0}},
        {"page down", "|0\n1\n2\n3\n4\n5\n6\n7\n8\n9", 10, 4, 0, 0, "<C-f>", 2, 0, {2, 0}},
        {"page down key", "|0\n1\n2\n3\n4\n5\n6\n7\n8\n9", 10, 4, 0, 0, "<PageDown>", 2, 0, {2, 0}},
        {"page down keeps a cursor below the top",
         "0\n1\n2\n|3\n4\n5\n6\n7\n8\n9",
         10,
         4,
         0,
         0,
         "<C-f>",
         2,
         0,
         {3, 0}},
        {"page down from the last row", "0\n1\n2\n3\n4\n5\n6\n7\n8\n|9", 10, 4, 9, 0, "<C-f>", 9, 0, {9, 0}},
        {"page down runs out of rows", "|0\n1\n2", 10, 6, 0, 0, "<C-f>", 2, 0, {2, 0}},
        {"page up", "0\n1\n2\n3\n4\n5\n6\n7\n8\n|9", 10, 4, 6, 0, "<C-b>", 4, 0, {7, 0}},
        {"page up key", "0\n1\n2\n3\n4\n5\n6\n7\n8\n|9", 10, 4, 6, 0, "<PageUp>", 4, 0, {7, 0}},
        {"page up at the start", "0\n|1", 10, 4, 0, 0, "<C-b>", 0, 0, {1, 0}},
        {"page up keeps a cursor above the bottom",
         "0\n1\n2\n3\n4\n|5\n6\n7\n8\n9",
         10,
         4,
         6,
         0,
         "<C-b>",
         4,
         0,
         {5, 0}},
    };
    for (const auto& c : cases) run(c);
}

// Scrolling counts screen rows, not text rows. Half a page down from "aaaaaa" moves two screen
// rows, to sub 2, and the cursor two widths, to column 4. Page up from "b" lands on the middle
// part of "aaaaaa" above it and then backs up to that row's first part, so the view starts with
// sub 0.
TEST(VimScroll, PagesOverWrappedRows) {
    // Width 2: "aaaaaa" is three screen rows, "  bbbb" three ("  ", "bb", "bb").
    const Case cases[] = {
        {"half down within a row", "|aaaaaa\nb\nc\nd\ne", 2, 4, 0, 0, "<C-d>", 0, 2, {0, 4}},
        {"page down from a wrapped last row keeps its first screen row",
         "x\n|aaaaaa",
         2,
         4,
         1,
         1,
         "<C-f>",
         1,
         0,
         {1, 0}},
        {"page down into a wrapped row", "|x\naaaaaa\nb", 2, 4, 0, 0, "<C-f>", 1, 1, {1, 2}},
        {"page down to a row's start", "|x\ny\n  bbbb\nc", 2, 4, 0, 0, "<C-f>", 2, 0, {2, 2}},
        {"page up shows the top row from its first screen row",
         "aaaaaa\nb\nc\n|d",
         2,
         4,
         0,
         2,
         "<C-b>",
         0,
         0,
         {1, 0}},
        {"page up over a wrapped row", "x\naaaaaa\nb\n|c", 2, 4, 2, 0, "<C-b>", 1, 0, {2, 0}},
    };
    for (const auto& c : cases) run(c);
}

// zz puts (height - 1) / 2 rows above the cursor, so row 5 with height 4 gives top 4; zb puts
// height - 1 above it, giving 2. Wrapped rows count by their parts: with width 2 the cursor at
// column 9 is on part 4, and height 3 needs the view to start at part 2 to show it.
TEST(VimScroll, CursorRow) {
    const Case cases[] = {
        {"zt", "0\n1\n2\n3\n4\n|5\n6\n7\n8\n9", 10, 4, 0, 0, "zt", 5, 0, {5, 0}},
        {"zz", "0\n1\n2\n3\n4\n|5\n6\n7\n8\n9", 10, 4, 0, 0, "zz", 4, 0, {5, 0}},
        {"zb", "0\n1\n2\n3\n4\n|5\n6\n7\n8\n9", 10, 4, 0, 0, "zb", 2, 0, {5, 0}},
        {"zb near the start", "0\n|1\n2", 10, 4, 2, 0, "zb", 0, 0, {1, 0}},
        {"zz on a one-row view", "0\n|1\n2", 10, 1, 0, 0, "zz", 1, 0, {1, 0}},
        // The cursor's screen row lies below the view: the view starts inside the row.
        {"zt into a wrapped row", "aaaaaaaaa|a", 2, 3, 0, 0, "zt", 0, 2, {0, 9}},
        {"zt on a wrapped row", "x\naa|aaaa", 2, 3, 0, 0, "zt", 1, 0, {1, 2}},
        // The middle falls inside a long row above: the view starts at the next row instead.
        {"zz past a wrapped row", "aaaaaa\nb\n|c", 2, 5, 0, 0, "zz", 1, 0, {2, 0}},
        {"zb to a wrapped row's start", "aaaaaa\nb\n|c", 2, 5, 2, 0, "zb", 0, 0, {2, 0}},
        {"zb on a low view", "aaaaaa\nb\n|c", 2, 2, 0, 0, "zb", 1, 0, {2, 0}},
    };
    for (const auto& c : cases) run(c);
}

// end_top counts in screen rows: their total less the height, but at least 0. "a" and "aaaa" at
// width 2 take three screen rows, so height 1 gives 2, although the text has no row 2.
TEST(VimScroll, EndTop) {
    struct EndCase {
        const char* text;
        std::uint16_t width, height;
        std::size_t want;
    } cases[] = {
        {ten, 10, 4, 6},      {ten, 10, 1, 9},         {ten, 10, 40, 0},
        {"a\naaaa", 2, 1, 2}, {"a\naaaa\nb", 2, 3, 1}, {"aaaa\nb\nc", 2, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::Editor e(c.text);
        e.state.view.area = {0, 0, c.width, c.height};
        EXPECT_EQ(end_top(e.state), c.want);
    }
}

TEST(VimScroll, SelectionFollowsAndNoUndoStep) {
    testing::Editor e("|0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    e.state.view.area = {0, 0, 10, 4};
    e.type("v<C-d>");
    ASSERT_TRUE(e.state.selection);
    // The selection's end has to follow the cursor that the scroll moved from row 0 to row 2.
    EXPECT_EQ(e.state.selection->end, (Position{2, 0}));
    // Scrolling changes no text, so a later undo must not stop at it.
    EXPECT_TRUE(e.state.undo_stack.empty());
    state::EditorState empty(Lines{});
    // Without rows there is nothing to scroll to, and none may be added.
    ScrollView{ScrollKind::PageDown}.execute(empty);
    EXPECT_TRUE(empty.lines.empty());
}

}  // namespace scroll_test
}  // namespace tevrol::actions::vim::screen
