/*
 * Drives the right sidebar through right_act: moving the selection, changing the view and taking
 * the selected entry, which can open a note, start a tag search, scroll the page or show changes.
 * A test sets the view and the selection directly on the app, sends an action and checks the
 * selection, the tabs or the focus. The vault has known numbers of tags and headings, so expected
 * positions can be counted by hand. The last test puts a fake git host in place to fill the git
 * views.
 */
#include "ostrel_tui/right/acts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "support/app_setup.hpp"
#include "support/fake_git_host.hpp"

namespace acts_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::app::Focus;
using ostrel_tui::app::RightView;
using ostrel_tui::keys::Act;
using ostrel_tui::testing::AppSetup;
using A = Act::Kind;
namespace app = ostrel_tui::app;
namespace right = ostrel_tui::right;

// Thirty tags, a note with headings and a note that links to it; the right sidebar shown and focused at
// 80 × 24 (its area 21 rows high: a page of 20).
struct Vault {
    AppSetup s;
    Vault() {
        s.start({"tags.md"});
        std::string tags;
        for (int i = 0; i < 30; ++i) {
            // Five characters and the closing zero, as in "#t07 ", take 6 of the 8 bytes; %02d
            // keeps the tags in numeric order when they are sorted as text.
            char t[8];
            std::snprintf(t, sizeof t, "#t%02d ", i);
            tags += t;
        }
        s.write("tags.md", tags + "\n");
        std::string paragraphs;
        for (int i = 0; i < 60; ++i) paragraphs += "para\n\n";
        s.write("a.md", "# A\n[[b]]\n## Goals\n" + paragraphs + "## End\n" + paragraphs);
        s.write("b.md", "see [[a]]\n");
        App& a = app();
        // The files were written behind the app's back, so it has to scan again before the tags
        // and links can be listed.
        a.take_in(a.core.rescan(a.docs));
        s.open("a.md");
        a.right_shown = true;
        a.focus = Focus::Right;
    }
    App& app() { return s.app(); }
};

TEST(RightAct, MovingTheSelection) {
    struct Case {
        std::string name;
        std::size_t sel;
        A act;
        std::size_t want;
    };
    const Case cases[] = {
        {"down", 0, A::Down, 1},
        {"up stops at the first", 0, A::Up, 0},
        {"a page is the area less its views line", 0, A::PageDown, 20},
        {"half a page", 0, A::HalfDown, 10},
        {"the last", 3, A::Last, 29},
        {"down stops at the last", 29, A::Down, 29},
        {"a selection past the end is capped first", 50, A::Up, 28},
        {"the first", 12, A::First, 0},
        {"page up", 25, A::PageUp, 5},
    };
    // The thirty tags have indexes 0 to 29. PageUp from 25 gives 25 - 20 = 5, and a selection of
    // 50 is first brought down to 29, so that Up gives 28 and not 49.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vault v;
        v.app().right_view = RightView::Tags;
        v.app().right_sel = c.sel;
        right::right_act(v.app(), Act(c.act));
        EXPECT_EQ(v.app().right_sel, c.want);
    }
}

TEST(RightAct, ChangingTheView) {
    struct Case {
        RightView from;
        A act;
        RightView want;
    };
    // The views form a ring: Right from History comes to Backlinks, and Left from Backlinks goes
    // back to History.
    const Case cases[] = {
        {RightView::History, A::Right, RightView::Backlinks},
        {RightView::Backlinks, A::Left, RightView::History},
        {RightView::Backlinks, A::Right, RightView::Outgoing},
        {RightView::Outline, A::Right, RightView::Git},
        {RightView::Tags, A::Left, RightView::Outgoing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        Vault v;
        v.app().right_view = c.from;
        // Starts away from 0 so that the reset is visible; an index from the old view would have
        // no meaning in the new one.
        v.app().right_sel = 4;
        right::right_act(v.app(), Act(c.act));
        EXPECT_EQ(v.app().right_view, c.want);
        EXPECT_EQ(v.app().right_sel, 0u);
    }
}

TEST(RightAct, TakingTheSelectedEntry) {
    struct Case {
        std::string name;
        RightView view;
        std::size_t sel;
        A act;
        std::string want_file;
        bool new_tab;
        Focus want_focus;
    };
    const Case cases[] = {
        {"a backlink opens its note", RightView::Backlinks, 0, A::Open, "b.md", false, Focus::Right},
        {"in a new tab", RightView::Backlinks, 0, A::OpenNewTab, "b.md", true, Focus::Right},
        {"an outgoing link is followed", RightView::Outgoing, 0, A::Open, "b.md", false, Focus::Right},
        {"a tag searches for it", RightView::Tags, 2, A::Open, "a.md", false, Focus::Left},
        {"the git view without a git service does nothing", RightView::Git, 0, A::Open, "a.md", false,
         Focus::Right},
        {"nor does the history view", RightView::History, 0, A::Open, "a.md", false, Focus::Right},
    };
    // A new vault for each case, because taking an entry changes tabs, focus and search. Opening
    // from the sidebar leaves the focus there; only the tag search moves it to the left side.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vault v;
        App& a = v.app();
        a.right_view = c.view;
        a.right_sel = c.sel;
        const std::size_t tabs = a.core.workspace.tabs.size();
        right::right_act(a, Act(c.act));
        const auto file = a.core.workspace.current_file();
        EXPECT_EQ(file ? file->bytes() : "", c.want_file);
        EXPECT_EQ(a.core.workspace.tabs.size(), tabs + (c.new_tab ? 1 : 0));
        EXPECT_EQ(a.focus, c.want_focus);
    }
    Vault v;
    App& a = v.app();
    a.right_view = RightView::Tags;
    a.right_sel = 2;
    right::right_act(a, Act(A::Open));
    // Index 2 is the third tag, #t02, as they start at #t00. The cursor stands after its four
    // characters.
    EXPECT_EQ(a.search.text, "#t02");
    EXPECT_EQ(a.search.cursor, 4u);
    EXPECT_TRUE(a.left_shown);
    EXPECT_EQ(a.left_view, ostrel_tui::app::LeftView::Search);
    EXPECT_FALSE(a.searching);
}

