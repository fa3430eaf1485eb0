// Where the focus goes after something the user ran, end to end: whatever the road (a palette row, a
// prompt's Done, a chain of prompts), when the main pane then shows another tab or another vault the focus
// is there, so the keys that follow go to what was shown and not to the file tree it was run from (where
// `a` would make a new note and the next keys name it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace focus_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

struct Case {
    const char* name;
    // Runs the road from the file tree; the vault it shows then.
    std::function<fsys::path(e2e::PtyApp&, const e2e::TempVault&)> road;
};

// Runs each road from the file tree of a vault with the notes "a.md" (shown) and "b.md", beside another
// vault the program knows of, and then types `abc`: the keys go to what the road showed.
void roads_from_the_tree(std::span<const Case> cases);

TEST(Focus, WhatTheMainPaneShowsAfterARoadTakesTheFocus) {
    const Case cases[] = {
        {"a Scripts: Run row",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             v.write("hello.py", "print('Hello from here')\n");
             app.settle(300ms);
             EXPECT_TRUE(e2e::palette_command(app, "Run hello", "Scripts: Run “hello”", "Hello from here"));
             return v.vault;
         }},
        {"Scripts: Run current script",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             v.write("hello.py", "print('Hello from here')\n");
             app.settle(300ms);
             app.type("\x0f");  // Ctrl-o: the quick switcher
             EXPECT_TRUE(app.wait_text("Quick switcher")) << app.screen().text();
             app.type("hello.py");
             app.settle();
             app.type("\r");
             EXPECT_TRUE(app.wait_text("print(")) << app.screen().text();
             app.type("\x17h");  // back to the file tree
             app.settle();
             EXPECT_TRUE(e2e::palette_command(app, "Run current script", "Scripts: Run current script",
                                              "Hello from here"));
             return v.vault;
         }},
        {"Git: Show changes of current file",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             v.git("init -q -b main");
             v.git("add -A");
             v.git("-c user.name=Ann -c user.email=ann@example.org commit -q -m first");
             v.write("a.md", "# A\n\nhello, changed\n");
             EXPECT_TRUE(app.wait_text("hello, changed")) << app.screen().text();
             EXPECT_TRUE(e2e::palette_command(app, "Show changes of current",
                                              "Git: Show changes of current file", "+ hello, changed"));
             return v.vault;
         }},
        {"a Switch vault row",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             EXPECT_TRUE(e2e::palette_command(app, "Switch vault", "Switch vault", "other"));
             app.type("other");
             app.settle();
             app.type("\r");
             EXPECT_TRUE(app.wait_text("Other")) << app.screen().text();
             return v.dir / "other";
         }},
        {"a Manage vaults row",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             EXPECT_TRUE(e2e::palette_command(app, "Manage vaults", "Manage vaults", "other"));
             app.type("other");  // the row of that name, below its preferences
             app.settle();
             app.type("\r");
             EXPECT_TRUE(app.wait_text("Other")) << app.screen().text();
             return v.dir / "other";
         }},
        {"the Open another vault prompt",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             EXPECT_TRUE(
                 e2e::palette_command(app, "Open another vault", "Open another vault", "Open another"));
             app.type((v.dir / "other").string() + "\r");
             EXPECT_TRUE(app.wait_text("Other")) << app.screen().text();
             return v.dir / "other";
         }},
        {"the Create new vault prompts",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             EXPECT_TRUE(e2e::palette_command(app, "Manage vaults", "Manage vaults", "Create new vault"));
             app.type("Create new");
             app.settle();
             app.type("\r");
             EXPECT_TRUE(app.wait_text("Create new vault")) << app.screen().text();
             app.type("fresh\r");
             EXPECT_TRUE(app.wait_text("Location of")) << app.screen().text();
             e2e::keep_still(app);  // it follows the name's prompt: it takes keys typed once it was shown
             // The folder it goes into: the field holds a default, replaced here.
             app.type(std::string(200, '\x7f'));
             app.type(v.dir.string() + "\r");
             EXPECT_TRUE(app.wait_for([&](const e2e::Screen&) { return fsys::exists(v.dir / "fresh"); }))
                 << app.screen().text();
             app.settle(300ms);
             return v.dir / "fresh";
         }},
    };
    roads_from_the_tree(cases);
}

