/*
 * Checks which key context comes out of the app's state when one or several states hold at once.
 * Each case changes a freshly started app with a note open, gives a fake editor a mode and a
 * completion offer, and compares what ostrel_tui::input::ctx returns with the context wanted. The
 * app and the editor port are that function's two inputs, so a case describes both. Cases that set
 * more than one state pin which of them wins.
 */
#include "ostrel_tui/input/ctx.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"

namespace ctx_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::app::Focus;
using ostrel_tui::app::LeftView;
using ostrel_tui::app::Overlay;
using ostrel_tui::app::Prefix;
using ostrel_tui::keys::Ctx;
using ostrel_tui::keys::EditorMode;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::FakeEditor;
using C = Ctx::Kind;

Overlay overlay(Overlay::Kind k) {
    Overlay o;
    o.kind = k;
    return o;
}

// The rules in their order: each case sets what it needs over a note tab with the focus on the main pane.
TEST(KeyCtx, FirstRuleThatHoldsGivesTheContext) {
    using Mode = std::optional<EditorMode>;
    // An empty editor leaves the fake editor without a mode; offer stands for a completion list
    // and counts in insert mode only, as the two cases with an offer show.
    struct Case {
        std::string name;
        std::function<void(App&)> set;
        Mode editor;
        bool offer;
        Ctx want;
    };
    const Case cases[] = {
        {"a note", [](App&) {}, std::nullopt, false, C::Note},
        {"a held conflict over a prefix and an overlay",
         [](App& a) {
             // One held path is enough: Conflict comes out although a prefix, an overlay and an
             // editor mode are set as well.
             a.core.vault.held.push_back(Path("a.md"));
             a.prefix = Prefix::G;
             a.overlay = overlay(Overlay::Kind::Prompt);
         },
         EditorMode::Insert, false, C::Conflict},
        {"Ctrl-w over an overlay",
         [](App& a) {
             // The prefix beats the overlay, so the key after Ctrl-w still completes that command
             // with the help open.
             a.prefix = Prefix::CtrlW;
             a.overlay = overlay(Overlay::Kind::Help);
         },
         std::nullopt, false, C::AfterCtrlW},
        {"z", [](App& a) { a.prefix = Prefix::Z; }, std::nullopt, false, C::AfterZ},
        {"g in the editor", [](App& a) { a.prefix = Prefix::G; }, EditorMode::Normal, false, C::AfterG},
        {"the help over the editor", [](App& a) { a.overlay = overlay(Overlay::Kind::Help); },
         EditorMode::Insert, false, C::Help},
        {"a picker", [](App& a) { a.overlay = overlay(Overlay::Kind::Picker); }, std::nullopt, false,
         C::Picker},
        {"a question over the recovery view",
         [](App& a) {
             a.overlay = overlay(Overlay::Kind::Question);
             a.recovery.emplace();
         },
         std::nullopt, false, C::Question},
        {"the recovery view over the find line and the editor",
         [](App& a) {
             a.recovery.emplace();
             a.find = ostrel_tui::views::Find{{}, Path("a.md"), 0};
         },
         EditorMode::Normal, false, C::Recovery},
        {"the recovery view is the main pane's only",
         [](App& a) {
             // The same recovery state gives Sidebar here, because it counts only while the main
             // pane has the focus.
             a.recovery.emplace();
             a.focus = Focus::Right;
             a.right_shown = true;
         },
         std::nullopt, false, C::Sidebar},
        {"the find line of the tab",
         [](App& a) {
             a.find = ostrel_tui::views::Find{{}, Path("a.md"), 0};
         },
         EditorMode::Normal, false, C::Find},
        {"a find line of another note",
         [](App& a) {
             // The open tab shows a.md, so a find line that belongs to b.md is passed over and the
             // note's own context is left.
             a.find = ostrel_tui::views::Find{{}, Path("b.md"), 0};
         },
         std::nullopt, false, C::Note},
        {"typing the search",
         [](App& a) {
             a.focus = Focus::Left;
             a.left_view = LeftView::Search;
             // This flag alone parts SearchLine from Results: the next case has the same focus and
             // view without it.
             a.searching = true;
         },
         std::nullopt, false, C::SearchLine},
        {"the search results",
         [](App& a) {
             a.focus = Focus::Left;
             a.left_view = LeftView::Search;
         },
         std::nullopt, false, C::Results},
        {"the bookmarks",
         [](App& a) {
             a.focus = Focus::Left;
             a.left_view = LeftView::Bookmarks;
         },
         std::nullopt, false, C::Bookmarks},
        {"the tree beside an editor", [](App& a) { a.focus = Focus::Left; }, EditorMode::Insert, false,
         C::Tree},
        {"the editor in visual mode", [](App&) {}, EditorMode::Visual, false,
         Ctx::editor(EditorMode::Visual)},
        {"a completion list", [](App&) {}, EditorMode::Insert, true, C::Completion},
        {"an offer outside insert mode", [](App&) {}, EditorMode::Normal, true,
         Ctx::editor(EditorMode::Normal)},
        {"a base",
         [](App& a) {
             // The kind is changed in place on the current tab, so the case needs no base file in
             // the vault.
             a.core.workspace.tabs[a.core.workspace.current].tab.kind = ostrel_core::workspace::Tab::Base;
         },
         std::nullopt, false, C::Base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case keeps a prefix, overlay or focus set by one from reaching the
        // next.
        AppSetup s;
        s.start({"a.md", "b.md"});
        s.open("a.md");
        App& a = s.app();
        // Runs after the note is opened, so that opening it cannot undo what the case sets.
        c.set(a);
        FakeEditor ed;
        ed.mode = c.editor;
        ed.offer = c.offer;
        const Ctx got = ostrel_tui::input::ctx(a, ed.port());
        EXPECT_TRUE(got == c.want) << ostrel_tui::keys::title(got);
    }
}

}  // namespace ctx_test
