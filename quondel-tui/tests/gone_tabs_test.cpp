// Tabs whose file goes away, end to end: a note merged into another leaves no empty tab behind, going
// back or forward to a note that was moved to the trash or deleted by another program says so, and the note
// or script being typed in stays under the keys when another program moves or deletes its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/typed_notes.hpp"

namespace gone_tabs_test {

using namespace std::chrono_literals;

using typed_notes::open;

TEST(GoneTabs, AMergedNotesTabIsNotLeftEmpty) {
    e2e::TempVault v("gone-merge");
    v.write("alpha.md", "# Alpha\n");
    v.write("beta.md", "# Beta\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(open(*app, "beta"));
    app->type("\x14");
    app->settle();
    ASSERT_NO_FATAL_FAILURE(open(*app, "alpha"));
    ASSERT_TRUE(e2e::palette_command(*app, "Merge current",
                                     "Note composer: Merge current file with another file…",
                                     "Merge the current file into…"));
    app->type("beta");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(v.file_becomes("beta.md", "# Beta\n\n# Alpha\n")) << v.read("beta.md");
    // The merged note's tab closed; the note it went into is shown in its own.
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.row(0) == " beta"; }))
        << app->screen().text();
    e2e::quit_cleanly(*app);
}

// The names of the tabs in the tab bar, in order.
std::vector<std::string> tab_names(const e2e::Screen& s) {
    std::vector<std::string> names;
    const std::string bar = s.row(0);
    std::size_t start = 0;
    while (true) {
        const std::size_t sep = bar.find("│", start);
        std::string name = bar.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
        if (sep == std::string::npos) break;
        start = sep + std::string("│").size();
    }
    return names;
}

// A note merged into another changes only its own tab: that tab shows the note it went into (or, where
// that note has a tab already, closes and that tab is shown); the tabs beside it keep their files.
TEST(GoneTabs, AMergeChangesOnlyTheMergedNotesTab) {
    struct Case {
        const char* name;
        std::vector<std::string> tabs;  // opened in this order, each in a tab of its own
        std::size_t current;            // the merged note "Deep"'s tab
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"the last tab, beside another file", {"Second", "Tpl", "Deep"}, 2, {"Second", "Tpl", "Inner"}},
        {"the first tab", {"Deep", "Tpl"}, 0, {"Inner", "Tpl"}},
        {"a tab between two", {"Second", "Deep", "Tpl"}, 1, {"Second", "Inner", "Tpl"}},
        {"the note merged into has a tab", {"Inner", "Tpl", "Deep"}, 2, {"Inner", "Tpl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("gone-merge");
        for (const char* note : {"Second", "Tpl", "Deep", "Inner"}) v.write(std::string(note) + ".md", "x\n");
        v.write("Deep.md", "# Deep\n");
        v.write("Inner.md", "# Inner\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("Inner")) << app->screen().text() << app->err_text();
        for (std::size_t i = 0; i < c.tabs.size(); ++i) {
            if (i > 0) {
                app->type("\x14");
                app->settle();
            }
            ASSERT_NO_FATAL_FAILURE(open(*app, c.tabs[i]));
        }
        for (std::size_t i = c.current + 1; i < c.tabs.size(); ++i) {
            app->type("[");
            app->settle();
        }
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.row(1).contains("‹ ›  Deep"); }))
            << app->screen().text();
        ASSERT_EQ(tab_names(app->screen()), c.tabs) << app->screen().text();
        ASSERT_TRUE(e2e::palette_command(*app, "Merge current",
                                         "Note composer: Merge current file with another file…",
                                         "Merge the current file into…"));
        app->type("Inner");
        app->settle();
        app->type("\r");
        ASSERT_TRUE(v.file_becomes("Inner.md", "# Inner\n\n# Deep\n")) << v.read("Inner.md");
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) { return tab_names(s) == c.after; }))
            << app->screen().text();
        EXPECT_TRUE(app->screen().row(1).contains("‹ ›  Inner")) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

