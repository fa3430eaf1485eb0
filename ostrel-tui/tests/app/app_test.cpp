/*
 * Checks how App changes its state: what it starts with, what effects do to the message line, and
 * what ticks and resizes bring about. Time is passed in: a test hands tick an instant counted from
 * the setup's clock, so nothing here sleeps. Two results come back throughout: dirty, which asks
 * for a redraw, and deadline, the next instant at which the loop must wake. Tests set dirty to
 * false just before the step they look at, because a new App starts with it true.
 */
#include "ostrel_tui/app/app.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/right/acts.hpp"
#include "ostrel_tui/side/search.hpp"
#include "support/app_setup.hpp"
#include "support/fake_git_host.hpp"
#include "support/host_doubles.hpp"

namespace app_test {

using namespace std::chrono_literals;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::app::Focus;
using ostrel_tui::app::Msg;
using ostrel_tui::testing::AppSetup;

TEST(App, StartsEmptyAndInstallsTheHostsInOrder) {
    // Declared before the setup, so it outlives the app and the hosts that were handed it.
    ostrel_test::HostLog log;
    ostrel_tui::app::Hosts hosts;
    // An installer gets the core and fills its own slot. It logs its name as it runs, so the log
    // shows the order of the calls.
    hosts.script = [&](ostrel_core::app::Core& c) {
        log.push_back("script");
        c.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    };
    hosts.agent = [&](ostrel_core::app::Core& c) {
        log.push_back("agent");
        c.agent = std::make_unique<ostrel_test::AgentHostDouble>("agent", log);
    };
    hosts.git = [&](ostrel_core::app::Core& c) {
        log.push_back("git");
        c.git = std::make_unique<ostrel_test::GitHostDouble>("git", log);
    };
    AppSetup s({}, hosts);
    App& a = s.app();
    // The order comes from App, not from the assignments above, which merely fill named members.
    EXPECT_EQ(log, (ostrel_test::HostLog{"script", "agent", "git"}));
    EXPECT_TRUE(a.core.scripts && a.core.agent && a.core.git);
    EXPECT_EQ(a.size, (termkit::Size{80, 24}));
    EXPECT_TRUE(a.left_shown);
    EXPECT_FALSE(a.right_shown);
    EXPECT_EQ(a.focus, Focus::Main);
    EXPECT_FALSE(a.focus_before);
    EXPECT_EQ(a.left_view, ostrel_tui::views::LeftView::Files);
    EXPECT_EQ(a.right_view, ostrel_tui::views::RightView::Backlinks);
    EXPECT_TRUE(a.dirty);
    EXPECT_FALSE(a.resize_wanted || a.suspend_wanted || a.quit);
    EXPECT_FALSE(a.msg || a.overlay || a.quit_kind || a.page_cache || a.wake_at || a.losses);
    // The panels on screen from left to right. Hiding one takes it out, and Main is there in both
    // arrangements.
    EXPECT_EQ(a.panels(), (std::vector<Focus>{Focus::Left, Focus::Main}));
    a.right_shown = true;
    a.left_shown = false;
    EXPECT_EQ(a.panels(), (std::vector<Focus>{Focus::Main, Focus::Right}));
}

// The message line as the effects leave it, starting from a message already up.
TEST(App, MessageKinds) {
    // After the text and path come the time at which the message goes away, whether it stays, and
    // whether the clear notice may remove it. The last flag is what sets these two messages apart.
    const Msg failure{"Nothing was pushed.", Path("d/a.md"), std::nullopt, true, false};
    const Msg notice{"Saved elsewhere.", std::nullopt, std::nullopt, true, true};
    // Each case puts before on the message line, applies the effects and compares the whole
    // message, flags included.
    struct Case {
        std::string name;
        std::optional<Msg> before;
        Effects effects;
        std::optional<Msg> expected;
    };
    const Case cases[] = {
        {"a failure notice stays, with its path",
         std::nullopt,
         {Effect::failed(Path("d/a.md"), "Nothing was pushed.")},
         failure},
        {"a notice stays and the clear notice may remove it",
         std::nullopt,
         {Effect::notice("Saved elsewhere.")},
         notice},
        {"the clear notice removes a notice", notice, {Effect::clear_notice()}, std::nullopt},
        {"the clear notice leaves a failure notice", failure, {Effect::clear_notice()}, failure},
        {"a drop notice for the same file, spelled otherwise",
         failure,
         {Effect::succeeded(Path("d//a.md"))},
         std::nullopt},
        {"a drop notice for another file", failure, {Effect::succeeded(Path("d/b.md"))}, failure},
        {"a drop notice leaves a message without a path",
         notice,
         {Effect::succeeded(Path("d/a.md"))},
         notice},
        {"a newer message replaces a failure notice", failure, {Effect::notice("Saved elsewhere.")}, notice},
        {"control characters are shown escaped",
         std::nullopt,
         {Effect::notice("a\x1b[2Jb\u202e")},
         Msg{"a\\u{1b}[2Jb\\u{202e}", std::nullopt, std::nullopt, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        App& a = s.app();
        a.msg = c.before;
        a.dirty = false;
        a.take_in(c.effects);
        EXPECT_EQ(a.msg, c.expected);
        // A redraw is asked for even where the message came out the same, as when a drop notice
        // names another file.
        EXPECT_TRUE(a.dirty);
    }
}

TEST(App, ANoteGoesAwayAtTheFirstTickFourSecondsLaterAndTheLoopWakesForIt) {
    AppSetup s;
    App& a = s.app();
    const auto t0 = s.clock.instant_time;
    a.note("Copied.\n");
    EXPECT_EQ(a.msg, (Msg{"Copied.\\u{a}", std::nullopt, t0 + 4s, false, false}));
    EXPECT_EQ(a.deadline(), t0 + 4s);
    a.dirty = false;
    // One millisecond early the message is still up and no redraw is asked for. The limit itself
    // counts as reached, so the tick at exactly 4 s removes it.
    a.tick(t0 + 3999ms);
    EXPECT_TRUE(a.msg);
    EXPECT_FALSE(a.dirty);
    a.tick(t0 + 4s);
    EXPECT_FALSE(a.msg);
    EXPECT_TRUE(a.dirty);
    // With the message gone its deadline must go too, or the loop would wake for nothing.
    EXPECT_EQ(a.deadline(), std::nullopt);
}

TEST(App, AMessageThatStaysIsNotClearedByTicks) {
    AppSetup s;
    App& a = s.app();
    a.take_in({Effect::failed(std::nullopt, "The settings could not be saved.")});
    // Ticks one, two and three hours on are far beyond the four seconds of a note, yet a failure
    // notice has no time to run out.
    for (int i = 1; i <= 3; ++i) a.tick(s.clock.instant_time + std::chrono::hours(i));
    ASSERT_TRUE(a.msg);
    EXPECT_EQ(a.msg->text, "The settings could not be saved.");
    EXPECT_EQ(a.deadline(), std::nullopt);
}

TEST(App, WakeUpRequestsKeepTheEarliestAndDoNotRedraw) {
    AppSetup s;
    App& a = s.app();
    const auto t0 = s.clock.instant_time;
    a.dirty = false;
    // Of 300 ms, 100 ms and 5 s in one batch the earliest wins, whatever its place. The later
    // request for 1 s must not push it back either.
    a.take_in({Effect::wake(300ms), Effect::wake(100ms), Effect::wake(5s)});
    EXPECT_FALSE(a.dirty);
    EXPECT_EQ(a.wake_at, t0 + 100ms);
    EXPECT_EQ(a.deadline(), t0 + 100ms);
    a.take_in({Effect::wake(1s)});
    EXPECT_EQ(a.wake_at, t0 + 100ms);
    // A wake-up in the past is cleared by the next tick and keeps nothing spinning.
    a.tick(t0 + 2s);
    // The tick at 2 s is past the wake-up at 100 ms. Were it kept, the deadline would lie in the
    // past and the loop would never rest.
    EXPECT_EQ(a.wake_at, std::nullopt);
    EXPECT_EQ(a.deadline(), std::nullopt);
}

TEST(App, AnIdleAppAsksForNoWakeUp) {
    AppSetup s;
    s.start({"a.md", "b.md"});
    App& a = s.app();
    s.open("a.md");
    // The page has to be there first, so that the test is about an app with a note open and not an
    // empty one.
    ASSERT_TRUE(a.page());
    auto now = s.clock.instant_time;
    // Three ticks let the work that follows starting and opening settle; the tick after them is
    // the one judged.
    for (int i = 0; i < 3; ++i) {
        now += 1s;
        a.tick(now);
    }
    a.dirty = false;
    a.tick(now + 1s);
    EXPECT_EQ(a.deadline(), std::nullopt);
    EXPECT_FALSE(a.dirty);
}

TEST(App, TheTickSavesDueEditsAndRedraws) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    // The edit goes straight into the vault, without an editor, so saving rests on the tick alone.
    a.core.vault.set_text(Path("a.md"), "changed");
    a.dirty = false;
    const auto now = s.clock.instant_time;
    a.tick(now);
    EXPECT_EQ(a.deadline(), now + 400ms);  // the core asks to be ticked again while the edit rests
    a.dirty = false;
    // One second is past the 400 ms the edit rests, so this tick writes the file, and the bytes on
    // disk are compared as well as the vault's own state.
    a.tick(now + 1s);
    EXPECT_TRUE(a.dirty);
    EXPECT_FALSE(a.core.vault.saves_waiting());
    EXPECT_EQ(ostrel_test::file_bytes(s.dir / Path("a.md")), "changed");
}

// A held quit whose reason went away by itself: the tick ends the question, or, for a settings write that
// waited for the lock, quits (or asks about the settings that could not be written).
TEST(App, TheTickRetriesAHeldQuit) {
    // The kind is the one handed to hold_quit. The tick may end the question, quit, or turn it
    // into another kind with a new text.
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::optional<std::string> problem;     // the settings write failed
        std::optional<std::uint8_t> want_kind;  // the question after the tick
        bool want_quit;
        std::vector<std::string> want_told;
    };
    // Kind 3 has two ways out: without a problem the app quits, and with one the question becomes
    // kind 2 and names the problem. A kind 2 question whose problem remains keeps its own text,
    // "told".
    const Case cases[] = {
        {"an edit that is kept by now", 1, std::nullopt, std::nullopt, false, {}},
        {"the settings lock let go", 3, std::nullopt, std::nullopt, true, {}},
        {"the settings write failed meanwhile",
         3,
         "No space left on device",
         2,
         false,
         {"The settings could not be saved. (No space left on device)"}},
        {"the settings problem stays", 2, "No space left on device", 2, false, {"told"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        const auto now = s.clock.instant_time;
        a.hold_quit(c.kind, {"told"});
        // Set after the quit is held, as if the write had failed while the question was up.
        a.core.store_problem = c.problem;
        a.tick(now);
        EXPECT_EQ(a.quit_kind, c.want_kind);
        EXPECT_EQ(a.quit, c.want_quit);
        EXPECT_EQ(a.quit_told, c.want_told);
    }
}

TEST(App, TheTickRedrawsWhenTheGitHostComesOrGoes) {
    ostrel_test::HostLog log;
    ostrel_tui::app::Hosts hosts;
    // The script host is here for its during_pump hook, which lets the test change the core in the
    // middle of a tick.
    hosts.script = [&](ostrel_core::app::Core& c) {
        c.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    };
    AppSetup s({}, hosts);
    App& a = s.app();
    // The cast holds because the installer above put exactly this type into the slot.
    auto& script = static_cast<ostrel_test::ScriptHostDouble&>(*a.core.scripts);
    const auto now = s.clock.instant_time;
    a.dirty = false;
    a.tick(now);
    EXPECT_FALSE(a.dirty);
    // The git host appears while the hosts are pumped, then goes again.
    script.during_pump = [&](ostrel_core::app::Core& c) {
        c.git = std::make_unique<ostrel_test::GitHostDouble>("git", log);
    };
    a.tick(now);
    EXPECT_TRUE(a.dirty);
    a.dirty = false;
    // Replaces the first hook, which would otherwise install a git host again on every tick.
    script.during_pump = [](ostrel_core::app::Core& c) { c.git.reset(); };
    a.tick(now);
    EXPECT_TRUE(a.dirty);
    a.dirty = false;
    // The hook still runs but resets a slot that is already empty. Nothing came or went, so no
    // redraw is due.
    a.tick(now);
    EXPECT_FALSE(a.dirty);
}

// A text changed by anything but the editor (a command, the disk) is in the editor before the next frame.
TEST(App, TheTickPullsTextsChangedElsewhereIntoTheEditors) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    s.open("a.md");
    // The editor must exist before the text changes; otherwise it could simply open with the new
    // text and the tick would prove nothing.
    ostrel_tui::app::enter_editor(a, false);
    ASSERT_TRUE(ostrel_tui::app::editor(a));
    a.core.vault.set_text(Path("a.md"), "changed\n");
    a.tick(s.clock.instant_time);
    EXPECT_EQ(ostrel_tui::app::editor(a)->state.borrow()->lines.text(), "changed\n");
}

// A new size keeps the selections of the side lists on rows they still have.
TEST(App, AResizeKeepsTheSideSelectionsOnTheirRows) {
    AppSetup s;
    s.start({"a.md", "b.md"});
    // Gives a.md a backlink, so that the right panel, which starts on backlinks, has a row. The
    // rescan below makes the core take in the new text.
    s.write("b.md", "[[a]]");
    App& a = s.app();
    a.take_in(a.core.rescan(a.docs));
    s.open("a.md");
    a.right_shown = true;
    // Deliberately past the end, like the 9 for the search below, so that the resize has to bring
    // both back to the last row.
    a.right_sel = 7;
    a.left_view = ostrel_tui::app::LeftView::Search;
    a.search = ostrel_tui::pick::Field("md");
    a.search_sel = 9;
    a.resize(120, 40);
    // Stops the test on an empty list, where the unsigned length minus one would wrap.
    ASSERT_GT(ostrel_tui::app::right_len(a), 0u);
    EXPECT_EQ(a.right_sel, ostrel_tui::app::right_len(a) - 1);
    const std::size_t results = ostrel_tui::side::selectable(ostrel_tui::side::search_rows(a));
    ASSERT_GT(results, 0u);
    EXPECT_EQ(a.search_sel, results - 1);
    // Lists not on screen keep theirs.
    a.right_shown = false;
    // With both side panels hidden the same out-of-range values must come through the resize
    // unchanged.
    a.left_shown = false;
    a.right_sel = 7;
    a.search_sel = 9;
    a.resize(100, 30);
    EXPECT_EQ(a.right_sel, 7u);
    EXPECT_EQ(a.search_sel, 9u);
}

}  // namespace app_test
