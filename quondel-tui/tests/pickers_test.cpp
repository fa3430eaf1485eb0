// Pickers and prompts end to end: a setting toggled from the palette's settings picker is written to
// settings.json and the picker stays on its row; the quick switcher offers to create a note that does not
// exist and creates it, and gives it the focus also when a side list had it; without a vault it says that
// none is open; a note made from the palette is named in the rename prompt at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace pickers_test {

namespace fsys = std::filesystem;

std::unique_ptr<e2e::PtyApp> started(const e2e::TempVault& v) {
    auto app = e2e::PtyApp::start(v.launch());
    if (app && !app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
    if (app) app->settle();
    return app;
}

// The row showing `text`, when its first cell of that text is reversed (the selected picker row).
bool selected(const e2e::Screen& s, std::string_view text) {
    for (std::uint16_t y = 0; y < s.rows(); ++y) {
        const std::string row = s.row(y);
        const std::size_t at = row.find(text);
        if (at == std::string::npos) continue;
        // The row's cells up to the text are one column each (plain ASCII and the box's border).
        std::uint16_t x = 0;
        for (std::size_t bytes = 0; bytes < at && x < s.cols(); ++x) bytes += s.cell(x, y).text.size();
        if (s.cell(x, y).reverse) return true;
    }
    return false;
}

// Opens a picker by `key` (its title `title` shown), types `typed`, waits for the row `row` to be
// selected and takes it with Enter.
void take(e2e::PtyApp& app, std::string_view key, std::string_view title, std::string_view typed,
          std::string_view row) {
    app.type(key);
    ASSERT_TRUE(app.wait_text(title)) << app.screen().text();
    app.type(typed);
    ASSERT_TRUE(app.wait_for([row](const e2e::Screen& s) { return selected(s, row); }))
        << app.screen().text();
    app.type("\r");
}

// The settings file of the program's home.
fsys::path settings_file(const e2e::TempVault& v) {
    return v.home() / ".local" / "share" / "Quondel" / "settings.json";
}

TEST(Pickers, ASettingToggledFromThePaletteIsKeptAndThePickerStaysOnItsRow) {
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(take(*app, ":", "Command palette", "Open settings", "Open settings"));
    ASSERT_TRUE(app->wait_text("Find a setting…")) << app->screen().text();
    // Down to "Smart quotes" (the fourth row), then take it: it turns on.
    ASSERT_TRUE(app->wait_text("Smart quotes")) << app->screen().text();
    app->type("\x1b[B\x1b[B\x1b[B");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return selected(s, "Smart quotes"); }))
        << app->screen().text();
    const auto row_says = [](std::string_view label, std::string_view value) {
        return [label, value](const e2e::Screen& s) {
            for (std::uint16_t y = 0; y < s.rows(); ++y) {
                const std::string row = s.row(y);
                const std::size_t at = row.find(label);
                if (at != std::string::npos && row.find(value, at + label.size()) != std::string::npos)
                    return true;
            }
            return false;
        };
    };
    ASSERT_TRUE(app->wait_for(row_says("Smart quotes", " off"))) << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_for(row_says("Smart quotes", " on"))) << app->screen().text();
    EXPECT_TRUE(app->wait_text("Find a setting…")) << app->screen().text();
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return selected(s, "Smart quotes"); }))
        << app->screen().text();
    EXPECT_TRUE(e2e::becomes([&] {
        return e2e::slurp(settings_file(v)).find("\"smart_quotes\": true") != std::string::npos;
    })) << e2e::slurp(settings_file(v));
    // Taken again from the same row it turns off again.
    app->type("\r");
    ASSERT_TRUE(app->wait_for(row_says("Smart quotes", " off"))) << app->screen().text();
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return selected(s, "Smart quotes"); }))
        << app->screen().text();
    EXPECT_TRUE(e2e::becomes([&] {
        return e2e::slurp(settings_file(v)).find("\"smart_quotes\": false") != std::string::npos;
    })) << e2e::slurp(settings_file(v));
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Find a setting…"); }))
        << app->screen().text();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

