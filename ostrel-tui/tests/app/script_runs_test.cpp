// The App reading the script host: runs of the vault's scripts in the host's fake runner (its steps are
// the script's text), shown on their pages, in the status line and the tab bar, and answered with Respond.
#include "ostrel_tui/app/script_runs.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_script/host/scripts.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "ostrel_tui/draw/tabs.hpp"
#include "ostrel_tui/frame/model_of.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "ostrel_tui/read/page.hpp"
#include "support/app_setup.hpp"

namespace script_runs_test {

using ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;
using ostrel_script::run::State;
using ostrel_tui::app::App;
using Clock = std::chrono::steady_clock;

// An App on a vault with a note and the scripts a test writes, the script host installed with the fake
// runner, ticked as the loop ticks it.
struct ScriptApp {
    ostrel_tui::testing::AppSetup setup{{}, hosts()};

    static ostrel_tui::app::Hosts hosts() {
        ostrel_tui::app::Hosts h;
        h.script = [](ostrel_core::app::Core& core) {
            ostrel_script::install(core);
            ostrel_script::scripts_mut(core)->runner = [] {
                return std::optional(Path(QUONDEL_FAKE_RUNNER));
            };
        };
        return h;
    }
    // The vault with a.md and these scripts, each holding its steps.
    explicit ScriptApp(std::initializer_list<std::pair<std::string_view, std::string_view>> scripts) {
        setup.start({"a.md"});
        for (const auto& [path, steps] : scripts) setup.write(path, steps);
        app().core.vault.rescan();
        app().tick(Clock::now());
    }
    App& app() { return setup.app(); }
    // Runs the script from the core, which shows its output tab.
    void run(std::string_view path) { ostrel_tui::app::run_command(app(), Command::RunScript{Path(path)}); }
    const ostrel_script::run::Run& of(std::string_view path) {
        const ostrel_script::run::Run* r = ostrel_script::run_of(app().core, Path(path));
        if (r == nullptr) throw std::runtime_error("no run of " + std::string(path));
        return *r;
    }
    // Ticks the App until `done` holds; false after 20 s.
    template <class F>
    bool tick_until(F done) {
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (Clock::now() > until) return false;
            app().tick(Clock::now());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    template <class S>
    bool reaches(std::string_view path) {
        return tick_until([&] { return of(path).state().template is<S>(); });
    }
    // The Respond key, typed alone: a question the run put up is answered only by a key of a run begun a
    // moment after it was shown (`seen_then_respond`).
    void respond() {
        app().key_came(app().key_now());
        ostrel_tui::input::apply(app(), ostrel_tui::input::Act(ostrel_tui::input::Act::Kind::Respond));
    }
    void seen_then_respond() {
        setup.box_seen();
        respond();
    }
    std::string status_line() {
        return ostrel_tui::read::row_text(
            ostrel_tui::draw::status_line(ostrel_tui::frame::model_of(app()), 120));
    }
};

std::vector<std::string> page_rows(App& a) {
    std::vector<std::string> rows;
    for (const auto& r : a.page()->rows) rows.push_back(ostrel_tui::read::row_text(r));
    return rows;
}

bool has_row(const std::vector<std::string>& rows, std::string_view start) {
    return std::ranges::any_of(rows, [&](const std::string& r) { return r.starts_with(start); });
}

// A tick redraws and builds the page anew when a run's shown output or state moved, and not for the calls
// it served meanwhile without output.
TEST(ScriptRuns, RedrawAndPageKeyFollowTheRunsRevisionNotItsCalls) {
    ScriptApp s(
        {{"s.py", "out \"first\\n\\n\"\ncalls 4000 exists [\"a.md\"]\nout \"last\\n\\n\"\nsleep 20000\n"}});
    App& a = s.app();
    s.run("s.py");
    ASSERT_TRUE(s.tick_until([&] { return s.of("s.py").text() == "first\n\n"; }));
    EXPECT_TRUE(has_row(page_rows(a), "first"));

    std::size_t quiet_ticks = 0;
    ASSERT_TRUE(s.tick_until([&] {
        const std::uint64_t calls = s.of("s.py").calls();
        const std::uint64_t rev = s.of("s.py").rev();
        const auto key = a.page_key();
        a.dirty = false;
        a.tick(Clock::now());
        if (s.of("s.py").rev() == rev) {
            EXPECT_FALSE(a.dirty) << "calls " << calls;
            EXPECT_EQ(a.page_key(), key);
            if (s.of("s.py").calls() > calls) ++quiet_ticks;
        } else {
            EXPECT_TRUE(a.dirty);
            EXPECT_NE(a.page_key(), key);
        }
        return s.of("s.py").text().ends_with("last\n\n");
    }));
    EXPECT_GT(quiet_ticks, 0u);
    EXPECT_TRUE(has_row(page_rows(a), "last"));
    EXPECT_TRUE(has_row(page_rows(a), "Running…"));
}

// A script started again replaces its run with one whose revisions count from the start: the page
// key still moves, even where the new run's revision is the old one's.
TEST(ScriptRuns, ARunStartedAgainMovesThePageKey) {
    ScriptApp s({{"s.py", "done\n"}});
    App& a = s.app();
    a.core.workspace.tabs[a.core.workspace.current].tab = Tab{Tab::Output, Path("s.py"), {}, {}};
    static ostrel_core::clock::Instant at{};
    ostrel_script::Scripts& host = *ostrel_script::scripts_mut(a.core);
    at += std::chrono::seconds(1);
    host.runs.put(ostrel_script::run::Run(Path("s.py"), [] { return at; }));
    const auto first = a.page_key();
    at += std::chrono::seconds(1);
    host.runs.put(ostrel_script::run::Run(Path("s.py"), [] { return at; }));
    EXPECT_EQ(s.of("s.py").rev(), 0u);
    EXPECT_NE(a.page_key(), first);
}

// The output page shows the run's status, its hint and its output; the script page says whether it goes.
TEST(ScriptRuns, PagesShowTheRunAndWhetherItGoes) {
    ScriptApp s({{"s.py", "out \"hello\\n\"\ndone\n"}, {"t.py", "sleep 20000\n"}});
    App& a = s.app();
    EXPECT_TRUE(has_row(
        [&] {
            ostrel_tui::app::run_command(a, Command::Open{Path("s.py"), false});
            return page_rows(a);
        }(),
        "Script — r runs it"));
    s.run("s.py");
    ASSERT_TRUE(s.reaches<State::Finished>("s.py"));
    a.tick(Clock::now());
    const std::vector<std::string> rows = page_rows(a);
    EXPECT_TRUE(has_row(rows, "Finished in ")) << testing::PrintToString(rows);
    EXPECT_TRUE(has_row(rows, "r runs it again"));
    EXPECT_TRUE(has_row(rows, "hello"));

    s.run("t.py");
    ostrel_tui::app::run_command(a, Command::Open{Path("t.py"), false});
    EXPECT_TRUE(has_row(page_rows(a), "Running… — s stops it"));
    ostrel_tui::app::run_command(a, Command::StopScript{Path("t.py")});
    a.tick(Clock::now());
    EXPECT_TRUE(has_row(page_rows(a), "Script — r runs it"));
}

TEST(ScriptRuns, RespondAllowsAnswersOrSaysNothingAsks) {
    ScriptApp s({{"consent.py", "call trash [\"a.md\"]\nsleep 20000\n"},
                 {"ask.py", "call ask [\"Your name?\"] {\"default\":\"Ann\"}\nsleep 20000\n"},
                 {"pick.py", "call pick [\"Which?\",[\"apple\",\"banana\",\"cherry\"]]\nsleep 20000\n"},
                 {"done.py", "done\n"}});
    App& a = s.app();
    // Respond opens nothing and says so.
    const auto says_nothing_asks = [&] {
        a.msg.reset();
        s.respond();
        return !a.overlay && a.msg && a.msg->text == "No script asks for anything here.";
    };

    // A consent, answered a moment after it was shown, once no key followed: the held call served.
    s.run("consent.py");
    ASSERT_TRUE(s.reaches<State::Consent>("consent.py"));
    ostrel_tui::app::boxes_drawn(a, true);
    s.respond();  // the moment it was shown: nothing
    EXPECT_FALSE(s.of("consent.py").allowed());
    s.seen_then_respond();
    EXPECT_FALSE(s.of("consent.py").allowed());
    s.setup.quiet();
    EXPECT_FALSE(a.overlay);
    EXPECT_TRUE(s.of("consent.py").allowed());
    ASSERT_TRUE(s.tick_until([&] { return s.of("consent.py").text().starts_with("answer: "); }));
    EXPECT_EQ(a.core.vault.note(Path("a.md")), nullptr);

    // A question without options: the prompt holds its default answer and shows the question.
    s.run("ask.py");
    ASSERT_TRUE(s.reaches<State::Asking>("ask.py"));
    s.seen_then_respond();
    ASSERT_TRUE(a.overlay && a.overlay->prompt);
    EXPECT_EQ(a.overlay->prompt->ask.kind, ostrel_tui::pick::AskKind::ScriptAnswer);
    EXPECT_EQ(a.overlay->prompt->field.text, "Ann");
    EXPECT_EQ(a.overlay->prompt->hint(a.core), "Your name?");
    a.overlay.reset();

    // A question with options: their picker, filtered by the query; a row answers with its option.
    s.run("pick.py");
    ASSERT_TRUE(s.reaches<State::Asking>("pick.py"));
    s.seen_then_respond();
    ASSERT_TRUE(a.overlay && a.overlay->picker);
    ostrel_tui::pick::Picker& picker = *a.overlay->picker;
    EXPECT_EQ(picker.kind.kind, ostrel_tui::pick::PickKind::ScriptPick);
    std::vector<std::string> labels;
    for (const auto& item : ostrel_tui::picking::items(a, picker)) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"apple", "banana", "cherry"}));
    picker.field = ostrel_tui::pick::Field("nan");
    const auto filtered = ostrel_tui::picking::items(a, picker);
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].label, "banana");
    ASSERT_TRUE(filtered[0].act.command);
    ostrel_tui::app::run_command(a, *filtered[0].act.command);
    a.overlay.reset();
    ASSERT_TRUE(
        s.tick_until([&] { return s.of("pick.py").text().starts_with("answer: {\"return\":\"banana\"}"); }));
    // Once the question is answered the picker lists nothing.
    EXPECT_TRUE(ostrel_tui::picking::items(a, picker).empty());

    // Nothing waiting: a finished run's output tab, a running one's, and a tab that is no output tab.
    s.run("done.py");
    ASSERT_TRUE(s.reaches<State::Finished>("done.py"));
    for (const std::string_view open : {"done.py", "pick.py", "a.md"}) {
        SCOPED_TRACE(open);
        if (open != "a.md") {
            a.core.workspace.tabs[a.core.workspace.current].tab = Tab{Tab::Output, Path(open), {}, {}};
        } else {
            ostrel_tui::app::run_command(a, Command::Open{Path("a.md"), false});
        }
        EXPECT_TRUE(says_nothing_asks());
    }
    // A waiting run answers only on its own output tab.
    s.run("ask.py");
    ASSERT_TRUE(s.reaches<State::Asking>("ask.py"));
    ostrel_tui::app::run_command(a, Command::Open{Path("a.md"), false});
    EXPECT_TRUE(says_nothing_asks());
}

