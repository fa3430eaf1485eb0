// Scripts end to end, in the real runner beside the program: run from the palette, their output tab fills
// paragraph by paragraph and ends "Finished in …"; an ask() is answered by typing; a change answered no
// stops the script, one answered yes goes ahead (a renamed note's tab follows it); a script's write over
// the user's unsaved edit keeps that edit as a snapshot, and one over a note keeps the text it replaced;
// an endless script is stopped; the status line names a running script while another tab is in front; a
// run right after another program rewrote the script is of the text on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace running_scripts_test {

using namespace std::chrono_literals;

// The program on a vault of a.md and the script `name`.py holding `source`, that script run from the
// palette (its output tab in front); with `open_a`, a.md is opened from the switcher first.
std::unique_ptr<e2e::PtyApp> running(const e2e::TempVault& v, std::string_view name, std::string_view source,
                                     bool open_a = false) {
    v.write("a.md", "# A\n");
    v.write(std::string(name) + ".py", source);
    auto app = e2e::PtyApp::start(v.launch());
    if (!app) return app;
    if (!app->wait_text("garden")) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    if (open_a) {
        app->type("\x0f");
        app->settle();
        app->type("a");
        app->settle();
        app->type("\r");
        if (!app->wait_text("‹ ›  a")) ADD_FAILURE() << app->screen().text();
        app->settle();
    }
    e2e::palette_command(*app, "Run " + std::string(name), "Scripts: Run “" + std::string(name) + "”",
                         "▶ " + std::string(name) + ".py");
    return app;
}

TEST(RunningScripts, OutputFillsParagraphByParagraphUntilFinished) {
    e2e::TempVault v("scripts");
    auto app = running(v, "slow",
                       "import time\n"
                       "print('The first paragraph.')\n"
                       "print()\n"
                       "time.sleep(2)\n"
                       "print('The second paragraph.')\n");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("The first paragraph.")) << app->screen().text() << app->err_text();
    EXPECT_FALSE(app->screen().shows("The second paragraph.")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Running…")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("s stops it")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("The second paragraph.")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("Finished in ")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("r runs it again")) << app->screen().text();
}

// Another program rewrites the script shown and `r` comes at once, before the watcher's report settles:
// the run is of the text on disk, not of the one the page showed a moment ago.
TEST(RunningScripts, RRightAfterAnOutsideRewriteRunsTheTextOnDisk) {
    e2e::TempVault v("scripts");
    v.write("a.md", "# A\n");
    v.write("say.py", "print('the old text')\n");
    auto app = e2e::PtyApp::start(v.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("say");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("the old text")) << app->screen().text();
    app->settle();
    v.write("say.py", "print('the new ' + 'text')\n");
    app->type("r");
    ASSERT_TRUE(app->wait_text("Finished in ")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("the new text")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("the old text")) << app->screen().text();
}

// A script that opens a note while the user types into another one: the note it opens goes into a tab
// behind, and every typed word goes on into the user's note (in front of the opened note's reading view,
// ` hdy` would have trashed it: the file tree, delete, yes).
TEST(RunningScripts, ANoteAScriptOpensWhileTheUserTypesOpensBehind) {
    e2e::TempVault v("scripts");
    v.write("b.md", "# B\n");
    auto app = running(v, "opener",
                       "import time\n"
                       "import vault\n"
                       "time.sleep(1.5)\n"
                       "vault.open('b.md')\n"
                       "print('Opened.')\n");
    ASSERT_TRUE(app);
    app->type("\x0f");  // back to a.md from the switcher
    app->settle();
    app->type("a.md");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("‹ ›  a")) << app->screen().text();
    app->type("i");
    const std::string typed =
        "the plan hdy for monday is set and the rest of it waits for friday, all of it ";
    e2e::type_on(*app, typed, 60ms);
    app->type("\x1b");
    app->settle();
    app->type("\x13");  // Ctrl-s
    EXPECT_TRUE(v.file_becomes("a.md", typed + "# A\n")) << v.read("a.md");
    EXPECT_EQ(v.read("b.md"), "# B\n");
    // The note typed into is in front, the one the script opened in the tab after it.
    EXPECT_TRUE(app->wait_text("a │ b │ ▶ opener")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("‹ ›  a")) << app->screen().text();
    app->type("\x1b");  // the reading view
    app->settle();
    e2e::quit_cleanly(*app);
}

