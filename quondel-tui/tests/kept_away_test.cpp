// A save withheld by a vault folder that takes no file (read-only, or a full disk), or by a folder another
// program took away, keeps the text in the snapshot store, outside the vault, where nobody finds it who does
// not know to look: a quit the user types asks first, saying where the text is, and quits only on its answer;
// a signal, which cannot ask, ends the run at once. Whichever way the run ends, the next opening of the vault
// says where the text is.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace kept_away_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// How many times the words stand in the text.
std::size_t times_in(std::string_view text, std::string_view words) {
    std::size_t n = 0;
    for (std::size_t at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) ++n;
    return n;
}

// A way the run ends: whether it asks first, and the keys or signal that end it.
struct Road {
    const char* name;
    bool asks;
    std::function<void(e2e::PtyApp&)> end;
};

TEST(KeptAway, TheNextOpeningSaysWhereAWithheldSaveIsKeptWhicheverWayTheRunEnded) {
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

// Another program takes the folder of the note typed in and puts a file at its name: no draft can lie
// beside the note, so its text goes to the snapshot store, and the next opening names it there. The text is
// kept, not lost: the quit asks only that the note is left unsaved and where its text is, and a signal
// ends the run as one that kept everything, naming the copy.
TEST(KeptAway, ANoteWhoseFolderBecameAFileIsKeptNotLostAtTheEnd) {
    const Road roads[] = {
        {"q", true, [](e2e::PtyApp& app) { app.type("q"); }},
        {"SIGTERM", false, [](e2e::PtyApp& app) { app.signal(SIGTERM); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        e2e::TempVault v("kept-away-folder");
        v.write("F/n.md", "# N\n\nhello\n");
        v.write("b.md", "# B\n");
        e2e::Launch launch = v.launch(300, 30);
        launch.env.emplace_back("QUONDEL_FAULTS", "keyclock");
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        app->type("\x0f");
        ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
        app->type("n");
        app->settle();
        app->type("\r");
        ASSERT_TRUE(app->wait_text("hello")) << app->screen().text();
        app->type("e");
        app->settle();
        app->type("GoMY LINE");
        ASSERT_TRUE(e2e::becomes([&] { return v.read("F/n.md").find("MY LINE") != std::string::npos; }))
            << v.read("F/n.md");
        fsys::rename(v.vault / "F", v.dir / "moved");
        std::ofstream(v.vault / "F", std::ios::binary) << "not a folder\n";
        // A note made at the same moment shows that the change was taken up.
        v.write("zz.md", "# Z\n");
        ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
        app->type(" two");
        ASSERT_TRUE(app->wait_text("could not be saved")) << app->screen().text();
        ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
        road.end(*app);
        std::optional<e2e::Exit> exit;
        if (road.asks) {
            ASSERT_TRUE(app->wait_text("Not quit: not all could be saved")) << app->screen().text();
            EXPECT_TRUE(
                app->screen().shows("Quitting now leaves “F/n.md” unsaved: its changes are kept only"))
                << app->screen().text();
            EXPECT_FALSE(app->screen().shows("Quitting now loses")) << app->screen().text();
            EXPECT_FALSE(app->screen().shows("could not be saved anywhere")) << app->screen().text();
            // The shutdown tries twice and both tries say the same: the question tells it once.
            const std::string shown = app->screen().text();
            const std::size_t top = shown.find("Not quit: not all could be saved");
            const std::size_t bottom = shown.find("y Quit anyway", top);
            ASSERT_NE(bottom, std::string::npos) << shown;
            EXPECT_EQ(
                times_in(std::string_view(shown).substr(top, bottom - top), "“F/n.md” could not be saved."),
                1u)
                << shown;
            ASSERT_TRUE(e2e::answer_held(*app, "y", [&] { return (exit = app->wait_exit(0ms)).has_value(); }))
                << app->screen().text();
        } else {
            exit = app->wait_exit();
        }
        ASSERT_TRUE(exit) << app->screen().text();
        EXPECT_EQ(*exit, (e2e::Exit{0, 0})) << app->err_text();
        const std::string err = app->err_text();
        const std::string head =
            "quondel-tui: “F/n.md” was not saved; its changes are kept in the snapshot “";
        const std::string tail = "” (palette: File recovery)\n";
        ASSERT_TRUE(err.starts_with(head) && err.ends_with(tail)) << err;
        EXPECT_EQ(times_in(err, "\n"), 1u) << err;
        EXPECT_NE(
            e2e::slurp(err.substr(head.size(), err.size() - head.size() - tail.size())).find("MY LINE two"),
            std::string::npos);
        app.reset();

        app = e2e::PtyApp::start(v.launch(300, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("The changes to “F/n.md” that could not be saved are kept in “"))
            << app->screen().text() << app->err_text();
        e2e::quit_cleanly(*app);
    }
}

}  // namespace kept_away_test
