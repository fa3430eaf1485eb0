/*
 * Sends mouse reports through input::mouse_event to a whole app and checks what they change: the
 * focus, the file shown, the selections and the scroll positions. A test builds a vault, sets a
 * layout and clicks either a fixed cell or the place where a text is found in a freshly drawn
 * frame. The layout and the view of the right sidebar have to be set before that search, because
 * they decide where things are drawn. Table cases build their own vault, so no click leaves state
 * behind for the next one.
 */
#include "ostrel_tui/mouse/mouse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/read/page.hpp"
#include "support/app_setup.hpp"
#include "support/fake_git_host.hpp"

namespace mouse_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::app::Focus;
using ostrel_tui::app::RightView;
using ostrel_tui::testing::AppSetup;
using termkit::MouseButton;
using termkit::MouseEvent;
using termkit::MouseKind;
using termkit::Position;
namespace input = ostrel_tui::input;
namespace mouse = ostrel_tui::mouse;

// A vault of a folder with a note, two notes at the top (beta links to alpha) and a 100-row page for
// every tab; alpha and beta open in tabs, alpha current.
struct Vault {
    AppSetup s;
    explicit Vault(std::size_t extra_notes = 0) {
        s.start({"alpha.md", "dir/inner.md"});
        s.write("beta.md", "see [[alpha]]\n");
        // Numbering from 100 keeps the names equally long, so they sort in the order they are
        // made: 40 notes are n100.md to n139.md.
        for (std::size_t i = 0; i < extra_notes; ++i) s.write("n" + std::to_string(100 + i) + ".md", "x");
        App& a = app();
        // beta.md and the extra notes are written after the start; this rescan brings them into
        // the core before beta.md is opened.
        a.take_in(a.core.rescan(a.docs));
        s.open("beta.md");
        // Opened last, so alpha.md is the current tab and beta.md the one a click can switch to.
        s.open("alpha.md");
        auto page = std::make_shared<ostrel_tui::read::Page>();
        page->rows.resize(100);
        // Whatever tab asks gets the same 100 rows, so the scroll limits do not depend on the text
        // of a note or the width of the pane. The lambda shares ownership, which keeps the page
        // alive as long as page_maker.
        a.page_maker = [page](App&, const ostrel_core::workspace::Tab&, std::size_t) { return page; };
    }
    App& app() { return s.app(); }
    std::string current() const {
        // With no file shown the result is an empty string, so a comparison with a file name fails
        // without touching an empty optional.
        const auto file = s_app().core.workspace.current_file();
        return file ? file->bytes() : "";
    }
    // The cast lets the const current() reach the app through the non-const s.app(); current()
    // only reads from it.
    const App& s_app() const { return const_cast<AppSetup&>(s).app(); }
};

// The first cell, scanning rows top down, where `text` is drawn inside the columns [x0, x1); none when it
// is not on screen.
std::optional<Position> drawn_at(App& a, std::string_view text, std::uint16_t x0 = 0,
                                 std::uint16_t x1 = 65535) {
    // Each search draws a new frame as large as the app, so the cell found fits the state at that
    // moment and goes stale with the next change.
    termkit::Buffer buf(termkit::Rect{0, 0, a.size.width, a.size.height});
    ostrel_tui::frame::draw(a, buf);
    const std::vector<std::string> rows = buf.rows();
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // Columns count characters: every glyph of these screens is one column wide.
        std::size_t col = 0;
        for (std::size_t i = 0; i < rows[y].size(); ++i) {
            // UTF-8 continuation bytes have the form 10xxxxxx and take no column: in “│a” the
            // three bytes of the line count once, and the a is at column 1.
            if ((static_cast<unsigned char>(rows[y][i]) & 0xC0) == 0x80) continue;
            // Only the first column of the text has to lie in the range; the rest may run past x1.
            if (col >= x0 && col < x1 && rows[y].compare(i, text.size(), text) == 0)
                return Position{static_cast<std::uint16_t>(col), static_cast<std::uint16_t>(y)};
            ++col;
        }
    }
    return std::nullopt;
}