TEST(GoneTabs, BackToANoteDeletedOutsideSaysItIsGone) {
    e2e::TempVault v("gone-back");
    v.write("alpha.md", "# Alpha\n");
    v.write("beta.md", "# Beta\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(open(*app, "alpha"));
    ASSERT_NO_FATAL_FAILURE(open(*app, "beta"));
    std::filesystem::remove(v.vault / "alpha.md");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.row(3).starts_with("   beta"); }))
        << app->screen().text();
    app->settle();
    app->type("H");
    EXPECT_TRUE(app->wait_text("“alpha.md” is no longer in the vault: it was moved to the trash or deleted."))
        << app->screen().text();
    EXPECT_EQ(app->screen().row(0), " beta") << app->screen().text();
    EXPECT_TRUE(app->screen().row(2).contains("beta")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// Another program deletes the note or script being typed in, or renames the script, every edit of it saved.
// Its editor stays: the letters typed on go into the text (none runs as a command: `hdy` would delete b.md,
// `r` run the script), and the save says the file was moved away or deleted, names it, and writes the text
// under its name again when it tries again 5 s later. What the other program left is not touched.
TEST(GoneTabs, TheFileBeingTypedInStaysUnderTheKeysWhenAnotherProgramTakesIt) {
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        bool rename;
    };
    const Case cases[] = {
        {"a note deleted", "a.md", "# A\n\nhello\n", false},
        {"a script deleted", "say.py", "print('hello')\n", false},
        {"a script renamed", "say.py", "print('hello')\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("gone-typed");
        v.write(c.file, c.text);
        v.write("b.md", "# B\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        const std::string file = c.file;
        const std::string stem = file.substr(0, file.find('.'));
        ASSERT_NO_FATAL_FAILURE(open(*app, stem));
        app->type("e");
        app->settle();
        app->type("ggA#one");
        const std::string text = c.text;
        const std::size_t eol = text.find('\n');
        const auto with = [&](std::string_view typed) {
            return text.substr(0, eol) + std::string(typed) + text.substr(eol);
        };
        const std::string saved = with("#one");
        ASSERT_TRUE(v.file_becomes(c.file, saved)) << v.read(c.file);
        const std::filesystem::path at = v.vault / c.file;
        const std::filesystem::path moved_to = v.vault / ("moved-" + file);
        if (c.rename) {
            std::filesystem::rename(at, moved_to);
        } else {
            std::filesystem::remove(at);
        }
        // A note made at the same moment shows that the change was taken up.
        v.write("zz.md", "# Z\n");
        ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
        app->settle();
        app->type(" hdyr");
        ASSERT_TRUE(app->wait_text("#one hdyr")) << app->screen().text();
        const std::string gone =
            "“" + file + "” was moved away or deleted by another program, so it was not written";
        EXPECT_TRUE(app->wait_text(gone)) << app->screen().text();
        EXPECT_EQ(v.read("b.md"), "# B\n");
        EXPECT_FALSE(app->screen().shows("Finished in")) << app->screen().text();
        if (c.rename) {
            EXPECT_EQ(e2e::slurp(moved_to), saved);
        }
        // Tried again, the save writes the text under its name.
        EXPECT_TRUE(v.file_becomes(c.file, with("#one hdyr"), 10s)) << v.read(c.file);
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !s.shows(gone); }))
            << app->screen().text();
        EXPECT_EQ(v.read("b.md"), "# B\n");
        // From the editor's normal mode to the reading view; the q waits for it.
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text(" READ ")) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// Another program renames the note a tab shows, nothing of it unsaved (its file keeps its device and inode,
// and nothing is left under the old name): the tab follows it, as it follows a rename of the program's own,
// and what is typed next goes into the note under its new name; no note is made again under the old one.
TEST(GoneTabs, ANoteRenamedByAnotherProgramIsFollowed) {
    struct Case {
        const char* name;
        bool typing;       // its editor open, else the reading view
        const char* from;  // relative to the vault
        const char* to;
        const char* tab;  // the tab's title after
    };
    const Case cases[] = {
        {"typed in, renamed", true, "a.md", "moved-a.md", "moved-a"},
        {"typed in, renamed in its folder", true, "sub/a.md", "sub/moved-a.md", "moved-a"},
        {"read, moved into a folder", false, "a.md", "sub/a.md", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("renamed-tab");
        v.write(c.from, "# A\n\nhello\n");
        v.write("b.md", "# B\n");
        v.write("sub/x.md", "# X\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
        if (c.typing) {
            app->type("e");
            app->settle();
            app->type("ggA#one");
            ASSERT_TRUE(v.file_becomes(c.from, "# A#one\n\nhello\n")) << v.read(c.from);
        }
        std::filesystem::rename(v.vault / c.from, v.vault / c.to);
        // A note made at the same moment shows that the change was taken up.
        v.write("zz.md", "# Z\n");
        ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
        app->settle();
        EXPECT_EQ(app->screen().row(0), std::string(" ") + c.tab) << app->screen().text();
        if (!c.typing) {
            app->type("e");
            app->settle();
            app->type("ggA#one");
        }
        app->type(" two");
        ASSERT_TRUE(app->wait_text("#one two")) << app->screen().text();
        EXPECT_TRUE(v.file_becomes(c.to, "# A#one two\n\nhello\n")) << v.read(c.to) << app->screen().text();
        app->settle();
        EXPECT_FALSE(std::filesystem::exists(v.vault / c.from));
        EXPECT_FALSE(app->screen().shows("was moved away or deleted")) << app->screen().text();
        EXPECT_EQ(app->screen().row(0), std::string(" ") + c.tab) << app->screen().text();
        ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// Once the user leaves the editor of a note whose file another program deleted, with nothing of it
// unsaved, its tab closes as any gone file's does.
TEST(GoneTabs, TheTabOfANoteDeletedWhileTypedInClosesOnceLeft) {
    e2e::TempVault v("gone-left");
    v.write("a.md", "# A\n\nhello\n");
    v.write("b.md", "# B\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
    app->type("e");
    app->settle();
    std::filesystem::remove(v.vault / "a.md");
    v.write("zz.md", "# Z\n");
    ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
    app->settle();
    EXPECT_EQ(app->screen().row(0), " a") << app->screen().text();
    // Out of the editor (it was in normal mode) to the reading view.
    app->type("\x1b");
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.row(0) == " New tab"; }))
        << app->screen().text();
    EXPECT_FALSE(std::filesystem::exists(v.vault / "a.md"));
    app->settle();
    e2e::quit_cleanly(*app);
}

}  // namespace gone_tabs_test
