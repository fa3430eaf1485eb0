/*
 * Checks the left sidebar: the file tree, the search results, the bookmarks, and the keys that
 * move through them. Small formatters turn rows into single strings, so the tables can state a
 * whole list, with destinations and styles, as text. The tests set selection, focus, view and
 * closed folders directly on the app, send acts, and read the same state back. Several tests also
 * hold a fast path against the full list: a stretch of the tree, a destination found without rows,
 * and a list cut for one frame must agree with what the whole list gives.
 */
#include "ostrel_tui/side/side.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/draw/side_list.hpp"
#include "ostrel_tui/side/marks.hpp"
#include "ostrel_tui/side/search.hpp"
#include "ostrel_tui/side/tree.hpp"
#include "support/app_setup.hpp"
#include "support/screen.hpp"

namespace side_test {

using ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::app::Focus;
using ostrel_tui::app::LeftView;
using ostrel_tui::pick::Act;
using ostrel_tui::side::Go;
using ostrel_tui::side::Row;
using ostrel_tui::side::SideRow;
using ostrel_tui::testing::AppSetup;
using A = Act::Kind;
namespace app = ostrel_tui::app;
namespace side = ostrel_tui::side;

// A row as one line: the text, the detail after " | ", the destination and the style.
std::string line(const SideRow& r) {
    std::string out = r.text;
    if (!r.detail.empty()) out += " | " + r.detail;
    if (r.go) {
        if (const auto* o = std::get_if<Go::Open>(&r.go->value)) out += " -> " + o->path.bytes();
        if (const auto* o = std::get_if<Go::OpenAt>(&r.go->value))
            out += " -> " + o->path.bytes() + ":" + std::to_string(o->line);
    }
    return out + " (" + std::to_string(r.style) + ")";
}
std::vector<std::string> lines(const std::vector<SideRow>& rows) {
    std::vector<std::string> out;
    for (const SideRow& r : rows) out.push_back(line(r));
    return out;
}

// The kind is used as an index: 0 is a closed folder, 1 an open one, 2 a file. A further kind
// would need an entry in `kinds`, or the lookup runs past its end. g.md at depth 2 becomes four
// spaces, the blank of a file and "g"; z.txt becomes " z TXT", since its extension is a separate
// field.
std::string tree_line(const Row& r) {
    const char* kinds[] = {"+", "-", " "};
    return std::string(2 * r.depth, ' ') + kinds[r.kind] + r.name + (r.ext.empty() ? "" : " " + r.ext);
}
std::vector<std::string> tree_lines(const App& a) {
    std::vector<std::string> out;
    for (const Row& r : side::tree_rows(a)) out.push_back(tree_line(r));
    return out;
}

// Gives an empty string while no file is shown, so a comparison with a path fails cleanly instead
// of reading an empty optional.
std::string current(App& a) {
    const std::optional<Path> file = a.core.workspace.current_file();
    return file ? file->bytes() : "";
}

// A vault of folders and files: d holds f (holding g) and e; the root holds a, b and z.txt.
struct Tree {
    AppSetup s;
    // The acts and `selected` depend on the sidebar being shown, on its view and on the focus, so
    // the fixture puts them in the state of a user working in the tree.
    Tree() {
        s.start({"a.md", "b.md", "d/e.md", "d/f/g.md", "z.txt"});
        App& a = s.app();
        a.left_shown = true;
        a.left_view = LeftView::Files;
        a.focus = Focus::Left;
    }
    App& app() { return s.app(); }
};

TEST(TreeRows, SubfoldersBeforeFilesAndClosedFoldersHideWhatTheyHold) {
    Tree t;
    EXPECT_EQ(tree_lines(t.app()),
              (std::vector<std::string>{"-d", "  -f", "     g", "   e", " a", " b", " z TXT"}));
    t.app().core.workspace.collapsed.insert(Path("d/f"));
    EXPECT_EQ(tree_lines(t.app()), (std::vector<std::string>{"-d", "  +f", "   e", " a", " b", " z TXT"}));
    // d/f stays in the set although its row is now hidden; being closed belongs to the folder
    // itself, and opening d again would show f still closed.
    t.app().core.workspace.collapsed.insert(Path("d"));
    EXPECT_EQ(tree_lines(t.app()), (std::vector<std::string>{"+d", " a", " b", " z TXT"}));
}

// What a frame takes of a tall tree: any stretch of the rows and any entry's place, counted per folder
// without building the rows above it, agree with the whole list, with folders open and closed; an entry
// inside a closed folder or not in the vault has no place.
TEST(TreeRows, StretchesAndPlacesAgreeWithTheWholeList) {
    AppSetup s;
    s.start({"a.md", "b.md", "d/e.md", "d/f/g.md", "d/f/h.md", "d/f/i/j.md", "k/l.md", "z.txt"});
    App& a = s.app();
    // The sets cover no closed folder, one nested folder, two in separate branches, a top-level
    // folder, and a closed folder inside a closed one, whose rows must not be taken off twice.
    for (const std::vector<std::string>& closed :
         std::vector<std::vector<std::string>>{{}, {"d/f"}, {"d/f/i", "k"}, {"d"}, {"d", "d/f"}}) {
        SCOPED_TRACE(testing::PrintToString(closed));
        a.core.workspace.collapsed.clear();
        for (const std::string& c : closed) a.core.workspace.collapsed.insert(Path(c));
        const std::vector<Row> all = side::tree_rows(a);
        // Made after the closed folders are set, so that it and the full list describe the same
        // state.
        const side::TreeShape shape(a);
        ASSERT_EQ(shape.size(), all.size());
        // Starts at the end and one past it are included; both must give no rows.
        for (std::size_t from = 0; from <= all.size() + 1; ++from) {
            for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, all.size()}) {
                std::vector<std::string> want;
                // The wanted stretch is cut plainly from the full list and stops at its end, so a
                // count that reaches too far gives a shorter stretch.
                for (std::size_t i = from; i < all.size() && i < from + count; ++i)
                    want.push_back(tree_line(all[i]));
                std::vector<std::string> got;
                for (const Row& r : shape.rows(from, count)) got.push_back(tree_line(r));
                EXPECT_EQ(got, want) << from << " " << count;
            }
        }
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(shape.index_of(all[i].path), i) << all[i].path.bytes();
        for (const char* hidden : {"d/f/i/j.md", "d/e.md", "k/l.md", "nope.md", "d/nope", "d/f/nope/j.md"}) {
            // Which of these paths have a row depends on the closed folders: d/e.md is listed
            // while d is open and hidden once it closes. Only the unlisted ones are checked here,
            // as the loop above has covered the listed ones.
            const bool listed =
                std::ranges::any_of(all, [&](const Row& r) { return r.path == Path(hidden); });
            if (!listed) {
                EXPECT_EQ(shape.index_of(Path(hidden)), std::nullopt) << hidden;
            }
        }
    }
}