// The create row makes the note it names, also when the name holds "#": "C# notes" makes no note "C",
// and "alpha#Nothing" (a heading the note alpha lacks) makes that note instead of doing nothing.
TEST(Pickers, TheSwitchersCreateRowMakesTheNoteItNames) {
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    for (const char* name : {"C# notes", "alpha#Nothing"}) {
        SCOPED_TRACE(name);
        const std::string row = std::string("Create “") + name + "”";
        ASSERT_NO_FATAL_FAILURE(take(*app, "\x0f", "Quick switcher", name, row));
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
            << app->screen().text();
        EXPECT_TRUE(e2e::becomes([&] { return fsys::exists(v.vault / (std::string(name) + ".md")); }))
            << app->screen().text();
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) {
            return s.row(0).find(name) != std::string::npos;
        })) << app->screen().text();
    }
    EXPECT_FALSE(fsys::exists(v.vault / "C.md"));
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n");
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

TEST(Pickers, TheSwitcherCreatesANoteThatDoesNotExist) {
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    // Ctrl-o
    ASSERT_NO_FATAL_FAILURE(take(*app, "\x0f", "Quick switcher", "Fresh idea", "Create “Fresh idea”"));
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
        << app->screen().text();
    EXPECT_TRUE(e2e::becomes([&] { return fsys::exists(v.vault / "Fresh idea.md"); }))
        << app->screen().text();
    // The new note is the current tab.
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) {
        return s.row(0).find("Fresh idea") != std::string::npos;
    })) << app->screen().text();
    // A name the vault has gets no create row: Enter opens the note.
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("alpha");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return selected(s, "alpha"); }))
        << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Create “alpha”")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
        << app->screen().text();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

// The note the switcher makes has the focus, as an opened one has, also when a side list had it: `i abc`
// edits the new note (and makes no second note, nor renames anything, nor searches).
TEST(Pickers, TheSwitchersNewNoteTakesTheKeysFromASideList) {
    struct Case {
        const char* name;
        const char* to_side;  // the keys that give a side list the focus
        const char* side;     // what shows once it has it
    };
    const Case cases[] = {
        {"the file tree", "\x17h", "alpha"},  // Ctrl-w h
        {"the search results", "Salpha\r", "alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("pickers");
        v.write("alpha.md", "# Alpha\n");
        auto app = started(v);
        ASSERT_TRUE(app);
        app->type(c.to_side);
        ASSERT_TRUE(app->wait_text(c.side)) << app->screen().text();
        app->settle();
        ASSERT_NO_FATAL_FAILURE(take(*app, "\x0f", "Quick switcher", "Fresh Four", "Create “Fresh Four”"));
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
            return !s.shows("Quick switcher") && s.row(0).find("Fresh Four") != std::string::npos;
        })) << app->screen().text();
        app->type("i");
        app->settle();
        app->type("abc");
        app->settle();
        app->type("\x1b");
        EXPECT_TRUE(v.file_becomes("Fresh Four.md", "abc")) << app->screen().text();
        EXPECT_FALSE(fsys::exists(v.vault / "Untitled.md"));
        EXPECT_TRUE(fsys::exists(v.vault / "alpha.md"));
        EXPECT_FALSE(app->screen().shows("Rename")) << app->screen().text();
        app->settle(std::chrono::milliseconds(150));
        app->type("\x1b");  // from normal mode back to the page, where q quits
        app->settle(std::chrono::milliseconds(150));
        e2e::quit_cleanly(*app);
    }
}