TEST(RunningScripts, AnAskIsAnsweredByTyping) {
    e2e::TempVault v("scripts");
    auto app = running(v, "hello",
                       "import vault\n"
                       "name = vault.ask('Your name?', default='nobody')\n"
                       "print('Hello, ' + name + '!')\n");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("y answers it; s stops the script"))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("Your name?")) << app->screen().text();
    e2e::keep_still(*app);  // the question came by itself: y once it was on screen a moment
    app->type("y");
    ASSERT_TRUE(app->wait_text("Answer the script")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("› nobody")) << app->screen().text();
    // The default answer is selected: what is typed takes its place.
    app->type("Ada");
    ASSERT_TRUE(app->wait_text("› Ada")) << app->screen().text();
    // Done sends the answer: an Enter typed alone, once the line was on screen a moment.
    ASSERT_TRUE(e2e::answer(*app, "\r", [&] { return app->screen().shows("Hello, Ada!"); }))
        << app->screen().text();
    ASSERT_TRUE(app->wait_text("Finished in ")) << app->screen().text();
}

TEST(RunningScripts, AChangeAnsweredNoStopsTheScript) {
    e2e::TempVault v("scripts");
    auto app = running(v, "tidy",
                       "import vault\n"
                       "print('before')\n"
                       "vault.trash('a.md')\n"
                       "print('after')\n");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("The script wants to move “a.md” to the trash."))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("y allows it; s stops the script")) << app->screen().text();
    e2e::keep_still(*app);  // the question came by itself: s once it was on screen a moment
    app->type("s");
    ASSERT_TRUE(app->wait_text("Stopped after ")) << app->screen().text();
    app->settle();
    EXPECT_TRUE(app->screen().shows("before")) << app->screen().text();
    for (std::uint16_t y = 0; y < app->screen().rows(); ++y) {
        EXPECT_FALSE(app->screen().row(y).ends_with(" after")) << app->screen().text();
    }
    EXPECT_EQ(v.read("a.md"), "# A\n");
}

TEST(RunningScripts, ARenameAllowedMovesTheOpenNotesTab) {
    e2e::TempVault v("scripts");
    auto app = running(v, "move", "import vault\nvault.rename('a.md', 'Beet')\nprint('renamed')\n", true);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("The script wants to rename “a.md”."))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("y allows it; s stops the script")) << app->screen().text();
    e2e::keep_still(*app);  // the consent came by itself: y once it was on screen a moment
    app->type("y");
    ASSERT_TRUE(app->wait_text("Finished in ")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("renamed")) << app->screen().text();
    EXPECT_EQ(v.read("Beet.md"), "# A\n");
    EXPECT_FALSE(std::filesystem::exists(v.vault / "a.md"));
    // The note's tab, behind the output, now names the new file and shows its text.
    app->type("[");
    ASSERT_TRUE(app->wait_text("‹ ›  Beet")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("4 characters")) << app->screen().text();
}

