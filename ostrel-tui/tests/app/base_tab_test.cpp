/*
 * Checks how a tab on a .base file lays out, draws and scrolls its table, and how keys and the
 * wheel move through it. A small vault is written, scanned and opened at the base; keys or a state
 * set by hand then change the BaseView kept in a.bases under the tab's id. base_shown_in turns
 * that state and a size into what is shown: the row brought into range, the top line, the heights
 * of head and body and the range of columns. The size has to be set before keys are typed, because
 * scrolling depends on the height of the body.
 */
#include "ostrel_tui/app/base_tab.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/base/made.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/events.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"

namespace base_tab_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;

// The first view groups by status and sums qty, which gives the body its heading and summary
// lines; the second is a plain list. The filter belongs to the first view and lets the vault's
// three notes through, as their qty is 2, 3 and 7.
constexpr const char* kBase =
    "views:\n  - type: table\n    name: By status\n    order: [file.name, qty]\n    filters: qty > 0\n"
    "    groupBy: status\n    summaries:\n      qty: Sum\n  - type: list\n    name: All\n";

// Three notes in two groups: done holds c, open holds a and b, so rows 0, 1 and 2 are c, a and b.
// The tests that name a row or a body line rely on this order, and a new note here would shift
// their numbers.
struct Vault {
    AppSetup s;
    Vault() {
        s.start({"x/a.md"});
        s.write("x/a.md", "---\nstatus: open\nqty: 2\n---\n");
        s.write("x/b.md", "---\nstatus: open\nqty: 3\n---\n");
        s.write("x/c.md", "---\nstatus: done\nqty: 7\n---\n");
        s.write("t.base", kBase);
        App& a = s.app();
        // The files were written to the vault without the core, so a rescan has to be taken in
        // before the base is opened on them.
        a.take_in(a.core.rescan(a.docs));
        s.open("t.base");
    }
};

// Draws one whole frame into a buffer of the App's current size, so a test that needs a given size
// resizes first.
std::vector<std::string> screen(App& a) {
    termkit::Buffer buf(termkit::Rect{0, 0, a.size.width, a.size.height});
    ostrel_tui::frame::draw(a, buf);
    return buf.rows();
}

TEST(BaseTab, DrawsTheFirstViewAsATableWithItsStatusLine) {
    Vault v;
    App& a = v.s.app();
    a.resize(60, 16);
    a.left_shown = false;
    const std::vector<std::string> rows = screen(a);
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    // A heading carries the count of its rows and their sum: done has 1 row with 7, open has 2
    // rows with 2 + 3 = 5. The name column is as wide as its heading, 9, so "a" is padded to that
    // width, and the summary line leaves the name empty.
    for (const char* want : {" By status  · All", "file name │ qty", "▾ done  1  7", "▾ open  2  5",
                             "a         │ 2", "          │ 5", "3 results"}) {
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
    }
}

TEST(BaseTab, TheMadeTableIsKeptUntilTheBaseOrTheVaultChanges) {
    Vault v;
    App& a = v.s.app();
    const auto first = ostrel_tui::app::base_shown_in(a, 60, 20);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->made->table.total, 3u);
    EXPECT_EQ(ostrel_tui::app::base_shown_in(a, 40, 10)->made, first->made);  // another size: same table

    v.s.write("x/d.md", "---\nstatus: open\nqty: 1\n---\n");
    a.take_in(a.core.rescan(a.docs));
    const auto after = ostrel_tui::app::base_shown_in(a, 60, 20);
    // x/d.md passes the filter with qty 1, so the total goes from 3 to 4, and the table made
    // before the rescan must not be shown again.
    EXPECT_NE(after->made, first->made);
    EXPECT_EQ(after->made->table.total, 4u);

    // Another view of the same base is made afresh.
    ostrel_tui::views::BaseView state = *ostrel_tui::app::base_view(a);
    state.view = 1;
    // The changed state takes effect only once it is stored back under the tab's id. Views count
    // from 0, so 1 is the list.
    a.bases[v.s.current_id()] = state;
    const auto list = ostrel_tui::app::base_shown_in(a, 60, 20);
    EXPECT_EQ(list->view, 1u);
    EXPECT_EQ(list->made->table.view_type, "list");
}

TEST(BaseTab, LayoutKeepsTheSelectedRowWithItsHeadingAndSummary) {
    Vault v;
    App& a = v.s.app();
    // Lines: 0 heading done, 1 c, 2 summary, 3 heading open, 4 a, 5 b, 6 summary.
    struct Case {
        const char* name;
        std::size_t row, top, height;
        std::size_t want_top, head, body;
        bool status;
    };
    const Case cases[] = {
        {"the first row of a group keeps its heading", 1, 5, 7, 3, 3, 3, true},
        {"the last row of a group keeps its summary", 2, 0, 7, 4, 3, 3, true},
        {"a height of 1: one body line, no head, no status", 0, 0, 1, 1, 0, 1, false},
        {"a selected row past the last is the last", 9, 0, 20, 0, 3, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_tui::views::BaseView state = *ostrel_tui::app::base_view(a);
        state.row = c.row;
        state.top = c.top;
        a.bases[v.s.current_id()] = state;
        // The state was stored as it stands, row 9 included; bringing it into range is left to
        // this call.
        const auto shown = ostrel_tui::app::base_shown_in(a, 60, c.height);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->top, c.want_top);
        EXPECT_EQ(shown->head, c.head);
        EXPECT_EQ(shown->body, c.body);
        EXPECT_EQ(shown->status, c.status);
        EXPECT_LE(shown->row, 2u);
    }
}

