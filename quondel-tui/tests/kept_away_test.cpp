// A save withheld by a vault folder that takes no file (read-only, or a full disk) keeps the text in the
// snapshot store, outside the vault, where nobody finds it who does not know to look: a quit the user types
// asks first, saying where the text is, and quits only on its answer; a signal, which cannot ask, ends the
// run at once. Whichever way the run ends, the next opening of the vault says where the text is.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace kept_away_test {

using namespace std::chrono_literals;

TEST(KeptAway, TheNextOpeningSaysWhereAWithheldSaveIsKeptWhicheverWayTheRunEnded) {
    struct Road {
        const char* name;
        bool asks;
        std::function<void(e2e::PtyApp&)> end;
    };
    const Road roads[] = {
        {"q", true, [](e2e::PtyApp& app) { app.type("q"); }},
        {"the palette's Quit", true,
         [](e2e::PtyApp& app) {
             app.type(":");
             if (!app.wait_text("Command palette")) return;
             app.type("Quit");
             app.wait_text("Quit (saves first)");
             app.settle();
             app.type("\r");
         }},
        {"Ctrl-c", true, [](e2e::PtyApp& app) { app.type("\x03"); }},
        {"SIGHUP", false, [](e2e::PtyApp& app) { app.signal(SIGHUP); }},
        {"SIGTERM", false, [](e2e::PtyApp& app) { app.signal(SIGTERM); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        e2e::TempVault v("kept-away");
        v.write("a.md", "# A\n\nhello\n");
        e2e::Launch launch = v.launch(300, 30);
        launch.env.emplace_back("QUONDEL_FAULTS", "edit,readonly,keyclock");
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        app->settle();
        road.end(*app);
        if (road.asks) {
            // The question names the note as unsaved and where its text is; the run goes on until it is
            // answered.
            ASSERT_TRUE(app->wait_text("Not quit: not all could be saved")) << app->screen().text();
            EXPECT_TRUE(app->screen().shows("Quitting now leaves “a.md” unsaved: its changes are kept only"))
                << app->screen().text();
            EXPECT_FALSE(app->wait_exit(0ms));
            ASSERT_TRUE(e2e::answer_held(*app, "y", [&] { return app->wait_exit(0ms).has_value(); }))
                << app->screen().text();
        }
        ASSERT_TRUE(app->wait_exit()) << app->screen().text();
        app.reset();
        EXPECT_EQ(v.read("a.md"), "# A\n\nhello\n");

        app = e2e::PtyApp::start(v.launch(300, 30));
        ASSERT_TRUE(app);
        const std::string head = "The changes to “a.md” that could not be saved are kept in “";
        ASSERT_TRUE(app->wait_text(head)) << app->screen().text() << app->err_text();
        const std::string shown = app->screen().text();
        const std::size_t from = shown.find(head) + head.size();
        const std::size_t to = shown.find("”.", from);
        ASSERT_NE(to, std::string::npos) << shown;
        std::string copy = shown.substr(from, to - from);
        if (copy.starts_with("~/")) copy = v.home().string() + copy.substr(1);
        EXPECT_EQ(e2e::slurp(copy), "edited\n") << copy;
        e2e::quit_cleanly(*app);
    }
}

}  // namespace kept_away_test
