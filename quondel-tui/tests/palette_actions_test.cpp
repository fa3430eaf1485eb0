// Rows of the command palette end to end that no key is bound to, or whose action the palette used to drop:
// "Load the whole file" on a text file cut at the text limit and on a workbook over the file limit shows
// all of it; "Open online documentation" shows the address; "Toggle reading view" opens the editor and
// "Search current file" the find line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "sheets/book_package.hpp"

namespace palette_actions_test {

using namespace std::chrono_literals;

namespace fsys = std::filesystem;

// A vault with a note, a text file of 5 MB (cut at the 4 MB text limit) and a workbook of about 2 MB,
// beyond the file limit of 1 MB that the settings give.
struct BigVault : e2e::TempVault {
    BigVault() : TempVault("palette", "garden") {
        write("alpha.md", "# Alpha\n\nSome text to find.\n");
        std::string text;
        while (text.size() < 5 * 1048576)
            text += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n";
        write("big.txt", text);
        // Random strings, so that the package stays larger than the limit once compressed.
        std::mt19937 random(7);
        std::vector<std::string> strings;
        std::string data;
        for (int n = 1; n <= 40000; ++n) {
            std::string s;
            for (int i = 0; i < 48; ++i) s += "0123456789abcdef"[random() % 16];
            strings.push_back(std::move(s));
            data += book::row(n, book::c("A" + std::to_string(n), std::to_string(n - 1), "s"));
        }
        const std::vector<std::uint8_t> book = book::xlsx({{"Q1", data}}, strings);
        std::ofstream(vault / "big.xlsx", std::ios::binary)
            .write(reinterpret_cast<const char*>(book.data()), static_cast<std::streamsize>(book.size()));
        const fsys::path settings = home() / ".local" / "share" / "Quondel";
        fsys::create_directories(settings);
        std::ofstream(settings / "settings.json") << R"({"limits": {"view_file_mb": 1}})";
    }
};

std::unique_ptr<e2e::PtyApp> started(const BigVault& v) {
    auto app = e2e::PtyApp::start(v.launch(110, 32));
    if (!app) return app;
    EXPECT_TRUE(app->wait_text("Alpha")) << app->screen().text() << app->err_text();
    app->settle();
    return app;
}

// Opens a file through the quick switcher.
bool open_file(e2e::PtyApp& app, const std::string& name) {
    app.type("\x0f");  // Ctrl-o
    if (!app.wait_text("Quick switcher")) return false;
    app.type(name);
    if (!app.wait_text("› " + name)) return false;
    app.settle();
    app.type("\r");
    return true;
}

TEST(PaletteActions, LoadTheWholeFileShowsAllOfACutFile) {
    BigVault v;
    ASSERT_GT(fsys::file_size(v.vault / "big.xlsx"), 1048576u);
    auto app = started(v);
    ASSERT_TRUE(app);
    struct Case {
        std::string file;
        std::string cut;    // shown before
        std::string whole;  // shown after the palette's "Load the whole file"
    };
    const Case cases[] = {
        {"big.txt", "Only the first 4 MB of this file are shown.", "TEXT · 81920 lines · UTF-8"},
        {"big.xlsx", "This file is too large to be shown here (1 MB at most).", "XLSX · 1 sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(open_file(*app, c.file)) << app->screen().text();
        ASSERT_TRUE(app->wait_text(c.cut)) << app->screen().text();
        ASSERT_TRUE(e2e::palette_command(*app, "Load the whole", "Load the whole file", c.whole));
        EXPECT_FALSE(app->screen().shows(c.cut)) << app->screen().text();
    }
    e2e::quit_cleanly(*app);
}

TEST(PaletteActions, RowsWithoutAKeyOfTheirOwnAct) {
    BigVault v;
    auto app = started(v);
    ASSERT_TRUE(app);
    EXPECT_TRUE(e2e::palette_command(*app, "online doc", "Open online documentation",
                                     "Web link: https://quondel.app/docs/terminal"));
    EXPECT_TRUE(e2e::palette_command(*app, "Search current", "Search current file", "Find:"));
    app->type("\x1b");
    app->settle();
    EXPECT_TRUE(e2e::palette_command(*app, "Toggle reading", "Toggle reading view", "NORMAL"));
    app->type("\x1b");
    app->settle();
    e2e::quit_cleanly(*app);
}

// A text file of 120,001 lines (7.3 MB, over the 4 MB text limit): cut, its info row counts the 67,651
// lines read (the last one in part) and says so, for the rest is not counted; after "Load the whole file"
// the page holds every line, and G shows the last one.
TEST(PaletteActions, AfterLoadTheWholeFileGShowsTheLastLine) {
    e2e::TempVault v("whole", "garden");
    v.write("alpha.md", "# Alpha\n");
    std::string text;
    text.reserve(7600000);
    for (int n = 1; n <= 120001; ++n) {
        char line[80];
        std::snprintf(line, sizeof line, "line %06d of the long file, with words to fill it out a bit\n", n);
        text += line;
    }
    ASSERT_GT(text.size(), 7000000u);
    v.write("long.txt", text);
    auto app = e2e::PtyApp::start(v.launch(110, 32));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Alpha")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_TRUE(open_file(*app, "long.txt")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("Only the first 4 MB of this file are shown.")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("TEXT · 67651 lines read · UTF-8")) << app->screen().text();
    ASSERT_TRUE(e2e::palette_command(*app, "Load the whole", "Load the whole file", "TEXT · 120001 lines"));
    app->type("G");
    EXPECT_TRUE(app->wait_text("line 120001 of the long file", 60s)) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("more lines are not shown here")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// "Search current file" taken in the editor (":" is the palette there) starts the editor's own search:
// the query typed next is no vim keys, and the note stays as it was; no hidden find line takes a key
// after the editor is left.
TEST(PaletteActions, SearchCurrentFileFromTheEditorLeavesTheNoteAlone) {
    e2e::TempVault v("find-editor", "garden");
    const std::string note = "---\ntags: x\n---\n# Alpha\n\nA task to find.\n";
    v.write("alpha.md", note);
    auto app = e2e::PtyApp::start(v.launch(110, 32));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Alpha")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("e");
    ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
    ASSERT_TRUE(e2e::palette_command(*app, "Search current", "Search current file", "A task to find."));
    EXPECT_TRUE(app->wait_text("SEARCH")) << app->screen().text();
    app->type("task");
    app->settle(300ms);
    app->type("\r");
    app->settle(300ms);
    app->type("\x1b");
    app->settle(300ms);
    app->type("\x1b");
    app->settle(300ms);
    app->type("j");
    app->settle(300ms);
    EXPECT_FALSE(app->screen().shows("Find:")) << app->screen().text();
    app->type("\x13");  // Ctrl-s: anything typed would be saved now
    app->settle(600ms);
    EXPECT_EQ(v.read("alpha.md"), note);
    e2e::quit_cleanly(*app);
}

// A row does what its title says whatever tab is in front: with the agent's tab in front, "Scripts: Stop
// running script" stops the script running (not the agent) and "Scripts: Run current script" runs no
// agent's retry: the tab in front is no script, and the message says so.
TEST(PaletteActions, ScriptRowsActOnScriptsWithTheAgentsTabInFront) {
    e2e::TempVault v("palette", "garden");
    v.write("alpha.md", "# Alpha\n");
    v.write("spin.py", "while True:\n    pass\n");
    auto app = e2e::PtyApp::start(v.launch(110, 32));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Alpha")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Run spin", "Scripts: Run “spin”", "Running…"));
    ASSERT_TRUE(e2e::palette_command(*app, "Agent: Open session in tab", "Agent: Open session in tab",
                                     "▶ Script running: spin.py"));
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Scripts: Run current script", "Scripts: Run current script",
                                     "Open a script first"));
    // The status line says it, not the agent's "not set up".
    const auto status = [](const e2e::Screen& s) { return s.row(static_cast<std::uint16_t>(s.rows() - 1)); };
    EXPECT_EQ(status(app->screen()).find("not set up"), std::string::npos) << app->screen().text();
    app->settle();
    app->type(":Scripts: Stop running script");
    ASSERT_TRUE(app->wait_text("› Scripts: Stop running script")) << app->screen().text();
    app->settle();
    app->type("\r");
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) {
        return !s.shows("Command palette") && !s.shows("Script running: spin.py");
    })) << app->screen().text();
    app->type("[");
    EXPECT_TRUE(app->wait_text("Stopped after ")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace palette_actions_test
