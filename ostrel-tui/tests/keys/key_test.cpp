#include "ostrel_tui/input/key.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/input/events.hpp"
#include "support/app_setup.hpp"
#include "support/fake_editor.hpp"

namespace key_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::app::Focus;
using ostrel_tui::app::Prefix;
using ostrel_tui::keys::EditorMode;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::testing::FakeEditor;
using ostrel_tui::testing::press;
using termkit::KeyCode;
using termkit::KeyEvent;
using termkit::KeyKind;
using termkit::Modifiers;

constexpr std::uint8_t Ctrl = Modifiers::Ctrl, Alt = Modifiers::Alt;

// A vault with three notes open in three tabs, the first one current.
struct ThreeTabs {
    AppSetup s;
    ThreeTabs() {
        s.start({"a.md", "b.md", "c.md"});
        s.open("a.md");
        s.open("b.md");
        s.open("c.md");
        while (s.app().core.workspace.tabs.size() > 3) {
            s.app().core.workspace.tabs.erase(s.app().core.workspace.tabs.begin());
        }
        s.app().core.workspace.current = 0;
    }
    App& app() { return s.app(); }
};

TEST(KeyDispatch, ReleasesAndHeldKeys) {
    ThreeTabs t;
    App& a = t.app();
    a.dirty = false;
    ostrel_tui::input::on_key(a, press('q', 0, KeyKind::Release));
    EXPECT_FALSE(a.dirty);
    // A key held down never quits, with q or with Ctrl-c; other keys repeat as pressed.
    ostrel_tui::input::on_key(a, press('q', 0, KeyKind::Repeat));
    ostrel_tui::input::on_key(a, press('c', Ctrl, KeyKind::Repeat));
    EXPECT_FALSE(a.quit);
    ostrel_tui::input::on_key(a, press(']', 0, KeyKind::Repeat));
    ostrel_tui::input::on_key(a, press(']', 0, KeyKind::Repeat));
    EXPECT_EQ(a.core.workspace.current, 2u);
    ostrel_tui::input::on_key(a, press('q'));
    EXPECT_TRUE(a.quit);
}