TEST(TreeAct, SelectionOpeningAndClosing) {
    struct Case {
        std::string name;
        // Without a value the app starts with no selection at all, which differs from a selection
        // that names no row.
        std::optional<std::string> sel;
        std::vector<std::string> closed;
        std::vector<Act> acts;
        std::string want_sel;
        std::vector<std::string> want_closed;
        Focus want_focus = Focus::Left;
        std::string want_current = "a.md";  // the start opened the first note
    };
    // With every folder open the rows are d, d/f, d/f/g.md, d/e.md, a.md, b.md and z.txt. Down
    // from a missing or unknown selection thus lands on d/f, the row after row 0. With d closed
    // the rows are d, a.md, b.md and z.txt, so the same act lands on a.md. Left works in two
    // steps, first to the folder that holds the entry and then closing it, while on a folder
    // already closed it moves to the parent and leaves the set alone.
    const Case cases[] = {
        {"Down from no selection starts at row 0", std::nullopt, {}, {A::Down}, "d/f", {}},
        {"a selection that names no row counts as row 0", "gone.md", {}, {A::Down}, "d/f", {}},
        {"Up stops at the top", "d", {}, {A::Up, A::Up}, "d", {}},
        {"Last and First", "d/e.md", {}, {A::Last}, "z.txt", {}},
        {"First", "z.txt", {}, {A::First}, "d", {}},
        {"PageDown stops at the last row", "d", {}, {A::PageDown}, "z.txt", {}},
        {"Left on a file in a folder selects the folder", "d/e.md", {}, {A::Left}, "d", {}},
        {"a second Left closes it", "d/e.md", {}, {A::Left, A::Left}, "d", {"d"}},
        {"Left on a file in the root does nothing", "a.md", {}, {A::Left}, "a.md", {}},
        {"Left on a closed folder goes up", "d/f", {"d/f"}, {A::Left}, "d", {"d/f"}},
        {"Right opens a closed folder", "d", {"d"}, {A::Right}, "d", {}},
        {"Right on an open folder goes to its first entry", "d", {}, {A::Right}, "d/f", {}},
        {"Open closes an open folder", "d/f", {}, {A::Open}, "d/f", {"d/f"}},
        {"Open opens a closed one", "d/f", {"d/f"}, {A::Open}, "d/f", {}},
        {"a selection hidden by a closed folder works from row 0",
         "d/f/g.md",
         {"d"},
         {A::Down},
         "a.md",
         {"d"}},
        {"Open on a file opens it and gives the main pane the focus",
         "b.md",
         {},
         {A::Open},
         "b.md",
         {},
         Focus::Main,
         "b.md"},
        {"Right on a file opens it too", "d/e.md", {}, {A::Right}, "d/e.md", {}, Focus::Main, "d/e.md"},
        {"other acts change nothing", "b.md", {}, {A::NextLink}, "b.md", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        App& a = t.app();
        if (c.sel) a.tree_sel = Path(*c.sel);
        for (const std::string& f : c.closed) a.core.workspace.collapsed.insert(Path(f));
        for (const Act& act : c.acts) side::tree_act(a, act);
        // Guards the reads below. In these cases an act leaves a selection behind even when there
        // was none before.
        ASSERT_TRUE(a.tree_sel);
        EXPECT_EQ(a.tree_sel->bytes(), c.want_sel);
        // No case wants more than one closed folder, so the order in which the set is walked does
        // not matter.
        std::vector<std::string> closed;
        for (const Path& p : a.core.workspace.collapsed) closed.push_back(p.bytes());
        EXPECT_EQ(closed, c.want_closed);
        EXPECT_EQ(a.focus, c.want_focus);
        EXPECT_EQ(current(a), c.want_current);
    }
}

TEST(TreeAct, ScrollFollowsTheSelection) {
    AppSetup s;
    s.start({"n00.md", "n01.md", "n02.md", "n03.md", "n04.md", "n05.md", "n06.md", "n07.md", "n08.md",
             "n09.md", "n10.md", "n11.md", "n12.md", "n13.md", "n14.md", "n15.md", "n16.md", "n17.md",
             "n18.md", "n19.md", "n20.md", "n21.md", "n22.md", "n23.md", "n24.md"});
    App& a = s.app();
    a.focus = Focus::Left;
    // A tree area 11 rows high: a page of 10 rows.
    a.size = termkit::Size{100, 14};
    // The scroll positions in the table rest on this page size; if the layout changes, this stops
    // the test before the cases fail for a less obvious reason.
    ASSERT_EQ(side::left_page(a, false), 10u);
    struct Case {
        std::string sel;
        std::size_t top;
        Act act;
        std::string want_sel;
        std::size_t want_top;
    };
    // The files sit in the root, so nNN is row NN. The selection has to stay within the ten rows
    // from the top: n10 needs top 10 - 9 = 1, n13 needs 4 and n24 needs 15. Going up, the top
    // moves only when the selection passes above it: n09 under top 5 leaves it at 5, n04 pulls it
    // to 4. Half a page is 5 rows, so n13 goes to n08.
    const Case cases[] = {
        {"n09.md", 0, A::Down, "n10.md", 1},     {"n05.md", 0, A::Down, "n06.md", 0},
        {"n10.md", 5, A::Up, "n09.md", 5},       {"n05.md", 5, A::Up, "n04.md", 4},
        {"n00.md", 0, A::Last, "n24.md", 15},    {"n24.md", 15, A::First, "n00.md", 0},
        {"n03.md", 0, A::PageDown, "n13.md", 4}, {"n13.md", 4, A::HalfUp, "n08.md", 4},
    };
    // One app serves all the cases, so both the selection and the top are set again before each
    // act.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sel + " " + std::to_string(static_cast<int>(c.act.kind)));
        a.tree_sel = Path(c.sel);
        a.tree_top = c.top;
        side::tree_act(a, c.act);
        EXPECT_EQ(a.tree_sel->bytes(), c.want_sel);
        EXPECT_EQ(a.tree_top, c.want_top);
    }
}