TEST(Pickers, ANoteMadeFromThePaletteIsNamedAtOnce) {
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(take(*app, ":", "Command palette", "Create new note", "Create new note"));
    // The rename prompt holds the new note's name, selected: typing replaces it.
    ASSERT_TRUE(app->wait_text("Untitled")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("Enter done")) << app->screen().text();
    app->type("Plans");
    ASSERT_TRUE(app->wait_text("› Plans")) << app->screen().text();
    app->type("\r");
    EXPECT_TRUE(e2e::becomes([&] { return fsys::exists(v.vault / "Plans.md"); })) << app->screen().text();
    EXPECT_TRUE(e2e::becomes([&] { return !fsys::exists(v.vault / "Untitled.md"); })) << app->screen().text();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

TEST(Pickers, WithoutAVaultTheSwitcherSaysSo) {
    e2e::TempVault v("pickers");
    e2e::Launch launch = v.launch();
    launch.args = {};  // a home that knows no vault: none opens
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("No vault is open.")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");  // Ctrl-o
    const auto said = [](const e2e::Screen& s) {
        return s.row(static_cast<std::uint16_t>(s.rows() - 1)).find("No vault is open.") != std::string::npos;
    };
    ASSERT_TRUE(app->wait_for(said)) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Quick switcher")) << app->screen().text();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

// A note opened from the quick switcher into the same tab starts at its top, whatever the note shown
// before was scrolled to; going back to the long note starts it at its top too.
TEST(Pickers, ANoteOpenedInTheSameTabStartsAtItsTop) {
    e2e::TempVault v("pickers");
    std::string long_note = "# Long\n\n";
    for (int i = 0; i < 120; ++i) long_note += "line " + std::to_string(i) + "\n\n";
    v.write("alpha.md", long_note);
    std::string other = "# Other\n\n";
    for (int i = 0; i < 60; ++i) other += "other line " + std::to_string(i) + "\n\n";
    v.write("other.md", other);
    auto app = started(v);
    ASSERT_TRUE(app);
    app->type("G");
    ASSERT_TRUE(app->wait_text("line 119")) << app->screen().text();
    take(*app, "\x0f", "Quick switcher", "other", "other");
    ASSERT_TRUE(app->wait_text("other line 0")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Other")) << app->screen().text();
    take(*app, "\x0f", "Quick switcher", "alpha", "alpha");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
        return s.shows("line 0") && !s.shows("other line");
    })) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("line 119")) << app->screen().text();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

