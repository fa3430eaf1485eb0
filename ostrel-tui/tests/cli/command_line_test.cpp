/*
 * Checks how the argument list becomes one outcome: run, help, version, key list or a usage
 * message. The arguments are read from left to right and the first one that settles the outcome
 * ends the reading; a single folder doesn't settle it, but a second one does. The variant returned
 * by parse is flattened into a string so that one table can cover all of them.
 */
#include "ostrel_tui/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_line_test {

using namespace ostrel_tui::cli;

// The brackets tell an empty folder argument, "run []", from no folder at all, "run". The last
// line takes Usage for granted, so an alternative added to Parsed needs its own branch here, or
// std::get throws.
std::string describe(const Parsed& p) {
    if (const auto* run = std::get_if<Run>(&p)) return run->dir ? "run [" + *run->dir + "]" : "run";
    if (std::holds_alternative<Help>(p)) return "help";
    if (std::holds_alternative<Version>(p)) return "version";
    if (std::holds_alternative<KeyList>(p)) return "keys";
    return "usage: " + std::get<Usage>(p).message;
}

TEST(CommandLine, FirstDecidingArgumentWins) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // Options are matched whole and by exact case: short ones can't be joined as in "-hV", and
    // "--keys" takes no value. With "a", "b", "--help" the second folder has already failed the
    // command line before help is reached.
    const Case cases[] = {
        {{}, "run"},
        {{"notes"}, "run [notes]"},
        {{"-h"}, "help"},
        {{"--help"}, "help"},
        {{"-V", "--bogus", "a", "b"}, "version"},  // nothing after the version is looked at
        {{"--version"}, "version"},
        {{"--keys"}, "keys"},
        {{"notes", "--help"}, "help"},  // an option after one folder still wins
        {{"a", "b", "--help"}, "usage: only one vault folder can be given"},
        {{"-x", "--help"}, "usage: unknown option \u201c-x\u201d"},
        {{"--Help"}, "usage: unknown option \u201c--Help\u201d"},
        {{"-hV"}, "usage: unknown option \u201c-hV\u201d"},
        {{"--keys=x"}, "usage: unknown option \u201c--keys=x\u201d"},
        {{"-"}, "run [-]"},          // a lone "-" is a folder
        {{""}, "run []"},            // so is an empty argument; the session rejects it
        {{"-\xff"}, "run [-\xff]"},  // not UTF-8: a folder, whatever it begins with
        {{"\xff", "-\xfe"}, "usage: only one vault folder can be given"},
        {{"-\x1b[2J"}, "usage: unknown option \u201c-\x1b[2J\u201d"},  // made visible where it is printed
    };
    for (const Case& c : cases) {
        // The argument list itself is the trace, printed by GoogleTest, as the cases have no
        // names.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(describe(parse(c.args)), c.expected);
    }
}

// Both texts are compared in full, including the final line feed, so a changed option, wording or
// version number has to be changed here as well.
TEST(CommandLine, HelpAndVersionTexts) {
    EXPECT_EQ(help_text("quondel-tui"),
              "Quondel in the terminal: the vault, tabs and settings of the window, over SSH as well.\n"
              "\n"
              "Usage: quondel-tui [VAULT_DIR]\n"
              "\n"
              "  VAULT_DIR      the vault to open (default: the one open last)\n"
              "  --keys         print the key table as Markdown and exit\n"
              "  -h, --help     print this help and exit\n"
              "  -V, --version  print the version and exit\n"
              "\n"
              "The same app starts as `quondel-tui [VAULT_DIR]` and as `quondel --tui [VAULT_DIR]`.\n"
              "In the app, ? (F1 in the editor) lists the keys; q quits, saving first.\n");
    EXPECT_EQ(version_line("quondel-tui"), "quondel-tui 0.4.0\n");
}

}  // namespace command_line_test