TEST(TreeAct, WithoutRowsNothingChanges) {
    AppSetup s;  // no vault
    App& a = s.app();
    a.tree_sel = Path("kept.md");
    a.tree_top = 3;
    // An empty tree has neither a row 0 nor a last row to fall back on, so the acts have to leave
    // the selection and the scroll position as they are.
    for (const A k : {A::Down, A::Open, A::Left, A::Right, A::Last}) side::tree_act(a, k);
    EXPECT_EQ(a.tree_sel, Path("kept.md"));
    EXPECT_EQ(a.tree_top, 3u);
}

TEST(TreeAct, CollapseAllAndReveal) {
    Tree t;
    App& a = t.app();
    a.tree_sel = Path("d/f/g.md");
    side::collapse_all(a);
    EXPECT_EQ(tree_lines(a), (std::vector<std::string>{"+d", " a", " b", " z TXT"}));
    EXPECT_EQ(a.tree_sel, Path("d"));  // the top-level entry that holds it
    // The same call works as a toggle: with the folders already closed it opens them again, and
    // the selection stays on d.
    side::collapse_all(a);
    EXPECT_TRUE(a.core.workspace.collapsed.empty());
    EXPECT_EQ(a.tree_sel, Path("d"));

    // Reveal without a file says so; with one it opens the folders above it and selects it.
    a.focus = Focus::Main;
    // An index equal to the number of tabs points past the last one, which stands for no file
    // being shown.
    a.core.workspace.current = a.core.workspace.tabs.size();
    side::reveal(a);
    ASSERT_TRUE(a.msg);
    EXPECT_EQ(a.msg->text, "No file is shown.");
    // Closes the folders again, so that the reveal has both d and d/f to open.
    side::collapse_all(a);
    t.s.open("d/f/g.md");
    // Hidden on purpose: the reveal must also bring the sidebar back and move the focus into it.
    a.left_shown = false;
    side::reveal(a);
    EXPECT_EQ(tree_lines(a),
              (std::vector<std::string>{"-d", "  -f", "     g", "   e", " a", " b", " z TXT"}));
    EXPECT_TRUE(a.left_shown);
    EXPECT_EQ(a.left_view, LeftView::Files);
    EXPECT_EQ(a.focus, Focus::Left);
    EXPECT_EQ(a.tree_sel, Path("d/f/g.md"));
}