// An act that asks to show something puts the focus where it shows, also when what the main pane shows
// afterwards looks as it did: the note or vault named is the one shown, every tab was replaced by the
// layout's, the tab's own file went into another, the script's output tab run again was in front already.
TEST(Focus, AnActThatAsksToShowTakesTheFocusAlsoWhenNothingLooksChanged) {
    const Case cases[] = {
        {"Scripts: Run with its output tab in front",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             v.write("hello.py", "print('Hello from here')\n");
             app.settle(300ms);
             EXPECT_TRUE(e2e::palette_command(app, "Run hello", "Scripts: Run “hello”", "Finished in"));
             app.type("\x17h");  // back to the file tree
             app.settle();
             EXPECT_TRUE(e2e::palette_command(app, "Run hello", "Scripts: Run “hello”", "Hello from here"));
             app.settle(300ms);
             return v.vault;
         }},
        {"the quick switcher naming the note shown",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             app.type("\x0f");  // Ctrl-o: the quick switcher
             EXPECT_TRUE(app.wait_text("Quick switcher")) << app.screen().text();
             app.type("a.md");
             app.settle();
             app.type("\r");
             EXPECT_TRUE(app.wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
                 << app.screen().text();
             return v.vault;
         }},
        {"Open another vault naming the vault open",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             EXPECT_TRUE(
                 e2e::palette_command(app, "Open another vault", "Open another vault", "Open another"));
             app.type(v.vault.string() + "\r");
             EXPECT_TRUE(app.wait_for([](const e2e::Screen& s) { return !s.shows("Open another"); }))
                 << app.screen().text();
             EXPECT_TRUE(app.wait_text("hello")) << app.screen().text();
             return v.vault;
         }},
        {"Workspaces: Load layout",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             EXPECT_TRUE(e2e::palette_command(app, "Save layout", "Workspaces: Save layout…", "Save"));
             app.type("mine");
             EXPECT_TRUE(app.wait_text("Save as")) << app.screen().text();
             app.type("\r");
             EXPECT_TRUE(app.wait_for([](const e2e::Screen& s) { return !s.shows("Save as"); }))
                 << app.screen().text();
             EXPECT_TRUE(e2e::palette_command(app, "Load layout", "Workspaces: Load layout…", "mine"));
             app.type("\r");
             EXPECT_TRUE(app.wait_for([](const e2e::Screen& s) { return !s.shows("current"); }))
                 << app.screen().text();
             EXPECT_TRUE(app.wait_text("hello")) << app.screen().text();
             return v.vault;
         }},
        {"Note composer: Merge current file with another file",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             EXPECT_TRUE(e2e::palette_command(app, "Merge current",
                                              "Note composer: Merge current file with another file…", "b"));
             app.type("b.md");
             app.settle();
             app.type("\r");
             EXPECT_TRUE(app.wait_for([&](const e2e::Screen&) { return !fsys::exists(v.vault / "a.md"); }))
                 << app.screen().text();
             EXPECT_TRUE(app.wait_text("bee")) << app.screen().text();
             return v.vault;
         }},
    };
    roads_from_the_tree(cases);
}

void roads_from_the_tree(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("focus", "garden");
        v.write("a.md", "# A\n\nhello\n");
        v.write("b.md", "# B\n\nbee\n");
        // Another vault, which the program knows of.
        fsys::create_directories(v.dir / "other");
        std::ofstream(v.dir / "other" / "o.md") << "# Other\n";
        const fsys::path settings = v.home() / ".local" / "share" / "Quondel";
        fsys::create_directories(settings);
        std::ofstream(settings / "settings.json")
            << "{\"vaults\": [\"" << v.vault.string() << "\", \"" << (v.dir / "other").string() << "\"]}";
        auto app = e2e::PtyApp::start(v.launch(100, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("hello")) << app->screen().text() << app->err_text();
        app->type("\x17h");  // Ctrl-w h: the file tree
        app->settle();
        const fsys::path shown = c.road(*app, v);
        // In the file tree `a` would make a new note and `bc` would go into its name.
        app->type("abc");
        app->wait_for(
            [&](const e2e::Screen& s) { return s.shows("Rename") || fsys::exists(shown / "Untitled.md"); },
            1s);
        EXPECT_FALSE(fsys::exists(shown / "Untitled.md")) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("Rename")) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

}  // namespace focus_test