// The vault pickers list the known vaults in their order; Enter takes the row whose name is exactly what
// was typed, never a fuzzy hit listed before it ("gv3" before "v3", "gv12" before "v2").
TEST(Pickers, EnterTakesTheVaultRowNamedExactlyAsTyped) {
    struct Case {
        const char* name;
        const char* picker;  // the palette row
        const char* typed;
        const char* shown;  // what the screen then shows
    };
    const Case cases[] = {
        {"Switch vault", "Switch vault", "v3", "in-v3"},
        {"Manage vaults, a vault's row", "Manage vaults", "v3", "in-v3"},
        {"Manage vaults, a vault's removal", "Manage vaults", "Remove from list: v2",
         "Remove from list: gv12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("pickers");
        v.write("alpha.md", "# Alpha\n");
        std::string known = "\"" + v.vault.string() + "\"";
        for (const char* other : {"gv3", "v3", "gv12", "v2"}) {
            fsys::create_directories(v.dir / other);
            std::ofstream(v.dir / other / ("in-" + std::string(other) + ".md")) << "# In\n";
            known += ", \"" + (v.dir / other).string() + "\"";
        }
        fsys::create_directories(settings_file(v).parent_path());
        std::ofstream(settings_file(v)) << "{\"vaults\": [" << known << "]}";
        auto app = started(v);
        ASSERT_TRUE(app);
        ASSERT_TRUE(e2e::palette_command(*app, c.picker, c.picker, "gv12"));
        // A row that removes is taken by a run of keys begun once its picker was on screen.
        e2e::keep_still(*app);
        app->type(c.typed);
        app->settle();
        app->type("\r");
        EXPECT_TRUE(app->wait_text(c.shown)) << app->screen().text();
        app->settle();
        if (std::string_view(c.shown) == "in-v3") {
            EXPECT_FALSE(app->screen().shows("in-gv3")) << app->screen().text();
        } else {
            // The picker stays, without the row of the vault taken off the list (its folder is the hint).
            EXPECT_FALSE(app->screen().shows((v.dir / "v2").string())) << app->screen().text();
            app->type("\x1b");
            app->settle();
        }
        e2e::quit_cleanly(*app);
        if (std::string_view(c.shown) != "in-v3") {
            const std::string settings = e2e::slurp(settings_file(v));
            EXPECT_EQ(settings.find((v.dir / "v2").string() + "\""), std::string::npos) << settings;
            EXPECT_NE(settings.find((v.dir / "gv12").string() + "\""), std::string::npos) << settings;
        }
    }
}

// A vault of many notes alike ("b 00" … "b 69", each a fuzzy hit at 0 listed before it) and the note "b":
// typing "b" lists "b" among the first 60 rows and Enter takes it, in the quick switcher (no create row
// for it) and in the merge picker (the current note goes into b.md, none of the others is touched).
TEST(Pickers, TheNoteNamedAsTypedIsTakenAmongManyAlike) {
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n\nalpha body\n");
    for (int i = 0; i < 70; ++i) {
        const std::string n = (i < 10 ? "b 0" : "b ") + std::to_string(i);
        v.write(n + ".md", "# " + n + "\n");
    }
    v.write("b.md", "# Bee\n\nthe bee note\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("b");
    ASSERT_TRUE(app->wait_text("b 00")) << app->screen().text();
    app->settle();
    EXPECT_FALSE(app->screen().shows("Create “b”")) << app->screen().text();
    app->type("\r");
    EXPECT_TRUE(app->wait_text("the bee note")) << app->screen().text();
    // Back to alpha, then merge it with the note typed.
    take(*app, "\x0f", "Quick switcher", "alpha", "alpha");
    ASSERT_TRUE(app->wait_text("alpha body")) << app->screen().text();
    ASSERT_TRUE(e2e::palette_command(*app, "merge current", "Merge current file", "b 00"));
    app->type("b\r");
    EXPECT_TRUE(e2e::becomes([&] { return !fsys::exists(v.vault / "alpha.md"); })) << app->screen().text();
    app->settle();
    EXPECT_NE(v.read("b.md").find("alpha body"), std::string::npos) << v.read("b.md");
    EXPECT_EQ(v.read("b 00.md"), "# b 00\n");
    e2e::quit_cleanly(*app);
}

// The row named as typed is found with letter case first, else without it, and the create row shows
// exactly when there is no such row: "plan" takes "Plan" (not "plan-old", listed first), "Plan" and
// "PLAN" too; "plan-old" takes that note; "plan-new" offers to create it.
TEST(Pickers, TheSwitcherTakesTheNameTypedWhateverItsLetterCase) {
    struct Case {
        const char* typed;
        const char* shown;  // the text of the note opened, or the create row
    };
    const Case cases[] = {
        {"plan", "the top plan"},     {"PLAN", "the top plan"},     {"Plan", "the top plan"},
        {"plan-old", "the old plan"}, {"  plan  ", "the top plan"}, {"plan-new", "Create “plan-new”"},
    };
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n");
    v.write("Plan.md", "# Plan\n\nthe top plan\n");
    v.write("plan-old.md", "# Old\n\nthe old plan\n");
    v.write("Sub/Plan.md", "# Sub plan\n\nthe sub plan\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        app->type("\x0f");
        ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
        app->type(c.typed);
        ASSERT_TRUE(app->wait_text("plan")) << app->screen().text();
        app->settle();
        const bool create = std::string_view(c.shown).starts_with("Create");
        EXPECT_EQ(app->screen().shows("Create “"), create) << app->screen().text();
        if (create) {
            EXPECT_TRUE(selected(app->screen(), c.shown)) << app->screen().text();
            app->type("\x1b");
            ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
                << app->screen().text();
            continue;
        }
        app->type("\r");
        EXPECT_TRUE(app->wait_text(c.shown)) << app->screen().text();
        // Back to alpha, named whole: its row is taken.
        app->type("\x0f");
        ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
        app->type("alpha\r");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("the "); }))
            << app->screen().text();
    }
    e2e::quit_cleanly(*app);
}