// The status line names the first unfinished run but the one whose output tab is in front, with the
// number of the others; an output tab's title ends in " …" until its run ends.
TEST(ScriptRuns, StatusLineAndTabBarShowTheUnfinishedRuns) {
    ScriptApp s({{"one.py", "sleep 20000\n"},
                 {"two.py", "call ask [\"Name?\"]\nsleep 20000\n"},
                 {"three.py", "sleep 20000\n"}});
    App& a = s.app();
    s.run("one.py");
    s.run("two.py");
    s.run("three.py");
    ASSERT_TRUE(s.reaches<State::Asking>("two.py"));
    // three.py's output tab is in front.
    EXPECT_NE(s.status_line().find("▶ Script running: one.py +1 "), std::string::npos) << s.status_line();
    EXPECT_EQ(s.status_line().find("three.py"), std::string::npos);

    ostrel_tui::app::run_command(a, Command::StopScript{Path("one.py")});
    a.tick(Clock::now());
    EXPECT_NE(s.status_line().find("▶ Script waits for you: two.py "), std::string::npos) << s.status_line();
    EXPECT_EQ(s.status_line().find("+1"), std::string::npos);

    const auto tab_of = [&](std::string_view script) {
        const ostrel_tui::views::Model m = ostrel_tui::frame::model_of(a);
        for (std::size_t i = 0; i < m.tabs.size(); ++i) {
            if (m.tabs[i].kind == ostrel_tui::views::TabKind::Output && m.tabs[i].path == script)
                return ostrel_tui::draw::tab_text(m, i);
        }
        return std::string("no tab");
    };
    EXPECT_TRUE(tab_of("three.py").ends_with(" … ")) << tab_of("three.py");
    EXPECT_FALSE(tab_of("one.py").ends_with(" … ")) << tab_of("one.py");
    ostrel_tui::app::run_command(a, Command::StopScript{Path("three.py")});
    a.tick(Clock::now());
    EXPECT_FALSE(tab_of("three.py").ends_with(" … ")) << tab_of("three.py");
    EXPECT_NE(s.status_line().find("two.py"), std::string::npos);
}

}  // namespace script_runs_test