// Types keys on the App: "\r" is Enter, another control byte its letter with Ctrl ("\x06" Ctrl-f), every
// other byte its character.
void type(App& a, std::string_view keys) {
    using ostrel_tui::testing::press;
    for (const char c : keys) {
        // Enter is a control byte too, so it is tested before the range below, which would make it
        // Ctrl-m (13 + 96 = 109).
        if (c == '\r') {
            ostrel_tui::input::on_key(a, press(termkit::KeyCode::Enter));
        } else if (c > 0 && c < 32) {
            // Adding 96 turns a control byte into its lower-case letter: 6 becomes 102, which is
            // f.
            ostrel_tui::input::on_key(a, press(static_cast<char32_t>(c + 96), termkit::Modifiers::Ctrl));
        } else {
            ostrel_tui::input::on_key(a, press(static_cast<char32_t>(c)));
        }
    }
}

// The App at a size whose main pane lays the base out `width` wide with `height` rows (the left pane
// hidden, the focus on the main pane).
void sized(App& a, std::uint16_t width, std::uint16_t height) {
    a.left_shown = false;
    a.focus = ostrel_tui::app::Focus::Main;
    // The surroundings of the base take 2 columns and 3 rows, so 60 by 7 needs an App of 62 by 10.
    a.resize(static_cast<std::uint16_t>(width + 2), static_cast<std::uint16_t>(height + 3));
}

TEST(BaseTab, KeysMoveTheRowAndScrollWithTheGroupsNeighbours) {
    // Body lines: 0 heading done, 1 c, 2 summary, 3 heading open, 4 a, 5 b, 6 summary. A main pane of
    // 7 rows shows the 3 head lines, 3 body lines and the status line.
    struct Case {
        const char* name;
        const char* keys;
        std::size_t row, top;
    };
    const Case cases[] = {
        {"nothing typed: the first row with its heading", "", 0, 0},
        {"down to the first row of a group keeps its heading", "j", 1, 2},
        {"down to the last row of a group keeps its summary", "jj", 2, 4},
        {"down on the last row stays", "jjj", 2, 4},
        {"up to the first row of a group shows its heading again", "jjk", 1, 3},
        {"up on the first row stays", "k", 0, 0},
        {"last", "G", 2, 4},
        {"first", "Ggg", 0, 0},
        {"a page is the body's 3 lines", "\x06", 2, 4},
        {"half a page is 1 line below 4 body lines", "\x04", 1, 2},
        {"a page up from the last", "G\x02", 0, 0},
        {"columns leave the row and the top alone", "jjhl", 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row and top are kept between keys, so each case gets a vault of its own and starts at
        // row 0.
        Vault v;
        App& a = v.s.app();
        sized(a, 60, 7);
        type(a, c.keys);
        const auto state = ostrel_tui::app::base_view(a);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->row, c.row);
        EXPECT_EQ(state->top, c.top);
        // What the frame draws agrees with the state kept.
        const auto shown = ostrel_tui::app::base_shown_in(a, 60, 7);
        // The size must be the one given to sized above, or another body height could give another
        // top.
        EXPECT_EQ(shown->row, c.row);
        EXPECT_EQ(shown->top, c.top);
    }
}

