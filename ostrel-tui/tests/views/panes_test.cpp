/*
 * Draws the file tree and the left pane into small buffers and compares the result with expected
 * rows. A test fills a views model, `drawn` runs the drawing code on a fresh buffer, and `runs`
 * turns each row into text such as "[  a|bold]", a new bracket where the style changes. The cursor
 * is read back from the frame after drawing, since the draw code leaves it there. Expected rows
 * must add up to the full width of the area, trailing blanks included, except in the scroll test,
 * which trims them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "support/screen.hpp"

namespace panes_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::German;
using ostrel_tui::testing::runs;
namespace v = ostrel_tui::views;
using termkit::Buffer;
using termkit::Rect;

struct Drawn {
    Buffer buf;
    // Empty unless the draw code placed a cursor in the frame.
    std::optional<termkit::Position> cursor;
    std::vector<std::string> rows;  // every row as runs
};

// Rows one per line, so that a failure shows them all.
std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& r : rows) out += r + "\n";
    return out;
}

template <typename F>
Drawn drawn(Rect area, F&& draw_into) {
    Drawn d{Buffer(area), {}, {}};
    // The frame starts without a cursor, so one found after the call was set by `draw_into`.
    Frame frame{d.buf, area, std::nullopt};
    draw_into(frame);
    d.cursor = frame.cursor;
    for (std::uint16_t y = area.y; y < area.bottom(); ++y)
        d.rows.push_back(runs(d.buf, y, area.x, area.right()));
    return d;
}

v::TreeRow file(std::string path, std::size_t depth = 0, std::string badge = "") {
    const std::size_t slash = path.rfind('/');
    // The name is cut out of the path before the path is moved into the row. "d/x.md" gives "x"; a
    // name without a dot stays whole, as `substr` then runs to its end.
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = name.substr(0, name.rfind('.'));
    return {std::move(path), std::move(name), std::move(badge), depth, v::TreeKind::File};
}

v::TreeRow folder(std::string path, std::size_t depth = 0, bool open = true) {
    const std::size_t slash = path.rfind('/');
    // Unlike a file, a folder keeps what follows a dot in its name.
    std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return {std::move(path), std::move(name), "", depth,
            open ? v::TreeKind::OpenFolder : v::TreeKind::ClosedFolder};
}

// The file tree's rows: git changes as colours, or with colours off as letters after a name cut to leave
// room; the current file bold and cyan; badges dim and yellow; the selected row marked by the focus.
TEST(FileTree, Rows) {
    // With the indent of 2 the name needs 23 columns in a tree of 20. With colours on it is
    // clipped to 18 characters; with colours off the " M" takes 2 columns and the "…" one more,
    // leaving 15.
    const std::string long_name = "Averyveryverylongname";  // 21 columns
    struct Case {
        const char* name;
        std::vector<v::TreeRow> rows;
        // The kind of change by path. With colours on, kind 4 shows as c5, with colours off as
        // "!"; kind 9 shows in neither way.
        std::map<std::string, std::uint8_t, std::less<>> changes;
        bool colours;
        v::Focus focus;
        std::vector<std::string> expected;  // the rows of a tree 20 wide
    };
    // A folder that holds a change has a mark of its own, not that of the file: "a" is c3 though
    // a/x.md is c2, and "d" gets M though its file gets D. No case selects a path, so row 0 is the
    // selected one: reversed while the left pane has the focus, bold and underlined otherwise. In
    // the last case the escape and the U+202E are spelt out, which fills exactly 20 columns.
    const Case cases[] = {
        {"modified, colours on: coloured, clipped, not cut",
         {file(long_name + ".md")},
         {{long_name + ".md", 1}},
         true,
         v::Focus::Main,
         {"[  Averyveryverylongn|bold+underlined fg=c3]"}},
        {"modified, colours off: cut for the letter",
         {file(long_name + ".md")},
         {{long_name + ".md", 1}},
         false,
         v::Focus::Main,
         {"[  Averyveryverylo…|bold+underlined][ M|bold+dim+underlined]"}},
        {"the letter after a badge, at depth 1",
         {folder("d"), file("d/" + long_name + ".md", 1, "12")},
         {{"d/" + long_name + ".md", 2}},
         false,
         v::Focus::Left,
         {"[▾ d|bold+reversed][ M|dim+reversed][               |reversed]", "[    Averyveryv…|][ 12 D|dim]"}},
        {"change kinds and folders holding changes",
         {folder("a"), file("a/x.md", 1), file("b.md"), file("c.md"), file("e.md"), folder("f", 0, false)},
         {{"a/x.md", 0}, {"b.md", 3}, {"c.md", 4}, {"e.md", 9}},
         true,
         v::Focus::Left,
         {"[▾ a|bold+reversed fg=c3][                 |reversed]", "[  |][  x| fg=c2][               |]",
          "[  b| fg=c3][                 |]", "[  c| fg=c5][                 |]", "[  e                 |]",
          "[▸ f|bold][                 |]"}},
        {"letters with colours off",
         {file("c.md"), file("e.md")},
         {{"c.md", 4}, {"e.md", 9}},
         false,
         v::Focus::Right,
         {"[  c|bold+underlined][ !|bold+dim+underlined][               |bold+underlined]",
          "[  e|][ !|dim][               |]"}},
        {"a badge",
         {file("a.md", 0, "3")},
         {},
         true,
         v::Focus::Main,
         {"[  a|bold+underlined][ 3|bold+dim+underlined fg=c3][               |bold+underlined]"}},
        {"hostile names",
         {file("\x1b[2Jx\u202e.md")},
         {},
         true,
         v::Focus::Main,
         {"[  \\u{1b}[2Jx\\u{202e}|bold+underlined]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        m.colours = c.colours;
        m.focus = c.focus;
        m.vault_open = true;
        m.tree = c.rows;
        // Left unset for the cases without changes, so the tree is also drawn with no git state at
        // all.
        if (!c.changes.empty()) m.git_changes = v::Changes{c.changes};
        // The area is as high as the tree, so an expected list holds every row and no blank ones
        // below.
        const Drawn d = drawn(Rect{0, 0, 20, static_cast<std::uint16_t>(c.rows.size())},
                              [&](Frame& f) { file_tree(f, m, f.area); });
        EXPECT_EQ(joined(d.rows), joined(c.expected));
        EXPECT_TRUE(d.buf.check_invariant());
    }
}

// Which row is selected and which rows show: the row of the selected path (row 0 when none has it), and
// the scroll offset kept within the rows; the current file is found across doubled slashes.
TEST(FileTree, SelectionAndScroll) {
    struct Case {
        const char* name;
        std::optional<std::string> selected;
        std::size_t scroll;
        std::vector<std::string> expected;  // texts of 3 rows
    };
    // Ten rows in a view of 3 allow an offset of at most 7, so 50 becomes 7 and n7 to n9 show. In
    // the last case n0 is selected but above the view, so no row shown carries the mark.
    const Case cases[] = {
        {"selected path", "n3.md", 2, {"  n2", "  n3 <", "  n4"}},
        {"no such path: row 0", "gone.md", 0, {"  n0 <", "  n1", "  n2"}},
        {"none: row 0", std::nullopt, 0, {"  n0 <", "  n1", "  n2"}},
        {"scrolled past the end", "n9.md", 50, {"  n7", "  n8", "  n9 <"}},
        {"selection out of view is not scrolled to", "n0.md", 4, {"  n4", "  n5", "  n6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        // Needed for the check below: only with this focus is the selected row reversed.
        m.focus = v::Focus::Left;
        for (int i = 0; i < 10; ++i) m.tree.push_back(file("n" + std::to_string(i) + ".md"));
        m.tree_selected = c.selected;
        m.tree_scroll = c.scroll;
        Buffer buf(Rect{0, 0, 8, 3});
        Frame frame{buf, buf.area(), std::nullopt};
        file_tree(frame, m, buf.area());
        std::vector<std::string> rows = buf.rows();
        for (std::uint16_t y = 0; y < 3; ++y) {
            // On a row of blanks the search finds nothing, and adding 1 to `npos` wraps to 0, so
            // the whole row is erased.
            rows[y].erase(rows[y].find_last_not_of(' ') + 1);
            // The first column is enough to tell, because the selected row is styled from its left
            // edge, indent included.
            if (buf.at(0, y).mods.has(termkit::Modifier::Reversed)) rows[y] += " <";
        }
        EXPECT_EQ(rows, c.expected);
    }
}

TEST(FileTree, CurrentFile) {
    v::Model m;
    // The tab's path has two slashes where the tree's row has one; both must count as the same
    // file.
    m.tabs = {{v::TabKind::Note, "Work//Plan.md", std::nullopt, "Plan", 0}};
    // Two files show the name "Plan". The one in Work has to be marked as current, and the one at
    // the top, which is only selected, must not be, so comparing names would fail here.
    m.tree = {folder("Work"), file("Work/Plan.md", 1), file("Plan.md")};
    m.tree_selected = "Plan.md";
    const Drawn d = drawn(Rect{0, 0, 12, 4}, [&](Frame& f) { file_tree(f, m, f.area); });
    EXPECT_EQ(d.rows, (std::vector<std::string>{"[▾ Work|bold][      |]", "[  |][  Plan|bold fg=c6][    |]",
                                                "[  Plan      |bold+underlined]", "[            |]"}));
}

// The left pane's views: the search line typed into or resting, its results, the bookmarks, and the
// tree's place without a vault.
TEST(LeftPane, Views) {
    struct Case {
        const char* name;
        v::LeftView view;
        v::Focus focus;
        bool typing, vault, german;
        std::string query;
        // Row 0 is not compared. The search line takes row 1, so its results begin in row 2, while
        // bookmarks begin in row 1 already.
        std::vector<std::string> expected;  // rows 1 and 2 of a pane 24 × 4
        // Set only while typing: one column of margin, two for "/ " and two for "ab" put it at
        // column 5 of row 1.
        std::optional<termkit::Position> cursor;
    };
    // The dim "│" takes the last of the 24 columns. A selected list row is reversed for 21 columns
    // after the margin and leaves one blank before that line, and the German text is cut at the
    // same 21 columns.
    const Case cases[] = {
        {"search resting",
         v::LeftView::Search,
         v::Focus::Main,
         false,
         true,
         false,
         "",
         {"[ |][/ | fg=c6][Search…|dim][             |][│|dim]",
          "[ |][Results|bold][               |][│|dim]"},
         std::nullopt},
        {"search typed into",
         v::LeftView::Search,
         v::Focus::Left,
         true,
         true,
         false,
         "ab",
         {"[ |][/ | fg=c6][ab                  |][│|dim]", "[ |][Results|bold][               |][│|dim]"},
         termkit::Position{5, 1}},
        {"a query left, not typing",
         v::LeftView::Search,
         v::Focus::Left,
         false,
         true,
         false,
         "ab",
         {"[ |][/ | fg=c6][ab                  |][│|dim]", "[ |][Results|bold][               |][│|dim]"},
         std::nullopt},
        {"bookmarks",
         v::LeftView::Bookmarks,
         v::Focus::Left,
         false,
         true,
         false,
         "",
         {"[ |][Mark one|reversed fg=c6][             |reversed][ |][│|dim]",
          "[ |][Mark two| fg=c6][              |][│|dim]"},
         std::nullopt},
        {"no vault",
         v::LeftView::Files,
         v::Focus::Left,
         false,
         false,
         false,
         "",
         {"[ |][No vault is open.|dim][     |][│|dim]", "[                       |][│|dim]"},
         std::nullopt},
        {"no vault, German",
         v::LeftView::Files,
         v::Focus::Left,
         false,
         false,
         true,
         "",
         {"[ |][Kein Tresor ist geöff|dim][ |][│|dim]", "[                       |][│|dim]"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<German> de;
        // The object lives to the end of this round of the loop, so it is there during the draw
        // and gone before the next case.
        if (c.german) de.emplace();
        v::Model m;
        m.left_view = c.view;
        m.focus = c.focus;
        m.search_typing = c.typing;
        m.search.text = c.query;
        // Puts the cursor behind the last byte of the query, where typing would leave it.
        m.search.cursor = c.query.size();
        m.vault_open = c.vault;
        m.search_rows = {{"Results", "", false, 5}, {"a.md", "", true, 7}};
        m.mark_rows = {{"Mark one", "", true, 7}, {"Mark two", "", true, 7}};
        const Drawn d = drawn(Rect{0, 0, 24, 4}, [&](Frame& f) { left_pane(f, m, f.area); });
        EXPECT_EQ(joined({d.rows[1], d.rows[2]}), joined(c.expected));
        EXPECT_EQ(d.cursor, c.cursor);
    }
}

// The search results have the focus while the left pane has it and its search line is not typed into; an
// open overlay takes the typing away from the line.
TEST(LeftPane, SearchResultsFocus) {
    struct Case {
        const char* name;
        v::Focus focus;
        bool typing, overlay;
        std::string expected;  // the first result's row
    };
    // Reversed means the list has the focus, bold and underlined that it does not. The first and
    // third cases differ only in the overlay, which alone moves the focus from the line to the
    // results.
    const Case cases[] = {
        {"typing", v::Focus::Left, true, false,
         "[ |][a.md|bold+underlined fg=c6][                 |bold+underlined][ |][│|dim]"},
        {"not typing", v::Focus::Left, false, false,
         "[ |][a.md|reversed fg=c6][                 |reversed][ |][│|dim]"},
        {"typing under an overlay", v::Focus::Left, true, true,
         "[ |][a.md|reversed fg=c6][                 |reversed][ |][│|dim]"},
        {"focus elsewhere", v::Focus::Main, false, false,
         "[ |][a.md|bold+underlined fg=c6][                 |bold+underlined][ |][│|dim]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        m.left_view = v::LeftView::Search;
        m.focus = c.focus;
        m.search_typing = c.typing;
        if (c.overlay) m.overlay = v::KeyHelp{};
        // A single result, so it is the selected row and its style shows the focus.
        m.search_rows = {{"a.md", "", true, 7}};
        const Drawn d = drawn(Rect{0, 0, 24, 4}, [&](Frame& f) { left_pane(f, m, f.area); });
        EXPECT_EQ(d.rows[2], c.expected);
        // The cursor goes with the typing: an overlay takes it from the search line even though
        // `search_typing` is still set.
        EXPECT_EQ(d.cursor.has_value(), c.typing && !c.overlay);
    }
}

}  // namespace panes_test
