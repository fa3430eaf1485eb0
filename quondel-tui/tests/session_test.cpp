// The terminal session end to end: taking the terminal and giving it back as it was, quitting, the signals
// that hang up (saving first) or stop the program, and the fatal ends that must still give the terminal
// back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace session_test {

using namespace std::chrono_literals;

// A home of its own and a vault with one note, a.md.
struct VaultHome : e2e::TempVault {
    VaultHome() : TempVault("session", "vault") { write("a.md", "# A\n\nhello\n"); }
    e2e::Launch launch(std::string faults = "") const {
        e2e::Launch l = TempVault::launch(80, 24);
        if (!faults.empty()) l.env.emplace_back("QUONDEL_FAULTS", faults);
        return l;
    }
    std::string note() const { return read("a.md"); }
};

// The program took the terminal and drew its first frame.
bool running(e2e::PtyApp& app) {
    return app.wait_for([](const e2e::Screen& s) {
        return s.alt_screen() && s.text().find_first_not_of('\n') != std::string::npos;
    });
}

// The terminal is as it was before the program started.
void expect_given_back(const e2e::PtyApp& app) {
    EXPECT_TRUE(e2e::same_tty(app.tty_before(), app.tty_now()));
    EXPECT_FALSE(app.screen().alt_screen());
    EXPECT_TRUE(app.screen().cursor_visible());
    EXPECT_EQ(app.screen().mouse(), 0);
}

TEST(Session, TakesTheTerminalAndQGivesItBack) {
    // Keys come from standard input when it is the terminal, else from the process's own terminal.
    for (const bool stdin_tty : {true, false}) {
        SCOPED_TRACE(stdin_tty);
        VaultHome setup;
        e2e::Launch launch = setup.launch();
        launch.stdin_tty = stdin_tty;
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        EXPECT_EQ(app->tty_now().c_lflag & (ICANON | ECHO), 0u);
        EXPECT_NE(app->screen().mouse(), 0);
        app->type("q");
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
        expect_given_back(*app);
        EXPECT_EQ(app->err_text(), "");
    }
}

TEST(Session, RedrawsAtEveryNewSize) {
    VaultHome setup;
    auto app = e2e::PtyApp::start(setup.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    const std::string tabs = app->screen().row(0);
    // Too small for a frame: only the too-small message; large again: the frame comes back.
    app->resize(20, 4);
    EXPECT_TRUE(app->wait_text("Terminal too small"));
    app->resize(100, 30);
    EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) { return s.row(0) == tabs; }));
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

TEST(Session, EndingSignalsSaveTheEditFirst) {
    for (const int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(sig);
        VaultHome setup;
        auto app = e2e::PtyApp::start(setup.launch("edit"));
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        app->signal(sig);
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
        EXPECT_EQ(setup.note(), "edited\n");
        EXPECT_EQ(app->err_text(), "");
        expect_given_back(*app);
    }
}

// The terminal really closing is a hang-up however the program notices it (the end of its input or
// SIGHUP, whichever comes first): with everything saved it ends with 0; with an edit lost it names it.
TEST(Session, TheTerminalClosingEndsAsAHangUp) {
    struct Case {
        const char* faults;
        e2e::Exit exit;
        std::string err;
        std::string note;
    };
    const Case cases[] = {
        {"edit", {0, 0}, "", "edited\n"},
        {"edit,writes",
         {1, 0},
         "quondel-tui: the program ended with changes that could be saved nowhere, and they are lost: "
         "\u201ca.md\u201d; the settings and the open tabs could not be saved either (No space left on "
         "device)\n",
         "# A\n\nhello\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        VaultHome setup;
        e2e::Launch launch = setup.launch(c.faults);
        launch.own_session = true;
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        app->hang_up();
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, c.exit);
        EXPECT_EQ(app->err_text(), c.err);
        EXPECT_EQ(setup.note(), c.note);
    }
}

TEST(Session, HangUpThatLosesAnEditSaysSoAndFails) {
    VaultHome setup;
    auto app = e2e::PtyApp::start(setup.launch("edit,writes"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->signal(SIGHUP);
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{1, 0}));
    EXPECT_EQ(app->err_text(),
              "quondel-tui: the program ended with changes that could be saved nowhere, and they are lost: "
              "\u201ca.md\u201d; the settings and the open tabs could not be saved either (No space left on "
              "device)\n");
    EXPECT_EQ(setup.note(), "# A\n\nhello\n");
    expect_given_back(*app);
}