TEST(ListMove, MovesWithinTheList) {
    struct Case {
        std::size_t sel, len;
        Act act;
        std::size_t want;
        // Tells whether the act is one that moves, not whether the selection changed: Up at row 0
        // stays at 0 and still counts as handled. Open and Left give false, which leaves them to
        // the caller.
        bool moved;
    };
    // The page is 10 rows and half a page 5. Moves down stop at the last row, so 45 of 50 goes to
    // 49, and moves up stop at 0 instead of wrapping below it. A selection past the end is brought
    // back by Down, 9 of 5 giving 4, but Up only takes one off and gives 8; a caller that needs a
    // valid row has to cap first. In an empty list the result is 0.
    const Case cases[] = {
        {0, 5, A::Up, 0, true},          {3, 5, A::Down, 4, true},      {4, 5, A::Down, 4, true},
        {9, 5, A::Down, 4, true},        {9, 5, A::Up, 8, true},        {1, 50, A::PageDown, 11, true},
        {45, 50, A::PageDown, 49, true}, {15, 50, A::PageUp, 5, true},  {7, 50, A::PageUp, 0, true},
        {20, 50, A::HalfDown, 25, true}, {20, 50, A::HalfUp, 15, true}, {20, 50, A::First, 0, true},
        {2, 50, A::Last, 49, true},      {2, 0, A::Last, 0, true},      {2, 0, A::Down, 0, true},
        {3, 50, A::Open, 3, false},      {3, 50, A::Left, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sel) + " of " + std::to_string(c.len));
        std::size_t sel = c.sel;
        EXPECT_EQ(side::list_move(sel, c.len, c.act, 10), c.moved);
        EXPECT_EQ(sel, c.want);
    }
    std::size_t sel = 5;
    // Half of 1 is 0 in whole numbers, which would leave the key without effect; the minimum moves
    // 5 to 6.
    side::list_move(sel, 50, A::HalfDown, 1);  // a half page is at least 1
    EXPECT_EQ(sel, 6u);
}