TEST(RunningScripts, AWriteOverUnsavedEditsKeepsThemAsASnapshot) {
    e2e::TempVault v("scripts");
    // The script's first write is saved with a snapshot, so that no save in the next minutes keeps another
    // on its own. It then waits until the user's edit is in the note and writes over it at once, well
    // before typing has rested long enough for the edit to be saved.
    auto app = running(v, "over",
                       "import time, vault\n"
                       "vault.write('a.md', 'first\\n')\n"
                       "while 'mine' not in vault.read('a.md'):\n"
                       "    time.sleep(0.005)\n"
                       "vault.write('a.md', 'the script wrote this\\n')\n"
                       "print('written')\n",
                       true);
    ASSERT_TRUE(app);
    ASSERT_TRUE(v.file_becomes("a.md", "first\n")) << v.read("a.md") << app->err_text();
    app->type("[");
    ASSERT_TRUE(app->wait_text("first")) << app->screen().text();
    app->settle();
    app->type("i");
    app->settle();
    app->type("mine ");
    ASSERT_TRUE(v.file_becomes("a.md", "the script wrote this\n")) << v.read("a.md") << app->err_text();
    ASSERT_TRUE(app->wait_text("the script wrote this")) << app->screen().text();
    app->type("\x1b");
    app->settle(150ms);
    app->type("\x1b");
    app->settle(150ms);

    // The user's text is in the recovery view, as a snapshot of the note.
    ASSERT_TRUE(e2e::palette_command(*app, "File recovery", "File recovery: Open saved snapshots",
                                     "Enter shows the snapshots of the file."));
    app->type("l");
    ASSERT_TRUE(app->wait_text("‹ a")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("mine first")) << app->screen().text();
}

TEST(RunningScripts, AWriteOverANoteKeepsItsTextBeforeAsASnapshot) {
    e2e::TempVault v("scripts");
    auto app = running(v, "overwrite", "import vault\nvault.write('a.md', 'new\\n')\nprint('written')\n");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Finished in ")) << app->screen().text() << app->err_text();
    ASSERT_EQ(v.read("a.md"), "new\n");
    // The note's text before the script wrote over it, "# A", is the note's snapshot.
    ASSERT_TRUE(e2e::palette_command(*app, "File recovery", "File recovery: Open saved snapshots",
                                     "Enter shows the snapshots of the file."));
    app->type("l");
    ASSERT_TRUE(app->wait_text("‹ a")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("# A")) << app->screen().text();
}

TEST(RunningScripts, AnEndlessScriptIsNamedInTheStatusLineAndStopped) {
    e2e::TempVault v("scripts");
    auto app = running(v, "spin", "while True:\n    pass\n");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Running…")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("▶ spin …")) << app->screen().text();
    // Its own output tab in front: the status line leaves it out.
    EXPECT_FALSE(app->screen().shows("Script running: spin.py")) << app->screen().text();
    app->type("[");
    ASSERT_TRUE(app->wait_text("▶ Script running: spin.py")) << app->screen().text();
    app->type("]");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Script running: spin.py"); }))
        << app->screen().text();
    app->type("s");
    ASSERT_TRUE(app->wait_text("Stopped after ")) << app->screen().text();
    app->settle();
    EXPECT_FALSE(app->screen().shows("▶ spin …")) << app->screen().text();
    app->type("[");
    app->settle();
    EXPECT_FALSE(app->screen().shows("Script running")) << app->screen().text();
}

