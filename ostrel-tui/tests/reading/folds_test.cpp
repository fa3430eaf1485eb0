/*
 * Tests folding in the reading view, on pages built from real note text. The folds of a note are
 * kept in app().folds under its path, as a list of source line numbers in the order they were
 * folded. A test puts a source line at the top of the view through the page's line map, folds by
 * call or by key, and reads the list back. A fold changes the page, so rows are looked up again
 * after each one.
 */
#include "ostrel_tui/reading/folds.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/read/page.hpp"
#include "support/app_setup.hpp"

namespace folds_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::reading::FoldAll;
using ostrel_tui::testing::AppSetup;
namespace app = ostrel_tui::app;
namespace reading = ostrel_tui::reading;
namespace read = ostrel_tui::read;
using Lines = std::vector<std::size_t>;

// Headings, a task with a deeper item, a callout and a callout head with nothing quoted after it.
constexpr std::string_view kNote =
    "# Top\n"            // 0
    "intro\n"            // 1
    "## Sub\n"           // 2
    "text under sub\n"   // 3
    "- [ ] task\n"       // 4
    "  - child\n"        // 5
    "\n"                 // 6
    "> [!note] Title\n"  // 7
    "> body\n"           // 8
    "\n"                 // 9
    "> [!tip] Lone\n"    // 10
    "\n"                 // 11
    "after\n";           // 12

// An App at 80 x 24 showing a.md (with the text given) for reading, on the real page builder.
struct Shown {
    AppSetup s;
    explicit Shown(std::string_view text) {
        s.start({"a.md", "c.txt"});
        s.write("a.md", text);
        // The text written after start reaches the vault through this rescan, so it comes before
        // a.md is opened.
        app().take_in(app().core.rescan(app().docs));
        s.open("a.md");
    }
    App& app() { return s.app(); }
    std::shared_ptr<const read::Page> page() { return app().page(); }
    // The first page row of the block that starts at `line`.
    std::size_t row_of(std::size_t line) {
        for (const read::LineRow& lr : page()->line_rows) {
            if (lr.line == line) return lr.row;
        }
        std::string rows;
        for (const read::LineRow& lr : page()->line_rows)
            rows += " " + std::to_string(lr.line) + ":" + std::to_string(lr.row);
        // A line without a block fails the test with the whole map in the message and goes on with
        // row 0. That also happens for a line hidden by a fold, so ask for the heading's line, not
        // for one under it.
        ADD_FAILURE() << "no block starts at line " << line << "; blocks at" << rows;
        return 0;
    }
    // No entry and an empty list are told apart: the first is nullopt, the second is what remains
    // once the last fold is undone.
    std::optional<Lines> folds() {
        const auto it = app().folds.find(Path("a.md"));
        return it == app().folds.end() ? std::nullopt : std::optional<Lines>(it->second);
    }
};