// A note's name typed with its extension, blanks around it or not, is the note's name: never the start of
// a longer file's name ("todo.md" of "todo.md.txt") nor nothing for a blank. The quick switcher opens the
// note, without a create row; the merge and template pickers take it.
TEST(Pickers, ANameTypedWithItsExtensionIsTheNotesName) {
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n\nalpha body\n");
    v.write("todo.md", "# Todo\n\nthe todo note\n");
    v.write("todo.md.txt", "the text file\n");
    v.write("Hello.md", "# Hello\n\nthe hello note\n");
    v.write("Templates/meeting.md", "agenda here\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    struct Case {
        const char* typed;
        const char* shown;  // the text of the note opened
    };
    const Case cases[] = {
        {"todo.md", "the todo note"},
        {"Hello.md ", "the hello note"},
        {" todo.md", "the todo note"},
        {"  hello.md  ", "the hello note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        app->type("\x0f");
        ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
        app->type(c.typed);
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return s.shows(std::string("› ") + c.typed); }))
            << app->screen().text();
        app->settle();
        EXPECT_FALSE(app->screen().shows("No matches.")) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("Create “")) << app->screen().text();
        app->type("\r");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
            << app->screen().text();
        EXPECT_TRUE(app->wait_text(c.shown)) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("the text file")) << app->screen().text();
    }
    // A template named with its extension and a blank goes into the note shown (todo).
    ASSERT_NO_FATAL_FAILURE(take(*app, "\x0f", "Quick switcher", "todo", "todo"));
    ASSERT_TRUE(app->wait_text("the todo note")) << app->screen().text();
    ASSERT_TRUE(e2e::palette_command(*app, "Insert template", "Insert template", "meeting"));
    app->type(" meeting.md");
    app->settle();
    EXPECT_FALSE(app->screen().shows("No matches.")) << app->screen().text();
    app->type("\r");
    EXPECT_TRUE(e2e::becomes([&] { return v.read("todo.md").find("agenda here") != std::string::npos; }))
        << app->screen().text() << v.read("todo.md");
    // The merge picker takes the note named with its extension and a blank after it.
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("alpha");
    ASSERT_TRUE(app->wait_text("› alpha")) << app->screen().text();
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("alpha body")) << app->screen().text();
    ASSERT_TRUE(e2e::palette_command(*app, "merge current", "Merge current file", "Merge into…"));
    app->type("Hello.md ");
    app->settle();
    EXPECT_FALSE(app->screen().shows("No matches.")) << app->screen().text();
    app->type("\r");
    EXPECT_TRUE(e2e::becomes([&] { return !fsys::exists(v.vault / "alpha.md"); })) << app->screen().text();
    app->settle();
    EXPECT_NE(v.read("Hello.md").find("alpha body"), std::string::npos) << v.read("Hello.md");
    EXPECT_EQ(v.read("todo.md.txt"), "the text file\n");
    e2e::quit_cleanly(*app);
}

// A prompt the user opened waits behind the picker that Ctrl-p or Ctrl-o opens over it, and comes back
// with what was typed into it once the picker is closed: a new name, the folder of another vault, the
// name of a new vault, a number. Esc then closes it and nothing was done.
TEST(Pickers, APromptComesBackWithItsTextWhenAPickerOverItCloses) {
    struct Case {
        const char* row;       // the palette row that opens the prompt
        const char* then_row;  // the row taken in the picker it opens, if any
        const char* typed;
        const char* key;  // Ctrl-p or Ctrl-o
        const char* picker;
    };
    const Case cases[] = {
        {"Rename file", nullptr, "Plans", "\x10", "Command palette"},
        {"Open another vault", nullptr, "/no/such/folder", "\x0f", "Quick switcher"},
        {"Manage vaults", "Create new vault", "garden two", "\x10", "Command palette"},
        {"Open settings", "Sheets: rows shown", "77", "\x0f", "Quick switcher"},
    };
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_NO_FATAL_FAILURE(take(*app, ":", "Command palette", c.row, c.row));
        if (c.then_row != nullptr) {
            app->type(c.then_row);
            ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return selected(s, c.then_row); }))
                << app->screen().text();
            app->type("\r");
        }
        ASSERT_TRUE(app->wait_text("Enter done")) << app->screen().text();
        app->settle();
        app->type(std::string("\x15") + c.typed);  // Ctrl-u, then the text
        const std::string field = std::string("› ") + c.typed;
        ASSERT_TRUE(app->wait_text(field)) << app->screen().text();
        app->settle();
        app->type(c.key);
        ASSERT_TRUE(app->wait_text(c.picker)) << app->screen().text();
        EXPECT_FALSE(app->screen().shows(field)) << app->screen().text();
        app->settle();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !s.shows(c.picker); }))
            << app->screen().text();
        EXPECT_TRUE(app->wait_text(field)) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Enter done")) << app->screen().text();
        app->settle();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !s.shows(field); }))
            << app->screen().text();
        app->settle();
    }
    EXPECT_TRUE(fsys::exists(v.vault / "alpha.md"));
    EXPECT_FALSE(fsys::exists(v.vault / "Plans.md"));
    e2e::quit_cleanly(*app);
}