TEST(KeyDispatch, TheQuitQuestionComesFirst) {
    struct Case {
        std::string name;
        bool drawn;
        std::vector<KeyEvent> keys;
        bool asked;  // the question is still up
        bool quit;
        Focus focus;
    };
    const Case cases[] = {
        {"y before the question was drawn", false, {press('y')}, true, false, Focus::Left},
        {"y a moment after it was drawn", true, {press('y')}, false, true, Focus::Left},
        {"y and another key at once", true, {press('y'), press('j')}, false, false, Focus::Left},
        {"y held down", true, {press('y', 0, KeyKind::Repeat)}, true, false, Focus::Left},
        {"Esc stays", true, {press(KeyCode::Esc)}, false, false, Focus::Left},
        // A key the question does not bind ends it and then acts where the user is.
        {"Tab", true, {press(KeyCode::Tab)}, false, false, Focus::Main},
        {"q tries again and quits when everything is kept", true, {press('q')}, false, true, Focus::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeTabs t;
        App& a = t.app();
        a.focus = Focus::Left;
        a.hold_quit(1, {"Something could not be saved."});
        if (c.drawn) {
            a.presented = a.quit_drawn = a.quit_stamp;
            t.s.box_seen();
        }
        for (const KeyEvent& k : c.keys) ostrel_tui::input::on_key(a, k);
        t.s.quiet();
        EXPECT_EQ(a.quit_kind.has_value(), c.asked);
        EXPECT_EQ(a.quit, c.quit);
        EXPECT_EQ(a.focus, c.focus);
    }
}

// "Quit anyway" loses what could not be saved: a y typed in the question's first half second, although
// the question was drawn and confirmed, quits nothing.
TEST(KeyDispatch, QuitAnywayTakesNoKeyOfTheQuestionsFirstMoment) {
    ThreeTabs t;
    App& a = t.app();
    a.hold_quit(1, {"Something could not be saved."});
    a.presented = a.quit_drawn = a.quit_stamp;
    ostrel_tui::app::boxes_drawn(a, true);
    t.s.clock.advance(std::chrono::milliseconds(400));
    ostrel_tui::input::on_key(a, press('y'));
    t.s.quiet();
    EXPECT_TRUE(a.quit_kind.has_value());
    EXPECT_FALSE(a.quit);
}

// A box that came drops what was half typed for what was there, the editor's pending keys or the shell's
// prefix, and says so, at the first key after it came: that key does not join them.
TEST(KeyDispatch, ABoxComingDropsTheHalfTypedCommand) {
    for (const bool shell : {false, true}) {
        SCOPED_TRACE(shell ? "the shell's Ctrl-w" : "the editor's g");
        ThreeTabs t;
        App& a = t.app();
        a.focus = Focus::Main;
        FakeEditor ed;
        ostrel_tui::input::key(a, press('j'), ed.port());  // the key before: nothing came yet
        ed.pending_g = !shell;
        if (shell) a.prefix = ostrel_tui::app::Prefix::CtrlW;
        a.open_unasked(ostrel_tui::app::Overlay::asking(ostrel_tui::app::Question::Problem));
        ostrel_tui::input::key(a, press('c'), ed.port());
        EXPECT_EQ(ed.drops, shell ? 0 : 1);
        EXPECT_EQ(a.prefix, ostrel_tui::app::Prefix::None);
        ASSERT_TRUE(a.msg);
        EXPECT_EQ(a.msg->text, "Something came up: the command half typed before it was dropped.");
        EXPECT_EQ(a.core.workspace.tabs.size(), 3u);  // Ctrl-w c closed no tab
    }
}

TEST(KeyDispatch, PrefixesAndFocus) {
    struct Case {
        std::string name;
        std::vector<KeyEvent> keys;
        Focus focus;
        std::optional<Focus> before;
    };
    const Case cases[] = {
        {"Ctrl-w h", {press('w', Ctrl), press('h')}, Focus::Left, Focus::Main},
        {"Ctrl-w l with the right sidebar hidden", {press('w', Ctrl), press('l')}, Focus::Main, std::nullopt},
        {"Ctrl-w h, Ctrl-w p",
         {press('w', Ctrl), press('h'), press('w', Ctrl), press('p')},
         Focus::Main,
         Focus::Left},
        {"Ctrl-w Ctrl-w", {press('w', Ctrl), press('w', Ctrl)}, Focus::Left, Focus::Main},
        // An unbound key after a prefix does nothing, and the prefix is gone.
        {"Ctrl-w x", {press('w', Ctrl), press('x'), press('h')}, Focus::Left, Focus::Main},
        {"h on the note", {press('h')}, Focus::Left, Focus::Main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeTabs t;
        App& a = t.app();
        for (const KeyEvent& k : c.keys) ostrel_tui::input::on_key(a, k);
        EXPECT_EQ(a.focus, c.focus);
        EXPECT_EQ(a.focus_before, c.before);
        EXPECT_EQ(a.prefix, Prefix::None);
        EXPECT_EQ(a.core.workspace.tabs.size(), 3u);  // x after Ctrl-w closed no tab
    }
}

TEST(KeyDispatch, KeysForTheEditor) {
    using Mode = EditorMode;
    struct Case {
        std::string name;
        Mode mode;
        bool offer;
        bool pending_g;
        KeyEvent key;
        std::vector<KeyEvent> taken;
        std::size_t current;  // the tab after the key
    };
    const KeyEvent esc = press(KeyCode::Esc);
    const Case cases[] = {
        {"q types in insert mode", Mode::Insert, false, false, press('q'), {press('q')}, 0},
        {"an unbound key in normal mode", Mode::Normal, false, false, press('x'), {press('x')}, 0},
        {"gt switches tabs", Mode::Normal, false, true, press('t'), {}, 1},
        {"gT switches back", Mode::Normal, false, true, press('T'), {}, 2},
        {"gx is the editor's", Mode::Normal, false, true, press('x'), {press('x')}, 0},
        {"t without a pending g", Mode::Normal, false, false, press('t'), {press('t')}, 0},
        {"a completion list takes what it does not bind",
         Mode::Insert,
         true,
         false,
         press('a'),
         {press('a')},
         0},
        // Keys the editor widget does not know never reach it.
        {"a function key", Mode::Insert, false, false, press(KeyCode::F), {}, 0},
        {"Shift-Tab in visual mode", Mode::Visual, false, false, press(KeyCode::BackTab), {}, 0},
        {"Insert", Mode::Normal, false, false, press(KeyCode::Insert), {}, 0},
        // A typed Esc and the next key arrive as one Alt key: Esc, then the key in normal mode.
        {"Alt-x in insert mode", Mode::Insert, false, false, press('x', Alt), {esc, press('x')}, 0},
        {"Ctrl-Alt-PgDn in insert mode",
         Mode::Insert,
         false,
         false,
         press(KeyCode::PageDown, Ctrl | Alt),
         {esc},
         1},
        {"Alt-x over a completion list closes it, then types",
         Mode::Insert,
         true,
         false,
         press('x', Alt),
         {press('x')},
         0},
        {"Alt-x in normal mode", Mode::Normal, false, false, press('x', Alt), {press('x', Alt)}, 0},
        {"a repeat reaches the editor",
         Mode::Normal,
         false,
         false,
         press('j', 0, KeyKind::Repeat),
         {press('j', 0, KeyKind::Repeat)},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeTabs t;
        App& a = t.app();
        FakeEditor ed;
        ed.mode = c.mode;
        ed.offer = c.offer;
        ed.pending_g = c.pending_g;
        ostrel_tui::input::key(a, c.key, ed.port());
        EXPECT_EQ(ed.taken, c.taken);
        EXPECT_EQ(a.core.workspace.current, c.current);
        EXPECT_EQ(ed.drops, c.pending_g && c.current != 0 ? 1 : 0);
    }
}

// What the program opens by itself (a git problem's notice, here over a note's editor in insert mode)
// takes no key while the user types text beneath it: every key goes to the editor, also after a pause to
// think and a key held down. Esc leaves the text, a second Esc from normal mode turns to it: a key then
// answers only when typed alone
// (no key within a moment before or after it), and a key of the run that turned to it reaches nothing. A key
// that nothing in the text takes turns to it too, without leaving insert mode.
TEST(KeyDispatch, WhatTheProgramOpenedTakesNoKeyWhileTextIsTyped) {
    using namespace std::chrono_literals;
    using ostrel_tui::app::quiet_wait;
    for (const bool by_esc : {true, false}) {
        SCOPED_TRACE(by_esc ? "Esc" : "a key nothing takes");
        ThreeTabs t;
        App& a = t.app();
        a.focus = Focus::Main;
        FakeEditor ed;
        ed.mode = EditorMode::Insert;
        a.open_unasked(ostrel_tui::app::Overlay::asking(ostrel_tui::app::Question::Problem));
        std::vector<KeyEvent> typed;
        auto key = [&](std::chrono::milliseconds after, KeyEvent k) {
            t.s.clock.advance(after);
            ostrel_tui::input::key(a, k, ed.port());
        };
        key(2s, press('n'));  // not shown yet
        typed.push_back(press('n'));
        a.unasked_drawn = a.overlay->unasked;
        a.unasked_shown();
        for (int i = 0; i < 6; ++i) {
            key(quiet_wait - 1ms, press('n'));
            typed.push_back(press('n'));
        }
        key(quiet_wait, press(KeyCode::Enter));  // a new line, in the note
        key(2 * quiet_wait, press('n'));         // after a pause to think
        typed.push_back(press('n'));
        key(quiet_wait, press('n', 0, KeyKind::Repeat));
        typed.push_back(press('n', 0, KeyKind::Repeat));
        ASSERT_TRUE(a.overlay);
        EXPECT_TRUE(ostrel_tui::input::aside(a, ed.port()));
        key(quiet_wait, by_esc ? press(KeyCode::Esc) : KeyEvent{KeyCode::F, 0, 5, {}, KeyKind::Press});
        if (by_esc) {
            // Esc out of insert mode is the editor's: the notice stands aside still, and the next Esc, from
            // normal mode, turns to it.
            typed.push_back(press(KeyCode::Esc));
            EXPECT_EQ(ed.mode, EditorMode::Normal);
            EXPECT_TRUE(ostrel_tui::input::aside(a, ed.port()));
            key(quiet_wait, press(KeyCode::Esc));
            typed.push_back(press(KeyCode::Esc));
        }
        EXPECT_EQ(ed.mode, by_esc ? EditorMode::Normal : EditorMode::Insert);
        EXPECT_FALSE(ostrel_tui::input::aside(a, ed.port()));
        // Of the run that turned to it: no answer, since not typed alone, and nothing beneath it.
        key(quiet_wait - 1ms, press('n'));
        ASSERT_TRUE(a.overlay);
        EXPECT_EQ(ed.taken, typed);
        // Typed alone: it closes the notice once no key followed it.
        key(quiet_wait, press('n'));
        ASSERT_TRUE(a.overlay);
        t.s.clock.advance(quiet_wait);
        a.answer_due();
        EXPECT_FALSE(a.overlay);
        EXPECT_EQ(ed.taken, typed);
    }
}

TEST(KeyDispatch, TypedIntoLinesNoLetterActs) {
    ThreeTabs t;
    App& a = t.app();
    a.focus = Focus::Left;
    a.left_view = ostrel_tui::app::LeftView::Search;
    a.searching = true;
    a.search_sel = 3;
    a.note("about to go");
    for (const char32_t c : {U'q', U'x', U']', U'F'}) ostrel_tui::input::on_key(a, press(c));
    EXPECT_FALSE(a.quit);
    EXPECT_EQ(a.core.workspace.tabs.size(), 3u);
    EXPECT_EQ(a.core.workspace.current, 0u);
    EXPECT_FALSE(a.msg);  // typing clears a passing message
    ostrel_tui::input::on_key(a, press(KeyCode::Esc));
    EXPECT_FALSE(a.searching);
    EXPECT_EQ(a.focus, Focus::Left);
}

}  // namespace key_test