TEST(FoldHere, FoldsTheNearestFoldThatHoldsTheLineShown) {
    struct Case {
        std::string name;
        std::size_t top_line;
        Lines want;
    };
    const Case cases[] = {
        {"a heading folds itself", 0, {0}},
        {"a subheading folds itself", 2, {2}},
        {"a line in a section folds its heading", 3, {2}},
        {"a list item with a deeper item", 4, {4}},
        {"a callout head with a quoted line after it", 7, {7}},
        {"a callout head with nothing quoted after it is any other line", 10, {2}},
        {"the last line", 12, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(kNote);
        app::view_mut(v.app()).top = v.row_of(c.top_line);
        reading::fold_here(v.app());
        EXPECT_EQ(v.folds(), c.want);
        EXPECT_FALSE(v.app().msg);
    }
}

TEST(FoldHere, AgainOnTheFoldedLineUnfolds) {
    Shown v(kNote);
    app::view_mut(v.app()).top = v.row_of(7);
    reading::fold_here(v.app());
    ASSERT_EQ(v.folds(), (Lines{7}));
    app::view_mut(v.app()).top = v.row_of(3);
    reading::fold_here(v.app());  // folds the heading above, at line 2
    // A new fold goes to the end of the list, which is not sorted: 7 was folded before 2.
    ASSERT_EQ(v.folds(), (Lines{7, 2}));
    EXPECT_EQ(v.page()->line_rows.back().line, 2u) << "the page hides what the heading holds";
    app::view_mut(v.app()).top = v.row_of(2);
    reading::fold_here(v.app());
    EXPECT_EQ(v.folds(), (Lines{7}));
    EXPECT_EQ(v.page()->line_rows.back().line, 12u);
}

TEST(FoldHere, TheSelectedItemCountsOnlyWhileItIsOnScreen) {
    struct Case {
        std::string name;
        std::size_t top_line;
        Lines want;
    };
    const Case cases[] = {
        {"the task on screen below the top", 0, {4}},
        {"the task above the top: the top row", 7, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(kNote);
        const auto& links = v.page()->links;
        const auto task = std::ranges::find_if(
            links, [](const read::Link& l) { return std::holds_alternative<read::target::Task>(l.target); });
        ASSERT_NE(task, links.end());
        app::View& view = app::view_mut(v.app());
        view.top = v.row_of(c.top_line);
        view.selected = static_cast<std::size_t>(task - links.begin());
        reading::fold_here(v.app());
        EXPECT_EQ(v.folds(), c.want);
    }
}

TEST(FoldHere, NothingToFoldSaysSoAndChangesNothing) {
    Shown v("plain\n\nwords\n");
    reading::fold_here(v.app());
    ASSERT_TRUE(v.app().msg);
    EXPECT_EQ(v.app().msg->text, "Nothing to fold here.");
    EXPECT_EQ(v.folds(), Lines{});

    // Another kind of tab: nothing at all.
    v.s.open("c.txt");
    // Both are cleared so that whatever is found below can only come from the two calls on the
    // text file.
    v.app().msg.reset();
    v.app().folds.clear();
    reading::fold_here(v.app());
    reading::fold_all(v.app(), FoldAll::Fold);
    EXPECT_FALSE(v.app().msg);
    EXPECT_TRUE(v.app().folds.empty());
}

TEST(FoldAll, FoldsEveryFoldableLineOutsideCodeOrNone) {
    constexpr std::string_view note =
        "# A\n"              // 0
        "text\n"             // 1
        "- x\n"              // 2
        "  - y\n"            // 3
        "```\n"              // 4
        "# not a heading\n"  // 5
        "- no\n"             // 6
        "  - list\n"         // 7
        "```\n"              // 8
        "## B\n"             // 9
        "end\n";             // 10
    struct Case {
        std::string name;
        std::optional<Lines> before;
        FoldAll how;
        Lines want;
    };
    const Case cases[] = {
        {"fold all", std::nullopt, FoldAll::Fold, {0, 2, 9}},
        {"fold all over some", Lines{9}, FoldAll::Fold, {0, 2, 9}},
        {"unfold all", Lines{2, 0}, FoldAll::Unfold, {}},
        {"toggle with a fold unfolds all", Lines{9}, FoldAll::Toggle, {}},
        {"toggle without an entry folds all", std::nullopt, FoldAll::Toggle, {0, 2, 9}},
        {"toggle with an empty entry folds all", Lines{}, FoldAll::Toggle, {0, 2, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown v(note);
        if (c.before) v.app().folds[Path("a.md")] = *c.before;
        // The note's few rows all fit on the screen, so its largest top is 0 and 50 must be
        // brought back there.
        app::view_mut(v.app()).top = 50;
        reading::fold_all(v.app(), c.how);
        EXPECT_EQ(v.folds(), c.want);
        EXPECT_EQ(app::view(v.app()).top, 0u) << "kept within the page";
    }
}

TEST(FoldAll, TheKeysOfTheReadingView) {
    Shown v(kNote);
    const auto press = [&](char32_t c) {
        ostrel_tui::input::on_key(
            v.app(), termkit::KeyEvent{termkit::KeyCode::Char, c, 0, {}, termkit::KeyKind::Press});
    };
    press(U'Z');
    EXPECT_EQ(v.folds(), (Lines{0, 2, 4}));
    press(U'Z');
    EXPECT_EQ(v.folds(), Lines{});
    press(U'z');
    press(U'M');
    EXPECT_EQ(v.folds(), (Lines{0, 2, 4}));
    press(U'z');
    press(U'R');
    EXPECT_EQ(v.folds(), Lines{});
    press(U'z');
    press(U'a');
    EXPECT_EQ(v.folds(), (Lines{0}));
}

}  // namespace folds_test