// A vault to search: the first note with two matching lines, the second with five in a folder.
struct Searched {
    AppSetup s;
    Searched() {
        s.start({"one.md", "sub/two.md", "three.md"});
        s.write("one.md", "Alpha here\nnothing\n  beta ALPHA\n");
        s.write("sub/two.md", "alpha 1\nalpha 2\nalpha 3\nalpha 4\nalpha 5\n");
        s.write("three.md", "gamma gamma\n");
        App& a = s.app();
        // The start knows only the contents it made itself; the rescan brings in the texts written
        // above, so it must come before a query.
        a.take_in(a.core.rescan(a.docs));
        a.left_shown = true;
        a.left_view = LeftView::Search;
        a.focus = Focus::Left;
    }
    App& app() { return s.app(); }
    // Replaces the field alone; the selected result and the typing state stay as the test set
    // them.
    void query(std::string_view q) { app().search = ostrel_tui::pick::Field(q); }
};

TEST(SearchRows, ResultsForTheQuery) {
    struct Case {
        std::string query;
        std::vector<std::string> want;
    };
    // The heading counts notes, not lines. Case is ignored, and a note shows at most three
    // matching lines, so the five in sub/two.md give three rows and "+2 more lines", which leads
    // nowhere. The file's own indent before "beta ALPHA" is dropped; the two spaces shown belong
    // to the row. An empty query gives a tip instead of results, while a single space finds the
    // lines that contain one and so skips "nothing" in one.md.
    const Case cases[] = {
        {"", {"Tip: #tag finds notes with that tag. (6)"}},
        {"zebra", {"Results  0 (5)", "No matches. (6)"}},
        {"ALPHA",
         {"Results  2 (5)", "one -> one.md (7)", "  Alpha here -> one.md:0 (10)",
          "  beta ALPHA -> one.md:2 (10)", "two | sub -> sub/two.md (7)", "  alpha 1 -> sub/two.md:0 (10)",
          "  alpha 2 -> sub/two.md:1 (10)", "  alpha 3 -> sub/two.md:2 (10)", "  +2 more lines (6)"}},
        // White space alone is a query like any other.
        {" ",
         {"Results  3 (5)", "one -> one.md (7)", "  Alpha here -> one.md:0 (10)",
          "  beta ALPHA -> one.md:2 (10)", "two | sub -> sub/two.md (7)", "  alpha 1 -> sub/two.md:0 (10)",
          "  alpha 2 -> sub/two.md:1 (10)", "  alpha 3 -> sub/two.md:2 (10)", "  +2 more lines (6)",
          "three -> three.md (7)", "  gamma gamma -> three.md:0 (10)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Searched t;
        t.query(c.query);
        EXPECT_EQ(lines(side::search_rows(t.app())), c.want);
    }
    Searched t;
    t.query("gamma");
    // The heading follows the language in force when the rows are made, so this object has to
    // exist before the call.
    ostrel_tui::testing::German de;
    EXPECT_EQ(line(side::search_rows(t.app()).front()), "Ergebnisse  1 (5)");
}

// The count of results and each one's destination, worked out without the rows, are those of the rows: for
// no query, no match, notes with fewer and more lines than shown, and a note found by name alone.
TEST(SearchRows, DestinationsWithoutTheRowsAreThoseOfTheRows) {
    for (const char* query : {"", "zebra", "alpha", " ", "two", "gamma"}) {
        SCOPED_TRACE(query);
        Searched t;
        t.query(query);
        const std::vector<SideRow> rows = side::search_rows(t.app());
        // Counts just the rows with a destination: for "alpha" that is 7 of 9, leaving out the
        // heading and the row for further lines.
        const std::size_t n = side::selectable(rows);
        EXPECT_EQ(app::search_targets(t.app()), n);
        // Runs one past the last result, where both ways must still give the same answer; with no
        // results this is the only check made.
        for (std::size_t k = 0; k <= n; ++k)
            EXPECT_EQ(side::search_go(t.app(), k), side::go_of(rows, k)) << k;
    }
}

// The rows a frame is given end some rows below the selected result; the list draws the same from them.
TEST(SearchRows, CutBelowTheSelectionDrawsTheSame) {
    AppSetup s;
    s.start({"p0.md", "p1.md", "p2.md", "p3.md", "p4.md", "p5.md", "p6.md", "p7.md", "p8.md", "p9.md"});
    App& a = s.app();
    a.search = ostrel_tui::pick::Field("p");
    const std::vector<SideRow> full = side::search_rows(a);
    // The heading plus two rows for each of the ten notes, which leaves 20 selectable rows. The
    // selections tried below run to 21 and so pass the last one, 19.
    ASSERT_EQ(full.size(), 21u);
    for (std::size_t sel = 0; sel < 22; ++sel) {
        for (std::uint16_t h = 1; h < 8; ++h) {
            SCOPED_TRACE(std::to_string(sel) + " in " + std::to_string(h) + " rows");
            // Set before the cut is asked for, since the cut is measured from the selected result.
            a.search_sel = sel;
            const std::vector<SideRow> cut = side::search_rows(a, h + 1u);
            // Needed before the comparison: std::equal with a single end takes the second list to
            // be at least as long and would read past it.
            ASSERT_LE(cut.size(), full.size());
            EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin()));
            // Only at the top is the cut sure to drop rows; for a selection near the end it may be
            // the whole list. Without this check a function that never cuts would pass.
            if (sel == 0) {
                EXPECT_LT(cut.size(), full.size());
            }
            std::vector<std::string> drawn[2];
            for (int k = 0; k < 2; ++k) {
                // Both lists are drawn with the same selection, clamped to the rows at hand, into
                // equal buffers. The scroll position must therefore not depend on the rows that
                // were cut off.
                const std::vector<ostrel_tui::views::SideRow> rows = side::drawn(k == 0 ? full : cut);
                termkit::Buffer buf(termkit::Rect{0, 0, 20, h});
                ostrel_tui::draw::Frame frame{buf, buf.area(), std::nullopt};
                ostrel_tui::draw::side_list(frame, true, buf.area(), rows,
                                            ostrel_tui::draw::clamp_selected(rows, sel), true, "p");
                for (std::uint16_t y = 0; y < h; ++y)
                    drawn[k].push_back(ostrel_tui::testing::runs(buf, y, 0, 20));
            }
            EXPECT_EQ(drawn[0], drawn[1]);
        }
    }
}