// An outline heading scrolls the page to its line.
TEST(RightAct, AnOutlineHeadingShowsItsLine) {
    Vault v;
    App& a = v.app();
    // The page is laid out for this size, so the rows computed below match the ones that the
    // action scrolls to.
    a.resize(80, 24);
    a.right_view = RightView::Outline;
    a.right_sel = 2;  // "## End" on line 123
    right::right_act(a, Act(A::Open));
    const auto page = a.page();
    ASSERT_TRUE(page);
    std::size_t want = 0;
    for (const auto& lr : page->line_rows)
        if (lr.line <= 123) want = lr.row;
    // With less text below the heading, the end of the page would stop the scrolling early and top
    // could not reach the wanted row.
    ASSERT_GT(page->rows.size(), want + 21);  // the heading's row can come to the top
    EXPECT_EQ(a.views[v.s.current_id()].top, want);
}

TEST(RightAct, Clamping) {
    struct Case {
        std::string name;
        bool shown;
        termkit::Size size;
        std::size_t sel;
        std::size_t want;
    };
    // Clamping acts only while the sidebar can be drawn. Hidden, or on a terminal of 20 by 5, even
    // a selection of 50 is left alone.
    const Case cases[] = {
        {"capped to the last entry", true, {80, 24}, 50, 29},
        {"an entry in range stays", true, {80, 24}, 7, 7},
        {"not while hidden", false, {80, 24}, 50, 50},
        {"not while the terminal is too small", true, {20, 5}, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vault v;
        App& a = v.app();
        a.resize(c.size.width, c.size.height);
        a.right_view = RightView::Tags;
        a.right_shown = c.shown;
        a.right_sel = c.sel;
        app::clamp_right(a);
        EXPECT_EQ(a.right_sel, c.want);
    }
}

// Enter in the git views over a read repository: a.md has uncommitted changes and two commits, with more
// history to read.
TEST(RightAct, GitViewsPick) {
    using ostrel_core::workspace::Tab;
    struct Case {
        std::string name;
        RightView view;
        A move;  // before the pick
        A act;
        std::size_t want_sel;
        bool want_changes;
        std::optional<std::string> want_rev;
        bool want_new_tab;
        bool want_more;
    };
    const Case cases[] = {
        {"a changed file opens its changes", RightView::Git, A::First, A::Open, 0, true, {}, false, false},
        {"in a new tab", RightView::Git, A::First, A::OpenNewTab, 0, true, {}, true, false},
        {"the history counts its entries", RightView::History, A::Last, A::Open, 3, false, {}, false, true},
        {"a commit of the history", RightView::History, A::Down, A::OpenNewTab, 1, true, "id0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the app setup, so that the log outlives the fake host that is given it.
        ostrel_test::HostLog log;
        ostrel_test::FakeGitHost* git = nullptr;
        ostrel_tui::app::Hosts hosts;
        hosts.git = [&](ostrel_core::app::Core& core) {
            auto host = std::make_unique<ostrel_test::FakeGitHost>("git", log);
            // The core takes ownership of the host; the plain pointer is kept only to fill in its
            // data after the start and is valid as long as the core holds that host.
            git = host.get();
            core.git = std::move(host);
        };
        AppSetup s({}, hosts);
        s.start({"a.md"});
        s.open("a.md");
        git->repo().changes.entries = {{Path("a.md"), 1}};
        // The history then has four entries: the uncommitted changes at 0, the commits id0 and id1
        // at 1 and 2, and the one that reads more at 3. So Last lands on 3, and Down from the
        // start on id0.
        git->held_log = ostrel_core::git::Log{
            Path("a.md"), {{"id0", "s0", "ann", "first", 0}, {"id1", "s1", "bob", "second", 0}},
            std::nullopt, true,
            false,        false};
        App& a = s.app();
        a.resize(120, 30);
        a.right_shown = true;
        a.focus = Focus::Right;
        a.right_view = c.view;
        const std::size_t tabs = a.core.workspace.tabs.size();
        right::right_act(a, Act(c.move));
        EXPECT_EQ(a.right_sel, c.want_sel);
        right::right_act(a, Act(c.act));
        const Tab tab = a.core.workspace.tab();
        EXPECT_EQ(tab.kind == Tab::Changes, c.want_changes);
        if (c.want_changes) {
            // The uncommitted changes have no revision, while a commit from the history must name
            // its own, here id0.
            EXPECT_EQ(tab.rev, c.want_rev);
        }
        EXPECT_EQ(a.core.workspace.tabs.size(), tabs + (c.want_new_tab ? 1 : 0));
        // Reading more asks the host and opens no tab; the other picks must not cause that
        // request.
        EXPECT_EQ(std::ranges::find(log, "git more") != log.end(), c.want_more);
    }
}

}  // namespace acts_test