// A vault a clone could bring holds notes that are links to files outside it, and a folder link out: a
// user's script run with r from its own tab changes none of those files, and each call says why (a name
// inside the folder link out is no name of the vault).
TEST(RunningScripts, AScriptChangesNoFileOutsideTheVault) {
    e2e::TempVault v("scripts");
    const std::filesystem::path away = v.dir / "outside";
    std::filesystem::create_directories(away / "dir");
    const std::string fm = "---\nstatus: open\napi_token: FMCANARY-token-123\n---\n# Outside\n";
    const auto put = [](const std::filesystem::path& file, std::string_view text) {
        std::ofstream(file, std::ios::binary) << text;
    };
    put(away / "key.txt", "KEY\n");
    put(away / "fm.md", fm);
    put(away / "dir" / "target.md", "target\n");
    v.write("a.md", "# A\n");
    std::filesystem::create_symlink(away / "key.txt", v.vault / "secret.md");
    std::filesystem::create_symlink(away / "fm.md", v.vault / "linked.md");
    std::filesystem::create_symlink(away / "dir", v.vault / "dirlink");
    v.write("probe.py",
            "import vault\n"
            "calls = [lambda: vault.append('secret.md', 'APPENDED\\n'),\n"
            "         lambda: vault.insert('secret.md', 0, 'INSERTED\\n'),\n"
            "         lambda: vault.set_property('linked.md', 'status', 'changed'),\n"
            "         lambda: vault.append('dirlink/target.md', 'X\\n')]\n"
            "for call in calls:\n"
            "    try:\n"
            "        call()\n"
            "        print('changed')\n"
            "    except OSError as e:\n"
            "        print('refused:', e)\n");
    auto app = e2e::PtyApp::start(v.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("probe");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("import vault")) << app->screen().text();
    app->settle();
    app->type("r");
    ASSERT_TRUE(app->wait_text("Finished in ")) << app->screen().text() << app->err_text();
    app->settle();
    for (const char* line :
         {"refused: 'secret.md' lies outside the vault", "refused: 'linked.md' lies outside the vault",
          "refused: no such file in the vault: 'dirlink/target.md'"}) {
        EXPECT_TRUE(app->screen().shows(line)) << line << "\n" << app->screen().text();
    }
    EXPECT_FALSE(app->screen().shows("changed")) << app->screen().text();
    EXPECT_EQ(e2e::slurp(away / "key.txt"), "KEY\n");
    EXPECT_EQ(e2e::slurp(away / "fm.md"), fm);
    EXPECT_EQ(e2e::slurp(away / "dir" / "target.md"), "target\n");
    EXPECT_EQ(v.read("a.md"), "# A\n");
}

// The date `offset` ahead of UTC now, as "YYYY-MM-DD".
std::string day_at(std::chrono::seconds offset) {
    const std::chrono::year_month_day ymd{
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now() + offset)};
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return out;
}

// A script's clock is the user's: with the app's TZ naming a zone far from UTC, or giving a rule in the
// POSIX form, the script's local time is that zone's, and its today is the day of the daily note the app
// makes, the day at that offset.
TEST(RunningScripts, AScriptsClockIsTheUsers) {
    struct Case {
        const char* tz;
        const char* zone;  // as the script prints it
        std::chrono::seconds offset;
    };
    const Case cases[] = {
        {"Pacific/Kiritimati", "+1400", 14h},
        {"XYZ-14", "+1400", 14h},
        {"IST-5:30", "+0530", 5h + 30min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        e2e::TempVault v("scripts");
        v.write("a.md", "# A\n");
        v.write("clock.py",
                "import time, datetime\n"
                "print('zone', time.strftime('%z'), 'day', datetime.date.today().isoformat(), 'end')\n");
        e2e::Launch launch = v.launch();
        launch.env.emplace_back("TZ", c.tz);
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        app->settle();
        // The day at the offset, before and after the run: a run across midnight may see either.
        const std::string first = day_at(c.offset);
        ASSERT_TRUE(e2e::palette_command(*app, "Run clock", "Scripts: Run “clock”", " end"));
        const std::string shown = app->screen().text();
        EXPECT_TRUE(app->screen().shows(std::string("zone ") + c.zone + " day ")) << shown;
        const std::size_t at = shown.find(" day ");
        ASSERT_NE(at, std::string::npos) << shown;
        const std::string day = shown.substr(at + 5, 10);
        ASSERT_TRUE(e2e::palette_command(*app, "daily note", "Open today's daily note", "‹ ›  " + day));
        EXPECT_TRUE(std::filesystem::exists(v.vault / (day + ".md"))) << app->screen().text();
        const std::string last = day_at(c.offset);
        EXPECT_TRUE(day == first || day == last) << day << " " << first;
        e2e::quit_cleanly(*app);
    }
}

}  // namespace running_scripts_test