TEST(SearchAct, TypingResultsAndOpening) {
    Searched t;
    App& a = t.app();
    t.query("alpha");
    a.searching = true;
    a.search_sel = 4;
    // While the query is being typed, Up is ignored. Down leaves the typing and goes to the first
    // result, whatever was selected before, here 4.
    side::search_act(a, A::Up);  // typing: nothing
    EXPECT_TRUE(a.searching);
    side::search_act(a, A::Down);
    EXPECT_FALSE(a.searching);
    EXPECT_EQ(a.search_sel, 0u);
    // Selectable rows: one, its 2 lines, two, its 3 lines (7); the selection is capped before it moves.
    a.search_sel = 40;
    // The selection of 40 is capped to 6 and then moves to 5, the row "alpha 2".
    side::search_act(a, A::Up);
    EXPECT_EQ(a.search_sel, 5u);
    EXPECT_EQ(side::selected(a), Path("sub/two.md"));  // a matching line selects its note
    side::search_act(a, A::First);
    EXPECT_EQ(side::selected(a), Path("one.md"));
    // Two steps from the first result reach index 2, the line "beta ALPHA", so Open is tried on a
    // matching line and not on the note's own row.
    side::search_act(a, A::Down);
    side::search_act(a, A::Down);
    side::search_act(a, A::Open);
    EXPECT_EQ(current(a), "one.md");
    EXPECT_EQ(a.focus, Focus::Main);
    EXPECT_EQ(side::selected(a), std::nullopt);  // the left sidebar has no focus

    // The clamp acts only while the search is on screen.
    a.search_sel = 30;
    a.left_view = LeftView::Files;
    app::clamp_search(a);
    EXPECT_EQ(a.search_sel, 30u);
    a.left_view = LeftView::Search;
    app::clamp_search(a);
    // Seven selectable rows make 6 the last valid index.
    EXPECT_EQ(a.search_sel, 6u);
}