struct Layout {
    std::string name;
    termkit::Size size;
    bool left, right;
    Focus focus;
};

const Layout wide{"120 × 30, both sidebars", {120, 30}, true, true, Focus::Main};  // 0–29 | 30–89 | 90–119
const Layout medium{"80 × 24, the left sidebar", {80, 24}, true, false, Focus::Main};  // 0–21 | 22–79
// The focus starts on Left, the pane that lies over the main one, and a click beside the tree is
// expected to leave it there.
const Layout narrow{"50 × 20, the left sidebar over the main pane", {50, 20}, true, false, Focus::Left};
// With no frame to hit, a click at 1, 0, which is the tab bar in the larger layouts, must change
// nothing.
const Layout tiny{"25 × 5, too small", {25, 5}, true, true, Focus::Main};

// The size goes first and the sidebars and the focus after it, so the values of the layout are the
// ones that stand on return, whatever the resize did to them.
void lay_out(App& a, const Layout& l) {
    a.resize(l.size.width, l.size.height);
    a.left_shown = l.left;
    a.right_shown = l.right;
    a.focus = l.focus;
}

// Where to click: the cell where a text is drawn (within columns), moved by an offset, or a fixed cell.
struct Spot {
    std::string text;
    std::uint16_t x0 = 0, x1 = 65535;
    int dx = 0, dy = 0;
    std::optional<Position> cell;
};

// The column range picks the pane: “beta” can stand in the tab bar, the tree and the backlinks of
// the same frame.
Spot on(std::string text, std::uint16_t x0, std::uint16_t x1, int dx = 0) {
    return Spot{std::move(text), x0, x1, dx, 0, std::nullopt};
}
// The empty text and the range 0, 0 are never searched, because where() returns the fixed cell
// first.
Spot at(std::uint16_t x, std::uint16_t y) {
    return Spot{"", 0, 0, 0, 0, Position{x, y}};
}

// A text that is not drawn fails the test but does not stop it: the click then goes to a default
// Position, and the checks after it may fail too. The offset is added as int, so dx = −1 gives the
// cell just left of the text.
Position where(App& a, const Spot& s) {
    if (s.cell) return *s.cell;
    const std::optional<Position> p = drawn_at(a, s.text, s.x0, s.x1);
    EXPECT_TRUE(p) << s.text << " is not drawn";
    if (!p) return {};
    return Position{static_cast<std::uint16_t>(p->x + s.dx), static_cast<std::uint16_t>(p->y + s.dy)};
}

