// The note being typed in, end to end: it stays under the keys through a box the user opens over it and
// through a rename or move of its file by a script or the agent (its tab follows the file); a side list's
// search line is typed into as the note is; and an act is judged by its own result, not by another note's
// save failing meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace typed_note_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// The note `name` shown in the current tab through the quick switcher.
void open(e2e::PtyApp& app, const std::string& name) {
    app.type("\x0f");
    ASSERT_TRUE(app.wait_text("Quick switcher")) << app.screen().text();
    app.type(name);
    app.settle();
    app.type("\r");
    ASSERT_TRUE(app.wait_text("‹ ›  " + name)) << app.screen().text();
    app.settle();
}

// The user types into a.md, leaves insert mode and opens a box of their own over the note (also from the
// file tree); another program deletes the file meanwhile. Once the box is closed the note is still under the
// keys: ` hdyr` goes into its text (on a tab that closed it would have moved b.md to the trash: the tree,
// delete, yes, rename), and the text is written under its name again.
TEST(TypedNote, StaysUnderTheKeysThroughABoxTheUserOpens) {
    struct Case {
        const char* name;
        const char* keys;   // from the editor's normal mode
        const char* shows;  // what the box shows
        const char* back;   // after the box closed: back to the note
    };
    const Case cases[] = {
        {"the keys' help (F1)", "\x1bOP", "Esc, q or ? closes", ""},
        {"the command palette (:)", ":", "Select a command", ""},
        // The editor keeps Ctrl-o: from the file tree (Ctrl-w h), and back (Ctrl-w l).
        {"the quick switcher (Ctrl-o)", "\x17h\x0f", "Quick switcher", "\x17l"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("typed-box");
        v.write("a.md", "# A\n");
        v.write("b.md", "# B\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
        app->type("i");
        ASSERT_TRUE(app->wait_text("INSERT")) << app->screen().text();
        app->type("one");
        ASSERT_TRUE(v.file_becomes("a.md", "one# A\n")) << v.read("a.md");
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        app->type(c.keys);
        ASSERT_TRUE(app->wait_text(c.shows)) << app->screen().text();
        fsys::remove(v.vault / "a.md");
        // A note made at the same moment shows that the change was taken up.
        v.write("zz.md", "# Z\n");
        ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
        app->settle(300ms);
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !s.shows(c.shows); }))
            << app->screen().text();
        app->type(c.back);
        app->settle();
        app->type("A hdyr");
        EXPECT_TRUE(app->wait_text("one# A hdyr")) << app->screen().text();
        EXPECT_TRUE(v.file_becomes("a.md", "one# A hdyr\n", 15s)) << v.read("a.md");
        EXPECT_EQ(v.read("b.md"), "# B\n");
        EXPECT_FALSE(app->screen().shows("Rename")) << app->screen().text();
        // The next case is tried whatever came of this one.
        if (HasFailure()) continue;
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text(" READ ")) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// Types `words` a key at a time into the note in front, as a user does.
void type_words(e2e::PtyApp& app, const std::string& words) {
    e2e::type_on(app, words, 60ms);
}

// A script renames or moves the note being typed in while the user types: the tab follows the file to its
// new place, the editor stays, and every key goes on into the text, none run as a command (` hdyr` in the
// reading view of another note would move it to the trash and rename a file).
TEST(TypedNote, AScriptsRenameOrMoveKeepsItUnderTheKeys) {
    struct Case {
        const char* name;
        const char* call;
        const char* now;   // where the note is then
        const char* path;  // the path line then
    };
    const Case cases[] = {
        {"rename", "vault.rename('a.md', 'Beet')", "Beet.md", "‹ ›  Beet"},
        {"move", "vault.move('a.md', 'sub')", "sub/a.md", "sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("typed-script");
        v.write("a.md", "# A\n");
        v.write("b.md", "# B\n");
        v.write("c.md", "# C\n");
        v.write("sub/s.md", "# S\n");
        // The user allows the first change of the run (c.md renamed), and the run changes on without
        // asking; it waits until the user typed into a.md.
        v.write("mover.py", std::string("import time, vault\n"
                                        "vault.rename('c.md', 'Cee')\n"
                                        "while 'start' not in vault.read('a.md'):\n"
                                        "    time.sleep(0.02)\n") +
                                c.call + "\nprint('done')\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        app->settle();
        ASSERT_TRUE(e2e::palette_command(*app, "Run mover", "Scripts: Run “mover”", "y allows it"));
        e2e::keep_still(*app);  // the consent came by itself: y once it was on screen a moment
        app->type("y");
        ASSERT_TRUE(app->wait_text("Cee")) << app->screen().text();
        ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
        app->type("i");
        ASSERT_TRUE(app->wait_text("INSERT")) << app->screen().text();
        const std::string typed = "start one two three hdyr four five six seven eight ";
        type_words(*app, typed);
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows("done"); }, 1s) ||
                    fsys::exists(v.vault / c.now))
            << app->screen().text();
        type_words(*app, "nine hdyr ten");
        app->type("\x1b");
        app->settle();
        app->type("\x13");  // Ctrl-s
        EXPECT_TRUE(v.file_becomes(c.now, typed + "nine hdyr ten# A\n")) << v.read(c.now);
        EXPECT_FALSE(fsys::exists(v.vault / "a.md"));
        EXPECT_EQ(v.read("b.md"), "# B\n");
        EXPECT_FALSE(fsys::exists(v.vault / ".trash"));
        EXPECT_TRUE(app->screen().shows(c.path)) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("NORMAL")) << app->screen().text();
    }
}