TEST(Marks, RowsAndActs) {
    AppSetup s;
    s.start({"a.md", "notes/b.md", "c.md"});
    App& a = s.app();
    a.left_view = LeftView::Bookmarks;
    a.focus = Focus::Left;
    EXPECT_EQ(lines(side::mark_rows(a)),
              (std::vector<std::string>{"No bookmarks yet. b bookmarks the file shown. (6)"}));
    // The number of tabs serves as evidence below that Open without a bookmark to take opened
    // nothing.
    const std::size_t tabs = a.core.workspace.tabs.size();
    side::marks_act(a, A::Open);  // nothing to take
    EXPECT_EQ(a.core.workspace.tabs.size(), tabs);
    // Added in an order that is not alphabetical, to show that the list keeps the order of
    // bookmarking.
    for (const char* p : {"notes/b.md", "c.md", "a.md"})
        a.core.run(Command{Command::Bookmark{Path(p)}}, a.docs);
    EXPECT_EQ(lines(side::mark_rows(a)),
              (std::vector<std::string>{"b | notes -> notes/b.md (7)", "c -> c.md (7)", "a -> a.md (7)"}));
    // A selection left past the end: Open does nothing, Down brings it back to the last bookmark.
    a.mark_sel = 7;
    EXPECT_EQ(side::selected(a), std::nullopt);
    side::marks_act(a, A::Open);
    EXPECT_EQ(a.core.workspace.tabs.size(), tabs);
    side::marks_act(a, A::Down);
    EXPECT_EQ(a.mark_sel, 2u);
    // Moves from 2 to 1, so the bookmark opened next is neither the first nor the last.
    side::marks_act(a, A::Up);
    EXPECT_EQ(side::selected(a), Path("c.md"));
    side::marks_act(a, A::OpenNewTab);
    EXPECT_EQ(current(a), "c.md");
    EXPECT_EQ(a.focus, Focus::Main);
}