// beta.md links to alpha.md, so with alpha.md current the right sidebar lists beta as a backlink,
// and a click on it must open beta.md.
TEST(MouseClick, HitAreas) {
    struct Case {
        std::string name;
        Layout layout;
        Spot spot;
        // None where the tree's own Open decides (a file opens, a folder opens or closes).
        std::optional<Focus> want_focus;
        std::optional<std::string> want_file;
        // Compared in every case, unlike the two above: none means that the click must leave the
        // tree without a selection.
        std::optional<std::string> want_tree;
    };
    // Stands for “not checked” in the focus and file columns of the table.
    const auto tree = std::nullopt;
    const Case cases[] = {
        {"a tab switches and keeps the focus", wide, on("beta", 0, 120), Focus::Main, "beta.md", {}},
        {"the bar past the last tab", wide, at(118, 0), Focus::Main, "alpha.md", {}},
        {"a tree row", wide, on("inner", 0, 30), tree, tree, "dir/inner.md"},
        {"a folder row", wide, on("dir", 0, 30), tree, tree, "dir"},
        {"the left pane's first column", wide, at(0, 4), Focus::Left, "alpha.md", {}},
        {"its next to last column", wide, at(28, 4), Focus::Left, "alpha.md", {}},
        {"its last column", wide, at(29, 4), Focus::Left, "alpha.md", {}},
        {"its views line", wide, at(5, 2), Focus::Left, "alpha.md", {}},
        {"below the last tree row", wide, at(5, 20), Focus::Left, "alpha.md", {}},
        {"the main pane", wide, at(60, 10), Focus::Main, "alpha.md", {}},
        {"a backlink in the right sidebar", wide, on("beta", 90, 120), Focus::Right, "beta.md", {}},
        {"a heading there", wide, on("Linked", 90, 120), Focus::Right, "alpha.md", {}},
        {"a context line there", wide, on("see [[alpha]]", 90, 120), Focus::Right, "alpha.md", {}},
        {"the right sidebar's first columns", wide, on("beta", 90, 120, -1), Focus::Right, "alpha.md", {}},
        {"the path line", wide, at(60, 1), Focus::Main, "alpha.md", {}},
        {"the status line", wide, at(60, 29), Focus::Main, "alpha.md", {}},
        {"a tree row beside the main pane", medium, on("inner", 0, 22), tree, tree, "dir/inner.md"},
        {"the main pane where no sidebar is", medium, at(79, 10), Focus::Main, "alpha.md", {}},
        {"a tab on a narrow screen", narrow, on("beta", 0, 50), Focus::Left, "beta.md", {}},
        {"the tree over the main pane", narrow, on("inner", 0, 50), tree, tree, "dir/inner.md"},
        {"past the tree over the main pane", narrow, at(40, 15), Focus::Left, "alpha.md", {}},
        {"too small for a frame", tiny, at(1, 0), Focus::Main, "alpha.md", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name + ": " + c.name);
        Vault v;
        App& a = v.app();
        lay_out(a, c.layout);
        // Taken after lay_out, since the same text is drawn at other cells, or not at all, in
        // another layout.
        const Position at = where(a, c.spot);
        input::mouse_event(a, MouseEvent{MouseKind::Down, MouseButton::Left, at.x, at.y, {}});
        if (c.want_focus) {
            EXPECT_EQ(a.focus, *c.want_focus);
        }
        if (c.want_file) {
            EXPECT_EQ(v.current(), *c.want_file);
        }
        EXPECT_EQ(a.tree_sel ? std::optional(a.tree_sel->bytes()) : std::nullopt, c.want_tree);
    }
}

