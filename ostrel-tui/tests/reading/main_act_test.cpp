/*
 * Tests what one action does to a note shown for reading: main_act scrolls it, moves the selection
 * among its links and tasks, or opens the selected one. Each test gives the App a page made by
 * hand, sets the top row and the selection in the current tab's view, acts once and reads the
 * view, the message or the vault back. Two more tests cover the number of rows shown and the
 * scrolling to a source line, on which the expected tops also depend.
 */
#include "ostrel_tui/reading/main_act.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/read/page.hpp"
#include "support/app_setup.hpp"

namespace main_act_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::keys::Act;
using ostrel_tui::testing::AppSetup;
namespace read = ostrel_tui::read;
using A = Act::Kind;

// A page of `rows` rows with a link text target on each of `targets` rows, and a line map.
std::shared_ptr<const read::Page> page_of(std::size_t rows, std::vector<std::size_t> targets = {},
                                          std::vector<read::LineRow> map = {}) {
    auto p = std::make_shared<read::Page>();
    // The rows stay empty, as only their number matters for scrolling. Each link carries the row
    // it is on, which has to be below `rows`.
    p->rows.resize(rows);
    for (std::size_t r : targets) p->links.push_back(read::Link{{}, read::target::Follow{"b"}, r});
    p->line_rows = std::move(map);
    return p;
}

// An App at 80 × 24 (21 page rows) showing a.md with the given page.
struct Shown {
    AppSetup s;
    explicit Shown(std::shared_ptr<const read::Page> page) {
        s.start({"a.md", "b.md"});
        s.write("a.md", "# A\n- [ ] task\n\n## Goals\ntext\n");
        app().take_in(app().core.rescan(app().docs));
        s.open("a.md");
        // The page is captured by value, so the page maker shares its ownership and does not
        // depend on the Shown.
        app().page_maker = [page](App&, const ostrel_core::workspace::Tab&, std::size_t) { return page; };
    }
    App& app() { return s.app(); }
    // This follows the current tab: after an action that opens another file it gives that file's
    // view, not the one of a.md.
    ostrel_tui::app::View& view() { return app().views[s.current_id()]; }
    void at(std::size_t top, std::optional<std::size_t> sel = {}) {
        // The whole view is replaced, so at() without a selection also clears an earlier one.
        view() = ostrel_tui::app::View{app().core.workspace.tabs[app().core.workspace.current].tab, top, sel};
    }
};

// Half a page is 21 / 2 = 10 rows and a page is 21 - 1 = 20. From top 70 a page down would give 90
// and stops at 100 - 21 = 79. With 21 rows or fewer the largest top is 0, so nothing moves.
TEST(MainAct, Scrolling) {
    struct Case {
        std::string name;
        std::size_t rows;
        std::size_t top;
        A act;
        std::size_t want;
    };
    // 100 rows, 21 shown: the largest top is 79.
    const Case cases[] = {
        {"down one", 100, 0, A::Down, 1},
        {"up stops at 0", 100, 0, A::Up, 0},
        {"half a page down", 100, 0, A::HalfDown, 10},
        {"half a page up stops at 0", 100, 5, A::HalfUp, 0},
        {"a page keeps one row", 100, 0, A::PageDown, 20},
        {"a page up", 100, 30, A::PageUp, 10},
        {"a page down stops at the end", 100, 70, A::PageDown, 79},
        {"down at the end", 100, 79, A::Down, 79},
        {"the first row", 100, 40, A::First, 0},
        {"the last screen", 100, 0, A::Last, 79},
        {"a short page never scrolls: down", 10, 0, A::Down, 0},
        {"a short page never scrolls: last", 10, 0, A::Last, 0},
        {"a short page never scrolls: a page", 10, 0, A::PageDown, 0},
        {"a page exactly the height", 21, 0, A::Down, 0},
        {"other acts change nothing", 100, 7, A::Left, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(c.rows));
        v.at(c.top);
        ostrel_tui::reading::main_act(v.app(), Act(c.act));
        EXPECT_EQ(v.view().top, c.want);
    }
}