TEST(ShowLeft, FilesAndBookmarksToggleTheSearchOpensForTyping) {
    // The first three values after the name are the state before the key, `key` is the view asked
    // for, and the rest is the state wanted afterwards.
    struct Case {
        std::string name;
        bool shown;
        LeftView view;
        Focus focus;
        LeftView key;
        bool want_shown;
        LeftView want_view;
        Focus want_focus;
        bool want_searching;
    };
    // Asking for the files while they show hides the sidebar, and the focus goes to the main pane
    // only if it was in the sidebar; a focus on the right stays there. Asking for another view
    // switches to it and takes the focus. The search does not toggle: asked for while shown, it
    // stays and begins typing.
    const Case cases[] = {
        {"files while the files show hides", true, LeftView::Files, Focus::Left, LeftView::Files, false,
         LeftView::Files, Focus::Main, false},
        {"and keeps another focus", true, LeftView::Files, Focus::Right, LeftView::Files, false,
         LeftView::Files, Focus::Right, false},
        {"bookmarks over files", true, LeftView::Files, Focus::Main, LeftView::Bookmarks, true,
         LeftView::Bookmarks, Focus::Left, false},
        {"files when hidden", false, LeftView::Files, Focus::Main, LeftView::Files, true, LeftView::Files,
         Focus::Left, false},
        {"search while shown", true, LeftView::Search, Focus::Left, LeftView::Search, true, LeftView::Search,
         Focus::Left, true},
        {"search when hidden", false, LeftView::Bookmarks, Focus::Main, LeftView::Search, true,
         LeftView::Search, Focus::Left, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        App& a = s.app();
        a.left_shown = c.shown;
        a.left_view = c.view;
        a.focus = c.focus;
        a.search = ostrel_tui::pick::Field("old");
        // Starts as true, so the last check shows that only opening the search clears it and the
        // other views leave it alone.
        a.search.fresh = true;
        side::show_left(a, c.key);
        EXPECT_EQ(a.left_shown, c.want_shown);
        EXPECT_EQ(a.left_view, c.want_view);
        EXPECT_EQ(a.focus, c.want_focus);
        EXPECT_EQ(a.searching, c.want_searching);
        EXPECT_EQ(a.search.fresh, !c.want_searching);
    }
}

TEST(SideGo, ATagOpensTheSearchOnIt) {
    Searched t;
    App& a = t.app();
    // Focus, visibility, typing and selection start at values other than the wanted ones, so the
    // checks below prove that the call sets them.
    a.focus = Focus::Right;
    a.left_shown = false;
    a.searching = true;
    a.search_sel = 3;
    side::side_go(a, Go{Go::Tag{"#plan"}}, false);
    EXPECT_EQ(a.search.text, "#plan");
    // The cursor stands after the last of the five characters of "#plan", ready for the query to
    // be extended, although typing has not begun.
    EXPECT_EQ(a.search.cursor, 5u);
    EXPECT_TRUE(a.left_shown);
    EXPECT_EQ(a.left_view, LeftView::Search);
    EXPECT_EQ(a.focus, Focus::Left);
    // A tag leads straight to its results, unlike the key for the search, which begins typing.
    EXPECT_FALSE(a.searching);
    EXPECT_EQ(a.search_sel, 0u);
    side::side_go(a, Go{Go::OpenAt{Path("sub/two.md"), 3}}, true);
    EXPECT_EQ(current(a), "sub/two.md");
}

TEST(Selected, OnlyWhileTheLeftSidebarHasTheFocus) {
    Tree t;
    App& a = t.app();
    EXPECT_EQ(side::selected(a), Path("d"));  // no selection: the first row
    a.tree_sel = Path("b.md");
    EXPECT_EQ(side::selected(a), Path("b.md"));
    a.focus = Focus::Main;
    EXPECT_EQ(side::selected(a), std::nullopt);
    a.focus = Focus::Left;
    // The focus still names the left sidebar, but a hidden one selects nothing: both conditions
    // have to hold.
    a.left_shown = false;
    EXPECT_EQ(side::selected(a), std::nullopt);
}

}  // namespace side_test