// Another copy of the program, started on a third vault and quit, writes the settings while this one is
// on its second vault: back on the vault it started on, this one quits and the settings name that vault as
// the one open last, so a start without a folder opens it.
TEST(Pickers, TheVaultReturnedToIsTheLastOneWhateverAnotherCopyWrote) {
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n\nin the garden\n");
    const fsys::path second = v.dir / "second";
    const fsys::path third = v.dir / "third";
    fsys::create_directories(second);
    fsys::create_directories(third);
    std::ofstream(second / "beta.md") << "# Beta\n\nin the second\n";
    std::ofstream(third / "gamma.md") << "# Gamma\n\nin the third\n";
    fsys::create_directories(settings_file(v).parent_path());
    std::ofstream(settings_file(v)) << "{\"vaults\": [\"" << v.vault.string() << "\", \"" << second.string()
                                    << "\"], \"vault\": \"" << v.vault.string() << "\"}";
    const auto last_is = [&](const fsys::path& folder) {
        return e2e::slurp(settings_file(v)).find("\"vault\": \"" + folder.string() + "\"") !=
               std::string::npos;
    };
    auto app = started(v);
    ASSERT_TRUE(app);
    ASSERT_TRUE(e2e::palette_command(*app, "Switch vault", "Switch vault", "second"));
    app->type("second");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("beta")) << app->screen().text();
    {
        e2e::Launch launch = v.launch();
        launch.args = {third.string()};
        auto other = e2e::PtyApp::start(launch);
        ASSERT_TRUE(other);
        ASSERT_TRUE(other->wait_text("gamma")) << other->screen().text() << other->err_text();
        other->settle();
        e2e::quit_cleanly(*other);
    }
    ASSERT_TRUE(last_is(third)) << e2e::slurp(settings_file(v));
    ASSERT_TRUE(e2e::palette_command(*app, "Switch vault", "Switch vault", "garden"));
    app->type("garden");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("in the garden")) << app->screen().text();
    app->settle();
    e2e::quit_cleanly(*app);
    EXPECT_TRUE(last_is(v.vault)) << e2e::slurp(settings_file(v));
    e2e::Launch launch = v.launch();
    launch.args = {};
    auto again = e2e::PtyApp::start(launch);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->wait_text("in the garden")) << again->screen().text() << again->err_text();
    again->settle();
    e2e::quit_cleanly(*again);
}

// The move picker opened from the file tree names what it moves, a folder as a folder; the merge picker
// opens only on a note and never lists that note itself: on a canvas the palette's merge says why not.
TEST(Pickers, MoveNamesWhatItMovesAndMergeIsOnlyForANote) {
    e2e::TempVault v("pickers");
    v.write("alpha.md", "# Alpha\n");
    v.write("Projects/plan.md", "# Plan\n");
    v.write("zeta.md", "# Zeta\n");
    v.write("board.canvas", "{\"nodes\":[],\"edges\":[]}\n");
    auto app = started(v);
    ASSERT_TRUE(app);
    const auto keys = [&](std::initializer_list<const char*> steps) {
        for (const char* step : steps) {
            app->type(step);
            app->settle();
        }
    };
    keys({"\x17h", "gg", "m"});  // Ctrl-w h: the tree; its first row, the folder
    EXPECT_TRUE(app->wait_text("Move the folder “Projects” to…")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Move file to…")) << app->screen().text();
    keys({"\x1b", "G", "m"});  // the tree's last row
    EXPECT_TRUE(app->wait_text("Move “zeta.md” to…")) << app->screen().text();
    keys({"\x1b", "\x17l"});
    // On a note, the merge picker lists the other notes only.
    ASSERT_NO_FATAL_FAILURE(take(*app, "\x0f", "Quick switcher", "alpha", "alpha"));
    ASSERT_TRUE(app->wait_text("Alpha")) << app->screen().text();
    ASSERT_TRUE(e2e::palette_command(*app, "merge current", "Merge current file", "Merge into…"));
    app->type("alpha");
    EXPECT_TRUE(app->wait_text("No matches.")) << app->screen().text();
    app->type("\r\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Merge into…"); }))
        << app->screen().text();
    // On a canvas it does not open, and says why.
    ASSERT_NO_FATAL_FAILURE(take(*app, "\x0f", "Quick switcher", "board.canvas", "board.canvas"));
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
        << app->screen().text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "merge current", "Merge current file",
                                     "Only a note can be merged into another note."));
    EXPECT_FALSE(app->screen().shows("Merge into…")) << app->screen().text();
    e2e::quit_cleanly(*app);
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n");
    EXPECT_TRUE(fsys::exists(v.vault / "board.canvas"));
}

}  // namespace pickers_test