// Only a left press and vertical wheel steps act; every report ends a pending prefix.
TEST(MouseReport, WhatActs) {
    struct Case {
        std::string name;
        MouseEvent event;
        Focus want_focus;
        std::size_t want_top;
    };
    const Case cases[] = {
        {"a left press", {MouseKind::Down, MouseButton::Left, 60, 10, {}}, Focus::Main, 0},
        {"a right press", {MouseKind::Down, MouseButton::Right, 60, 10, {}}, Focus::Left, 0},
        {"a middle press", {MouseKind::Down, MouseButton::Middle, 60, 10, {}}, Focus::Left, 0},
        {"a release", {MouseKind::Up, MouseButton::Left, 60, 10, {}}, Focus::Left, 0},
        {"a drag", {MouseKind::Drag, MouseButton::Left, 60, 10, {}}, Focus::Left, 0},
        {"a move", {MouseKind::Moved, MouseButton::None, 60, 10, {}}, Focus::Left, 0},
        {"a wheel step down", {MouseKind::ScrollDown, MouseButton::None, 60, 10, {}}, Focus::Left, 3},
        {"a sideways wheel step", {MouseKind::ScrollRight, MouseButton::None, 60, 10, {}}, Focus::Left, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vault v;
        App& a = v.app();
        lay_out(a, wide);
        // The focus starts away from the pane under the pointer, so a press that acts shows as a
        // move to Main and one that is ignored leaves Left.
        a.focus = Focus::Left;
        a.prefix = ostrel_tui::app::Prefix::G;
        input::mouse_event(a, c.event);
        EXPECT_EQ(a.prefix, ostrel_tui::app::Prefix::None);
        EXPECT_EQ(a.focus, c.want_focus);
        // One wheel step moves the page by three rows; presses leave it at the top.
        EXPECT_EQ(a.views[v.s.current_id()].top, c.want_top);
        // A press that moves the focus also has to record the pane it came from.
        if (c.want_focus != Focus::Left) {
            EXPECT_EQ(a.focus_before, Focus::Left);
        }
    }
}

// Clicks and wheel steps do nothing while a picker is open.
TEST(MouseReport, NothingUnderAPicker) {
    Vault v;
    App& a = v.app();
    lay_out(a, wide);
    a.focus = Focus::Left;
    ostrel_tui::app::open_picker(a, ostrel_tui::pick::PKind(ostrel_tui::pick::PickKind::Commands));
    ASSERT_TRUE(a.overlay);
    // The search runs top down, so this is the beta tab in the bar, where the click would switch
    // to beta.md if no picker were open.
    const Position beta = *drawn_at(a, "beta", 0, 120);
    input::mouse_event(a, MouseEvent{MouseKind::Down, MouseButton::Left, beta.x, beta.y, {}});
    input::mouse_event(a, MouseEvent{MouseKind::ScrollDown, MouseButton::None, 60, 10, {}});
    EXPECT_EQ(a.focus, Focus::Left);
    EXPECT_EQ(v.current(), "alpha.md");
    EXPECT_EQ(a.views[v.s.current_id()].top, 0u);
}

// A step moves three rows or entries and is cut at either end: the tree goes from 27 to 28, not
// 30, and from 2 to 0.
TEST(MouseWheel, ScrollsThePaneUnderThePointer) {
    struct Case {
        std::string name;
        Position at;
        bool down;
        std::size_t tree_top, page_top, right_sel;
        std::size_t want_tree_top, want_page_top, want_right_sel;
    };
    // 54 tree rows in a left pane of 27 rows (26 shown): the tree scrolls to 28 at most. 100 page rows with
    // 27 shown: the page scrolls to 73 at most.
    const Case cases[] = {
        {"the tree down", {5, 10}, true, 0, 0, 0, 3, 0, 0},
        {"the tree down stops at its end", {5, 10}, true, 27, 0, 0, 28, 0, 0},
        {"the tree up stops at the top", {5, 10}, false, 2, 0, 0, 0, 0, 0},
        {"the page down", {60, 10}, true, 0, 0, 0, 0, 3, 0},
        {"the page up", {60, 10}, false, 0, 10, 0, 0, 7, 0},
        {"the page down stops at its end", {60, 10}, true, 0, 72, 0, 0, 73, 0},
        {"the right sidebar's list", {100, 10}, true, 0, 0, 0, 0, 0, 3},
        {"the right sidebar's list up", {100, 10}, false, 0, 0, 5, 0, 0, 2},
        {"the tab bar", {5, 0}, true, 0, 0, 0, 0, 0, 0},
        {"the status line", {60, 29}, true, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 54 tree rows are these 40 notes, the ten tag notes written below, alpha.md, beta.md,
        // dir and its inner.md.
        Vault v(40);
        App& a = v.app();
        lay_out(a, wide);
        a.right_view = RightView::Tags;
        // Ten different tags make the list long enough for a step of three from the top to land on
        // entry 3 without being cut.
        for (std::size_t i = 0; i < 10; ++i)
            v.s.write("t" + std::to_string(i) + ".md", "#tag" + std::to_string(i));
        a.take_in(a.core.rescan(a.docs));
        // The positions are set after the rescan, so taking in the new notes cannot move the
        // starting point of the case.
        a.tree_top = c.tree_top;
        a.tree_sel = Path("alpha.md");
        a.views[v.s.current_id()] = {a.core.workspace.tabs[a.core.workspace.current].tab, c.page_top, {}};
        a.right_sel = c.right_sel;
        input::mouse_event(
            a,
            MouseEvent{
                c.down ? MouseKind::ScrollDown : MouseKind::ScrollUp, MouseButton::None, c.at.x, c.at.y, {}});
        EXPECT_EQ(a.tree_top, c.want_tree_top);
        EXPECT_EQ(a.views[v.s.current_id()].top, c.want_page_top);
        EXPECT_EQ(a.right_sel, c.want_right_sel);
        EXPECT_EQ(a.focus, Focus::Main);  // the wheel never moves the focus
        // Scrolling moves only what is shown; the selected row stays alpha.md even when the rows
        // move on.
        EXPECT_EQ(a.tree_sel, Path("alpha.md"));
    }
}

// A note whose file has uncommitted changes and two commits with more to read, over a fake git service;
// the right sidebar shown at 120 × 30.
struct GitVault {
    // The order of these members matters: log and git are initialised before s, whose factory
    // writes git and uses log, and s is destroyed first. Declared after s, git would be set back
    // to null if the factory ran while s was being built.
    ostrel_test::HostLog log;
    ostrel_test::FakeGitHost* git = nullptr;
    AppSetup s{{}, hosts()};
    GitVault() {
        s.start({"a.md"});
        s.open("a.md");
        // Needs git to be set, so the factory from hosts() must have run by now.
        git->repo().changes.entries = {{Path("a.md"), 1}};
        git->held_log = ostrel_core::git::Log{
            Path("a.md"), {{"id0", "s0", "ann", "first", 0}, {"id1", "s1", "bob", "second", 0}},
            std::nullopt, true,
            false,        false};
        lay_out(s.app(), wide);
    }
    ostrel_tui::app::Hosts hosts() {
        ostrel_tui::app::Hosts h;
        // The lambda holds this, so a GitVault must stay where it was built; a copy or a move
        // would leave the lambda writing to the old object.
        h.git = [this](ostrel_core::app::Core& c) {
            auto host = std::make_unique<ostrel_test::FakeGitHost>("git", log);
            // The core takes ownership of the host; git is only a view of it and is valid as long
            // as the core keeps that host.
            git = host.get();
            c.git = std::move(host);
        };
        return h;
    }
};

TEST(MouseClick, GitAndHistoryRows) {
    using ostrel_core::workspace::Tab;
    struct Case {
        std::string name;
        RightView view;
        Spot spot;
        std::optional<std::string> want_rev;  // the changes tab opened; none: no tab, or none of a commit
        bool want_changes;                    // a changes tab is shown
        bool want_more;                       // more history was asked for
        std::size_t want_sel;
    };
    // Entries count from the uncommitted row: 0 for it, 1 and 2 for the commits id0 and id1, 3 for
    // the row that reads more. Both rows of a commit open it, so “ann”, the author on the second
    // row of the first commit, leads to id0.
    const Case cases[] = {
        {"the uncommitted changes", RightView::History, on("Uncommitted", 90, 120), {}, true, false, 0},
        {"a commit's summary", RightView::History, on("second", 90, 120), "id1", true, false, 2},
        {"a commit's second line", RightView::History, on("ann", 90, 120), "id0", true, false, 1},
        {"show more", RightView::History, on("more", 90, 120), {}, false, true, 3},
        {"the history's head line", RightView::History, on("a.md", 90, 120), {}, false, false, 0},
        {"below the history", RightView::History, at(100, 20), {}, false, false, 0},
        {"a changed file", RightView::Git, on("a.md", 90, 120), {}, true, false, 0},
        {"a group heading", RightView::Git, on("Changes", 90, 120), {}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GitVault v;
        App& a = v.s.app();
        a.right_view = c.view;
        // The view is chosen before this search, because the sidebar draws other rows for Git than
        // for History.
        const Position p = where(a, c.spot);
        input::mouse_event(a, MouseEvent{MouseKind::Down, MouseButton::Left, p.x, p.y, {}});
        const Tab tab = a.core.workspace.tab();
        EXPECT_EQ(tab.kind == Tab::Changes, c.want_changes);
        // For uncommitted changes want_rev is none, and the tab must then carry no revision
        // either.
        if (c.want_changes) {
            EXPECT_EQ(tab.rev, c.want_rev);
        }
        // The fake host writes its calls to the log, so asking for more history shows there and
        // not in the list.
        EXPECT_EQ(std::ranges::find(v.log, "git more") != v.log.end(), c.want_more);
        EXPECT_EQ(a.right_sel, c.want_sel);
        // A click in the sidebar takes the focus even where it opens nothing, such as on a heading
        // or below the list.
        EXPECT_EQ(a.focus, Focus::Right);
    }
}

}  // namespace mouse_test