// An edit that cannot be saved into a read-only vault folder is kept as a snapshot in the program's home,
// where nobody finds it who does not know to look: the quit asks first, naming the note and the copy, and
// quits on "quit anyway"; a signal, which cannot ask, ends the run at once. Either way the run ends as one
// that kept everything, and standard error names the note and where its copy is.
TEST(Session, AnEditKeptOnlyAsACopyIsNamedAtTheEnd) {
    struct Case {
        const char* name;
        bool asks;
        std::function<void(e2e::PtyApp&)> end;
    };
    const Case cases[] = {
        {"q", true, [](e2e::PtyApp& app) { app.type("q"); }},
        {"SIGTERM", false, [](e2e::PtyApp& app) { app.signal(SIGTERM); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VaultHome setup;
        auto app = e2e::PtyApp::start(setup.launch("edit,readonly,keyclock"));
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        c.end(*app);
        std::optional<e2e::Exit> exit;
        if (c.asks) {
            ASSERT_TRUE(app->wait_text("Not quit: not all could be saved")) << app->screen().text();
            EXPECT_TRUE(app->screen().shows("Quitting now leaves \u201ca.md\u201d unsaved: its changes"))
                << app->screen().text();
            EXPECT_FALSE(app->wait_exit(0ms));
            ASSERT_TRUE(e2e::answer_held(*app, "y", [&] { return (exit = app->wait_exit(0ms)).has_value(); }))
                << app->screen().text();
        } else {
            exit = app->wait_exit();
        }
        ASSERT_TRUE(exit) << app->screen().text();
        EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
        expect_given_back(*app);
        EXPECT_EQ(setup.note(), "# A\n\nhello\n");
        const std::string err = app->err_text();
        const std::string head =
            "quondel-tui: \u201ca.md\u201d was not saved; its changes are kept in the snapshot \u201c";
        ASSERT_TRUE(err.starts_with(head)) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        const std::string tail = "\u201d (palette: File recovery)\n";
        ASSERT_TRUE(err.ends_with(tail)) << err;
        const std::string copy = err.substr(head.size(), err.size() - head.size() - tail.size());
        EXPECT_TRUE(copy.starts_with(setup.home().string())) << copy;
        EXPECT_EQ(e2e::slurp(copy), "edited\n");
    }
}

TEST(Session, QuitThatWouldLoseAnEditAsksFirst) {
    VaultHome setup;
    auto app = e2e::PtyApp::start(setup.launch("edit,writes,keyclock"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type("q");
    ASSERT_TRUE(app->wait_text("Not quit: not all could be saved"));
    // Once the question was on screen a moment, "quit anyway" typed alone acts when no key follows it;
    // the file keeps its old text. The keys' clock is the program's own, moved on by the test, so a
    // slow machine cannot make the y come too soon or the wait after it too short. The first answer goes
    // on to what the quit had not tried yet: the settings cannot be written either, so the question comes
    // again, naming them; the second quits.
    std::optional<e2e::Exit> exit;
    ASSERT_TRUE(e2e::answer_held(*app, "y", [&] {
        return app->screen().shows("settings and the open tabs");
    })) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "y", [&] { return (exit = app->wait_exit(0ms)).has_value(); }))
        << app->screen().text();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(setup.note(), "# A\n\nhello\n");
    EXPECT_EQ(app->err_text(), "");
    expect_given_back(*app);
}

TEST(Session, AHeldQuitKeepsTheEditUntilItIsAnswered) {
    VaultHome setup;
    auto app = e2e::PtyApp::start(setup.launch("edit,writes"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type("q");
    ASSERT_TRUE(app->wait_text("Not quit: not all could be saved"));
    EXPECT_EQ(setup.note(), "# A\n\nhello\n");
    // Trying again while nothing can be written holds the quit once more; the file keeps its old text.
    app->type("q");
    ASSERT_TRUE(app->wait_text("Not quit: not all could be saved"));
    EXPECT_FALSE(app->wait_exit(std::chrono::milliseconds(300)));
    EXPECT_EQ(setup.note(), "# A\n\nhello\n");
    // The edit is still held in memory: a hang-up now names it as lost rather than ending quietly.
    app->signal(SIGHUP);
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{1, 0}));
    EXPECT_EQ(app->err_text(),
              "quondel-tui: the program ended with changes that could be saved nowhere, and they are lost: "
              "\u201ca.md\u201d; the settings and the open tabs could not be saved either (No space left on "
              "device)\n");
    EXPECT_EQ(setup.note(), "# A\n\nhello\n");
    expect_given_back(*app);
}

TEST(Session, EndingSignalBeforeTheLoopEndsTheProcess) {
    VaultHome setup;
    auto app = e2e::PtyApp::start(setup.launch("edit,term"));
    ASSERT_TRUE(app);
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{-1, SIGTERM}));
    EXPECT_EQ(setup.note(), "# A\n\nhello\n");  // nothing of the run is kept
    expect_given_back(*app);
}

TEST(Session, StopSavesFirstAndComesBack) {
    VaultHome setup;
    auto app = e2e::PtyApp::start(setup.launch("edit"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->signal(SIGTSTP);
    ASSERT_TRUE(app->wait_stopped());
    // Stopped: the edit is on disk and the shell has its terminal back.
    EXPECT_EQ(setup.note(), "edited\n");
    app->settle();
    expect_given_back(*app);
    app->resume();
    ASSERT_TRUE(running(*app));
    EXPECT_EQ(app->tty_now().c_lflag & (ICANON | ECHO), 0u);
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    expect_given_back(*app);
}

TEST(Session, NoStopWithoutAShellToContinue) {
    VaultHome setup;
    e2e::Launch launch = setup.launch();
    launch.own_session = true;
    // Wide enough for the whole message: a plain message is cut to make room for the counts.
    launch.cols = 140;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->signal(SIGTSTP);
    EXPECT_TRUE(app->wait_text("Not suspended: no shell is there to continue the program."))
        << app->screen().text();
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

TEST(Session, FatalEndsGiveTheTerminalBack) {
    struct Case {
        std::string fault;
        int signal;
        std::string said;  // on standard error, after the terminal came back
    };
    const Case cases[] = {
        {"abort", SIGABRT, "quondel-tui: a test fault: abort\n"},
        {"throw", SIGABRT, "a test fault: an exception nobody catches"},
        {"segv", SIGSEGV, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        VaultHome setup;
        auto app = e2e::PtyApp::start(setup.launch(c.fault));
        ASSERT_TRUE(app);
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->signal, c.signal) << e2e::describe(*exit) << app->err_text();
        EXPECT_NE(app->err_text().find(c.said), std::string::npos) << app->err_text();
        expect_given_back(*app);
    }
}

}  // namespace session_test