// A third of 21 rows is 7: moving to row 30 off screen gives top 23, and row 90 gives 83, capped
// at 79. Without a selection at top 25, rows 25 to 45 show, so n takes row 30 and N takes row 40.
// For row 50, zt gives top 50, zz gives 50 - 10 = 40 and zb gives 50 - 20 = 30. Near the ends
// these stop at 0 and 79.
TEST(MainAct, FollowingTargets) {
    struct Case {
        std::string name;
        std::vector<std::size_t> targets;
        std::size_t top;
        std::optional<std::size_t> sel;
        Act act;
        std::size_t want_top;
        std::optional<std::size_t> want_sel;
        std::string want_msg;
    };
    const std::vector<std::size_t> ten{0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const Case cases[] = {
        {"n from the last wraps to the first and scrolls to it", ten, 79, 9, A::NextLink, 0, 0, ""},
        {"N from the first wraps to the last, a third from the top", ten, 0, 0, A::PrevLink, 79, 9, ""},
        {"n on screen does not scroll", ten, 0, 0, A::NextLink, 0, 1, ""},
        {"n off screen scrolls a third down", ten, 0, 2, A::NextLink, 23, 3, ""},
        {"n without a selection: the first at or below the top", ten, 25, {}, A::NextLink, 25, 3, ""},
        {"N without a selection: the last above the bottom edge", ten, 25, {}, A::PrevLink, 25, 4, ""},
        {"n without a selection and none below: the first", {0, 5}, 50, {}, A::NextLink, 0, 0, ""},
        {"N without a selection and none on screen: the last", {60, 95}, 0, {}, A::PrevLink, 79, 1, ""},
        {"n without targets", {}, 3, {}, A::NextLink, 3, {}, "No links or tasks in this note."},
        {"zt", ten, 0, 5, Act(A::ScrollTo, ostrel_tui::pick::Place::Top), 50, 5, ""},
        {"zz", ten, 0, 5, Act(A::ScrollTo, ostrel_tui::pick::Place::Middle), 40, 5, ""},
        {"zb", ten, 0, 5, Act(A::ScrollTo, ostrel_tui::pick::Place::Bottom), 30, 5, ""},
        {"zt near the end is capped", ten, 0, 9, Act(A::ScrollTo, ostrel_tui::pick::Place::Top), 79, 9, ""},
        {"zb near the start stops at 0", ten, 40, 1, Act(A::ScrollTo, ostrel_tui::pick::Place::Bottom), 0, 1,
         ""},
        {"zz without a selection",
         ten,
         7,
         {},
         Act(A::ScrollTo, ostrel_tui::pick::Place::Middle),
         7,
         {},
         "Move to a link or a task first (n, N)."},
        {"Enter without a selection", ten, 7, {}, A::Open, 7, {}, "Move to a link or a task first (n, N)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(100, c.targets));
        v.at(c.top, c.sel);
        ostrel_tui::reading::main_act(v.app(), c.act);
        EXPECT_EQ(v.view().top, c.want_top);
        EXPECT_EQ(v.view().selected, c.want_sel);
        EXPECT_EQ(v.app().msg ? v.app().msg->text : "", c.want_msg);
    }
}

TEST(MainAct, OpeningTheSelectedTarget) {
    struct Case {
        std::string name;
        read::Target target;
        std::string want_path;  // the current tab's file afterwards
        std::string want_msg;
        std::string want_text;  // a.md's text afterwards
    };
    const std::string text = "# A\n- [ ] task\n\n## Goals\ntext\n";
    const Case cases[] = {
        {"a link text", read::target::Follow{"b"}, "b.md", "", text},
        {"a file", read::target::File{Path("b.md")}, "b.md", "", text},
        {"a web address is only shown", read::target::Web{"https://example.org"}, "a.md",
         "Web link: https://example.org", text},
        {"a task is toggled", read::target::Task{1}, "a.md", "", "# A\n- [x] task\n\n## Goals\ntext\n"},
        {"a heading of a note", read::target::Heading{"a.md", "Goals"}, "a.md", "", text},
        {"a heading not in the note opens the note", read::target::Heading{"b.md", "Goals"}, "b.md", "",
         text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_shared<read::Page>();
        p->rows.resize(5);
        p->links.push_back(read::Link{{}, c.target, 2});
        Shown v(p);
        v.at(0, 0);
        ostrel_tui::reading::main_act(v.app(), Act(A::Open));
        const auto file = v.app().core.workspace.current_file();
        EXPECT_EQ(file ? file->bytes() : "", c.want_path);
        EXPECT_EQ(v.app().msg ? v.app().msg->text : "", c.want_msg);
        EXPECT_EQ(v.app().core.vault.note(Path("a.md"))->text(), c.want_text);
    }
}

TEST(MainAct, VisibleRows) {
    struct Case {
        std::string name;
        termkit::Size size;
        bool find;
        std::size_t want;
    };
    const Case cases[] = {
        {"the main area's height", {80, 24}, false, 21},
        {"less the find line", {80, 24}, true, 20},
        {"too small for a frame", {20, 5}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(100));
        v.app().resize(c.size.width, c.size.height);
        // The find line is set directly, with no query. Its path has to be that of the note shown,
        // since a find line of another note takes no row from the page.
        if (c.find) v.app().find = ostrel_tui::views::Find{{}, Path("a.md"), 0};
        EXPECT_EQ(ostrel_tui::app::visible_rows(v.app()), c.want);
    }
}

TEST(MainAct, ShowingASourceLine) {
    struct Case {
        std::string name;
        std::size_t rows;
        std::vector<read::LineRow> map;
        std::uint64_t line;
        std::size_t want;
    };
    const std::vector<read::LineRow> map{{2, 0}, {5, 12}, {9, 30}, {40, 90}};
    const Case cases[] = {
        {"the block that starts at the line", 100, map, 5, 12},
        {"a line inside a block: the block's row", 100, map, 7, 12},
        {"before the first block", 100, map, 1, 0},
        {"the last block, capped at the last screen", 100, map, 50, 79},
        {"an empty map", 100, {}, 7, 0},
        {"a short page", 10, {{0, 0}, {3, 8}}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(page_of(c.rows, {}, c.map));
        // No case expects 44, so a call that left the view alone would fail in each of them, also
        // where the map is empty.
        v.at(44);
        ostrel_tui::app::show_page_line(v.app(), c.line);
        EXPECT_EQ(v.view().top, c.want);
    }
}

}  // namespace main_act_test
