// The program's command line and its refusals, end to end: what reaches standard output and standard
// error, and the exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace command_line_test {

namespace fsys = std::filesystem;

// Expected help text, shared by the cases that ask for help and by the usage errors, which print
// it to standard error after their message. One test covers arguments that settle the run by
// themselves, with status 0 or 2; the other covers a start refused with status 1 over the output
// or the folder. Both run the program once per case and also check that no settings were left
// behind.
std::string help() {
    return "Quondel in the terminal: the vault, tabs and settings of the window, over SSH as well.\n"
           "\n"
           "Usage: quondel-tui [VAULT_DIR]\n"
           "\n"
           "  VAULT_DIR      the vault to open (default: the one open last)\n"
           "  --keys         print the key table as Markdown and exit\n"
           "  -h, --help     print this help and exit\n"
           "  -V, --version  print the version and exit\n"
           "\n"
           "The same app starts as `quondel-tui [VAULT_DIR]` and as `quondel --tui [VAULT_DIR]`.\n"
           "In the app, ? (F1 in the editor) lists the keys; q quits, saving first.\n";
}

TEST(ProgramCommandLine, OutputsAndExitStatus) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    };
    // Arguments count from left to right and the first decisive one wins: -V prints the version
    // despite the unknown option after it, while -x fails although --help follows.
    const Case cases[] = {
        {{"--help"}, 0, help(), ""},
        {{"notes", "-h"}, 0, help(), ""},
        {{"-V", "--nonsense"}, 0, "quondel-tui 0.4.0\n", ""},
        {{"-x", "--help"}, 2, "", "quondel-tui: unknown option \u201c-x\u201d\n\n" + help() + "\n"},
        {{"a", "b", "--help"}, 2, "", "quondel-tui: only one vault folder can be given\n\n" + help() + "\n"},
        // A control character in an argument is shown, never sent to the terminal.
        {{"-\x1b[2J"}, 2, "", "quondel-tui: unknown option \u201c-\\u{1b}[2J\u201d\n\n" + help() + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        e2e::TempVault v("home");
        // Made beforehand because is_empty throws on a missing path; anything the program writes
        // there then shows.
        fsys::create_directory(v.home());
        e2e::Launch launch;
        launch.args = c.args;
        launch.home = v.home().string();
        // With standard output off the terminal, help and version must still print and exit with
        // 0.
        launch.stdout_tty = false;
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, (e2e::Exit{c.code, 0}));
        EXPECT_EQ(app->out_text(), c.out);
        EXPECT_EQ(app->err_text(), c.err);
        // Nothing of the settings was touched.
        EXPECT_TRUE(fsys::is_empty(v.home()));
    }
}

TEST(ProgramCommandLine, RefusesBeforeTakingTheTerminal) {
    e2e::TempVault home("home");
    const fsys::path& vault = home.vault;
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // case names it.
    std::ofstream(home.dir / "file") << "x";
    struct Case {
        std::vector<std::string> args;
        bool stdout_tty;
        std::string err;
    };
    const Case cases[] = {
        {{vault.string()},
         false,
         "quondel-tui: the output is no terminal: start it in one (over SSH: ssh -t)\n"},
        {{(home.dir / "missing").string()},
         true,
         "quondel-tui: \u201c" + (home.dir / "missing").string() + "\u201d is no folder\n"},
        {{(home.dir / "file").string()},
         true,
         "quondel-tui: \u201c" + (home.dir / "file").string() + "\u201d is no folder\n"},
        {{""}, true, "quondel-tui: \u201c\u201d is no folder\n"},
        {{"no\x1b]0;pwned\x07here"},
         true,
         "quondel-tui: \u201cno\\u{1b}]0;pwned\\u{7}here\u201d is no folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        e2e::Launch launch;
        launch.args = c.args;
        launch.home = home.home().string();
        launch.stdout_tty = c.stdout_tty;
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, (e2e::Exit{1, 0}));
        EXPECT_EQ(app->err_text(), c.err);
        // Compared after the exit: the terminal's settings must be as they were before the start.
        EXPECT_TRUE(e2e::same_tty(app->tty_before(), app->tty_now()));
        EXPECT_FALSE(app->screen().alt_screen());
        EXPECT_FALSE(fsys::exists(home.dir / "home"));  // no settings folder made
    }
}

}  // namespace command_line_test
