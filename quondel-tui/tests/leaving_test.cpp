// Leaving a vault, end to end, while the save of the note typed in is withheld (another program put a FIFO
// or a folder at its name): quitting and switching to another vault keep the text as the note's unsaved
// draft beside it, in the vault, say nothing more of the vault left, and the next opening of that vault
// names the note.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace leaving_test {

namespace fsys = std::filesystem;

constexpr std::string_view kNamed =
    "The changes that could not be saved when the vault was left are kept as a draft beside “a.md”.";

// The note named `name` shown in the current tab through the quick switcher, its editor open at the end
// of its first line.
void edit(e2e::PtyApp& app, const std::string& name) {
    app.type("\x0f");
    ASSERT_TRUE(app.wait_text("Quick switcher")) << app.screen().text();
    app.type(name);
    app.settle();
    app.type("\r");
    ASSERT_TRUE(app.wait_for([&](const e2e::Screen& s) { return s.row(1).find(name) != std::string::npos; }))
        << app.screen().text();
    app.settle();
    app.type("e");
    app.settle();
    app.type("ggA");
}

TEST(Leaving, AWithheldSaveIsKeptAsADraftThatTheNextOpeningNames) {
    struct Case {
        const char* name;
        bool fifo;     // else a folder takes the note's name
        bool switch_;  // else the program quits
    };
    const Case cases[] = {
        {"a FIFO, quit", true, false},
        {"a folder, quit", false, false},
        {"a FIFO, Switch vault", true, true},
        {"a folder, Switch vault", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("leaving");
        v.write("a.md", "# A\n\nhello\n");
        v.write("b.md", "# B\n");
        const fsys::path other = v.dir / "other";
        fsys::create_directories(other);
        std::ofstream(other / "Other.md") << "# Other\n";
        const fsys::path settings = v.home() / ".local" / "share" / "Quondel" / "settings.json";
        fsys::create_directories(settings.parent_path());
        std::ofstream(settings) << "{\"vaults\": [\"" << v.vault.string() << "\", \"" << other.string()
                                << "\"]}";

        auto app = e2e::PtyApp::start(v.launch(160, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(edit(*app, "a"));
        app->type("#one");
        ASSERT_TRUE(v.file_becomes("a.md", "# A#one\n\nhello\n")) << v.read("a.md");
        fsys::remove(v.vault / "a.md");
        if (c.fifo) {
            ASSERT_EQ(::mkfifo((v.vault / "a.md").c_str(), 0644), 0);
        } else {
            fsys::create_directory(v.vault / "a.md");
        }
        // A note made at the same moment shows that the change was taken up.
        v.write("zz.md", "# Z\n");
        ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
        app->settle();
        app->type(" two");
        ASSERT_TRUE(app->wait_text("could not be saved")) << app->screen().text();
        ASSERT_TRUE(app->wait_text("#one two")) << app->screen().text();
        ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();

        if (c.switch_) {
            ASSERT_TRUE(e2e::palette_command(*app, "Switch vault", "Switch vault", "other"));
            app->type("other");
            app->settle();
            app->type("\r");
            ASSERT_TRUE(app->wait_text("Other")) << app->screen().text();
            app->settle();
            EXPECT_FALSE(app->screen().shows("could not be saved")) << app->screen().text();
            EXPECT_FALSE(app->screen().shows("tried again")) << app->screen().text();
        }
        e2e::quit_cleanly(*app);
        app.reset();
        EXPECT_EQ(v.read("a (unsaved draft).md"), "# A#one two\n\nhello\n");
        EXPECT_EQ(c.fifo, fsys::is_fifo(v.vault / "a.md"));

        // The next opening of the vault names the note, once (the second opening is looked at in the first
        // case).
        for (const bool first : {true, false}) {
            if (!first && &c != &cases[0]) break;
            app = e2e::PtyApp::start(v.launch(160, 30));
            ASSERT_TRUE(app);
            ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
            app->settle();
            EXPECT_EQ(first, app->screen().shows(kNamed)) << app->screen().text();
            e2e::quit_cleanly(*app);
            app.reset();
        }
        EXPECT_EQ(v.read("a (unsaved draft).md"), "# A#one two\n\nhello\n");
    }
}

}  // namespace leaving_test