// Writes the agent's always-allowed kinds for the vault: every Python run goes ahead without a question.
void allow_python(const e2e::TempVault& v) {
    const fsys::path dir = v.home() / ".local" / "share" / "Quondel";
    fsys::create_directories(dir);
    std::ofstream(dir / "agent-allowed.json") << "{\"" << fsys::canonical(v.vault).string()
                                              << "\": [\"python_notes\", \"python_files\", "
                                                 "\"python_scripts\", \"python_move\", \"python_delete\"]}";
}

// The agent renames the note the user types in (its Python run waits until the user typed): the tab
// follows, and the keys go on into the text.
TEST(TypedNote, TheAgentsRenameKeepsItUnderTheKeys) {
    using model_chat::json;
    e2e::TempVault v("typed-agent");
    v.write("a.md", "# A\n");
    v.write("b.md", "# B\n");
    allow_python(v);
    const char* code =
        "import time, vault\n"
        "while 'start' not in vault.read('a.md'):\n"
        "    time.sleep(0.02)\n"
        "vault.rename('a.md', 'Beet')\n"
        "print('renamed')\n";
    model_chat::ModelServer server(v.dir, json::array({model_chat::call_reply("run_python", {{"code", code}}),
                                                       model_chat::text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    model_chat::set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(120, 30));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(model_chat::ask(*app, "garden", "run_python"));
    if (::testing::Test::IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
    app->type("i");
    ASSERT_TRUE(app->wait_text("INSERT")) << app->screen().text();
    const std::string typed = "start one two three hdyr four five six seven eight ";
    type_words(*app, typed);
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen&) { return fsys::exists(v.vault / "Beet.md"); }))
        << app->screen().text();
    type_words(*app, "nine hdyr ten");
    app->type("\x1b");
    app->settle();
    app->type("\x13");  // Ctrl-s
    EXPECT_TRUE(v.file_becomes("Beet.md", typed + "nine hdyr ten# A\n")) << v.read("Beet.md");
    EXPECT_FALSE(fsys::exists(v.vault / "a.md"));
    EXPECT_EQ(v.read("b.md"), "# B\n");
    EXPECT_FALSE(fsys::exists(v.vault / ".trash"));
    EXPECT_TRUE(app->screen().shows("‹ ›  Beet")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("NORMAL")) << app->screen().text();
}

// A note a script opens while the user types into the left sidebar's search line opens behind: no key
// typed into the search line is dropped.
TEST(TypedNote, TheSearchLineIsTypedIntoAsTheNoteIs) {
    e2e::TempVault v("typed-search");
    v.write("a.md", "# A\n");
    v.write("b.md", "# B\n");
    v.write("opener.py",
            "import time, vault\n"
            "time.sleep(1.0)\n"
            "vault.open('b.md')\n"
            "print('opened')\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
    ASSERT_TRUE(e2e::palette_command(*app, "Run opener", "Scripts: Run “opener”", "▶ opener.py"));
    app->type("S");
    ASSERT_TRUE(app->wait_text("Search")) << app->screen().text();
    app->settle();
    const std::string typed = "1234567890ABCDEFGHIJ";
    e2e::type_on(*app, typed, 100ms);
    ASSERT_TRUE(app->wait_text("opened")) << app->screen().text();
    EXPECT_TRUE(app->wait_text(typed)) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("this came up was dropped")) << app->screen().text();
}

// With the save of another note failing (its folder cannot be written), what the user runs is judged by
// its own result: a file opened from the tree takes the keys (the `e` that follows opens its editor, where
// in the tree it does nothing), and a prompt whose rename was done closes.
TEST(TypedNote, AnActIsJudgedByItsOwnResult) {
    struct Case {
        const char* name;
        // From the file tree, its first row selected; gives when the act was done.
        std::function<bool(e2e::PtyApp&, const e2e::TempVault&)> act;
    };
    const Case cases[] = {
        {"Enter on a file of the tree",
         [](e2e::PtyApp& app, const e2e::TempVault&) {
             app.type("G");
             app.settle();
             app.type("\r");
             if (!app.wait_text("‹ ›  b")) return false;
             app.type("e");
             return app.wait_text("NORMAL");
         }},
        {"a folder renamed",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             app.type("gg");
             app.settle();
             app.type("r");
             if (!app.wait_text("Rename")) return false;
             app.type("\x15");  // Ctrl-u: the name typed anew
             app.type("pots\r");
             return e2e::becomes([&] { return fsys::exists(v.vault / "pots" / "p.md"); });
         }},
        {"a new note named",
         [](e2e::PtyApp& app, const e2e::TempVault& v) {
             app.type("G");
             app.settle();
             app.type("a");
             if (!app.wait_text("Rename")) return false;
             app.type("Plan\r");
             return e2e::becomes([&] { return fsys::exists(v.vault / "Plan.md"); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("typed-judged");
        v.write("a.md", "# A\n");
        v.write("b.md", "# B\n");
        v.write("pans/p.md", "# P\n");
        v.write("ro/x.md", "# X\n");
        e2e::Launch launch = v.launch(110, 30);
        launch.env.emplace_back("QUONDEL_FAULTS", "edit=ro/x.md,readonly=ro");
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
        // The pending edit of ro/x.md could not be saved.
        ASSERT_TRUE(app->wait_text("x.md")) << app->screen().text();
        app->type("\x17h");  // Ctrl-w h: the file tree
        app->settle();
        EXPECT_TRUE(c.act(*app, v)) << app->screen().text();
        app->settle(300ms);
        EXPECT_FALSE(app->screen().shows("Rename")) << app->screen().text();
        EXPECT_EQ(v.read("ro/x.md"), "# X\n");
    }
}

}  // namespace typed_note_test