TEST(BaseTab, ColumnsMoveUntilTheLastColumnIsShownAndViewsStartAfresh) {
    Vault v;
    App& a = v.s.app();
    // Natural widths 9, 3, 6 and 25: in 28 columns the table starts with the first three.
    v.s.write("w.base",
              "views:\n  - type: table\n    name: Wide\n    order: [file.name, qty, status, remark]\n"
              "  - type: table\n    name: Narrow\n    order: [file.name]\n");
    v.s.write("x/a.md", "---\nstatus: open\nqty: 2\nremark: a remark of twenty-five c\n---\n");
    a.take_in(a.core.rescan(a.docs));
    v.s.open("w.base");
    sized(a, 28, 10);
    struct Case {
        const char* name;
        const char* keys;
        std::size_t view, column, first, end;
    };
    // Three columns take 9 + 3 + 6 and two separators of 3, which is 24 of the 28; remark would
    // need 28 more. From column 1 or 2 it still does not fit, so end stays 3 until remark stands
    // alone at column 3. In "llllh" the fourth l must not count, or h would end on 3 instead of 2.
    const Case cases[] = {
        {"the first three fit", "", 0, 0, 0, 3},
        {"right by one", "l", 0, 1, 1, 3},
        {"right until the last column shows alone", "lll", 0, 3, 3, 4},
        {"right stops once the last column is shown", "lllll", 0, 3, 3, 4},
        {"left", "llllh", 0, 2, 2, 3},
        {"left stops at the first", "hh", 0, 0, 0, 3},
        {"the next view starts at column 0", "ll>", 1, 0, 0, 1},
        {"the next view after the last is the first", "ll>>", 0, 0, 0, 3},
        {"the previous view before the first is the last", "<", 1, 0, 0, 1},
    };
    const std::uint64_t tab = v.s.current_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state puts view, column, row and top back to their starting values, so one App can
        // serve the cases in turn.
        a.bases[tab] = ostrel_tui::views::BaseView{Path("w.base")};
        type(a, c.keys);
        const auto shown = ostrel_tui::app::base_shown_in(a, 28, 10);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->view, c.view);
        EXPECT_EQ(a.bases[tab].column, c.column);
        EXPECT_EQ(shown->frame.first, c.first);
        EXPECT_EQ(shown->frame.end, c.end);
        EXPECT_EQ(shown->row, 0u);
        EXPECT_EQ(shown->top, 0u);
    }
}

TEST(BaseTab, ViewSwitchResetsRowColumnAndTop) {
    Vault v;
    App& a = v.s.app();
    sized(a, 60, 7);
    // "jj" leaves row 2 and top 4, as the key test above shows, so the zeros below come from the
    // switch of view.
    type(a, "jjl>");
    const auto state = ostrel_tui::app::base_view(a);
    EXPECT_EQ(state->view, 1u);
    EXPECT_EQ(state->row, 0u);
    EXPECT_EQ(state->column, 0u);
    EXPECT_EQ(state->top, 0u);
    type(a, ">");
    EXPECT_EQ(ostrel_tui::app::base_view(a)->view, 0u);
}

TEST(BaseTab, EnterAndTOpenTheSelectedRowsNote) {
    Vault v;
    App& a = v.s.app();
    sized(a, 60, 7);
    // Taken before Enter puts the note into this tab: the id is the key under which the base's
    // state is found afterwards.
    const std::uint64_t base_tab = v.s.current_id();
    const std::size_t tabs = a.core.workspace.tabs.size();
    // Row 1 is a (group "open").
    type(a, "j\r");
    EXPECT_EQ(a.core.workspace.tab().path, Path("x/a.md"));
    EXPECT_EQ(a.core.workspace.tabs.size(), tabs);
    // The base tab's state was kept: back on it, row 1 is still selected.
    EXPECT_EQ(a.bases[base_tab].row, 1u);

    Vault w;
    App& b = w.s.app();
    sized(b, 60, 7);
    const std::size_t before = b.core.workspace.tabs.size();
    // G selects row 2, which is b, and t opens it in a tab of its own that becomes the current
    // one; Enter above left the number of tabs alone.
    type(b, "Gt");
    EXPECT_EQ(b.core.workspace.tab().path, Path("x/b.md"));
    EXPECT_EQ(b.core.workspace.tabs.size(), before + 1);
}

TEST(BaseTab, AnEmptyTableStaysAtZeroAndHasNoRowToOpen) {
    AppSetup s;
    s.start({"a.md"});
    s.write("e.base", "filters: qty > 100\nviews:\n  - type: table\n    name: None\n");
    App& a = s.app();
    a.take_in(a.core.rescan(a.docs));
    s.open("e.base");
    sized(a, 60, 7);
    // No note has a qty above 100, so there is no last row for j or G to stop at; row and top must
    // stay 0 and not wrap below it.
    type(a, "jjGl");
    const auto state = ostrel_tui::app::base_view(a);
    EXPECT_EQ(state->row, 0u);
    EXPECT_EQ(state->top, 0u);
    type(a, "\r");
    EXPECT_EQ(a.core.workspace.tab().path, Path("e.base"));
    ASSERT_TRUE(a.msg.has_value());
    EXPECT_EQ(a.msg->text, "No results");
}

TEST(BaseTab, TheWheelMovesThreeRows) {
    Vault v;
    App& a = v.s.app();
    sized(a, 60, 7);
    ostrel_tui::input::on_mouse(
        a, termkit::MouseEvent{termkit::MouseKind::ScrollDown, termkit::MouseButton::None, 5, 5, {}});
    // Three rows down from row 0 stops at the last row, 2; three up from there stops at 0.
    EXPECT_EQ(ostrel_tui::app::base_view(a)->row, 2u);
    ostrel_tui::input::on_mouse(
        a, termkit::MouseEvent{termkit::MouseKind::ScrollUp, termkit::MouseButton::None, 5, 5, {}});
    EXPECT_EQ(ostrel_tui::app::base_view(a)->row, 0u);
}

}  // namespace base_tab_test
