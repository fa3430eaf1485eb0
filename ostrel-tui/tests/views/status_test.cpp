/*
 * Checks the status line as text: a test fills a `v::Model`, hands it to `status_line` with a
 * width, and `spans` turns the result into a string where a styled span reads as its text, a bar
 * and its style. The tests are tables of cases run through one loop body, with SCOPED_TRACE
 * putting the case's name into a failure. A fresh model is built for each case, so nothing carries
 * over from one to the next. Padding is spelled out with `blanks`, so the whole-line strings also
 * fix the column where a span begins.
 */
#include <gtest/gtest.h>

#include <string>

#include "ostrel_tui/draw/frame_parts.hpp"
#include "support/screen.hpp"

namespace status_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::German;
using ostrel_tui::testing::spans;
namespace v = ostrel_tui::views;

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// Six columns of mode word and a separator of one: 7 columns that come off the width first. At 50
// columns, 7 and the 8 of ` ? keys ` leave the 35 blanks of the first case.
const std::string read = "[ READ |bold+reversed][ |]";
// The two trailing spaces part the counts from the vault's name: 11 + 2 + 11 + 2 + 16 + 2 = 44.
// With `notes ` (6) the right side takes 50 columns.
const std::string counts = "2 backlinks  1,234 words  5,678 characters  ";  // 44 columns

v::Model note_model() {
    v::Model m;
    m.tabs = {{v::TabKind::Note, "a.md", std::nullopt, "a", 0}};
    return m;
}

// The mode word, the save state of the editor shown and the default hints.
TEST(Status, ModeAndSaveState) {
    struct Case {
        const char* name;
        // With no value the note is shown for reading and its save state stays hidden: the first
        // case sets both flags and still expects just the mode word and the hint.
        std::optional<v::EditorMode> mode;
        // A held note outranks an unsaved one: the visual case sets both and expects `● held`.
        // With `colours` off, its colour pair is replaced by reversed text.
        bool unsaved, held, colours;
        std::string expected;  // 50 columns
    };
    // 27 columns wide. After ` NORMAL ` (8), ` saved ` (7) and the separator (1) the line has used
    // 43 of 50, hence 7 blanks.
    const std::string f1 = "[ F1 keys, Esc reading view |dim]";
    const Case cases[] = {
        {"reading", std::nullopt, true, true, true, read + "[ ? keys |dim][" + blanks(35) + "|]"},
        {"normal, saved", v::EditorMode::Normal, false, false, true,
         "[ NORMAL |bold+reversed][ saved |dim][ |]" + f1 + "[" + blanks(7) + "|]"},
        {"insert, unsaved", v::EditorMode::Insert, true, false, true,
         "[ INSERT |bold+reversed][ ● unsaved |bold][ |]" + f1 + "[" + blanks(3) + "|]"},
        {"visual, held", v::EditorMode::Visual, true, true, true,
         "[ VISUAL |bold+reversed][ ● held |bold fg=c15 bg=c1][ |]" + f1 + "[" + blanks(6) + "|]"},
        {"search, held, colours off", v::EditorMode::Search, false, true, false,
         "[ SEARCH |bold+reversed][ ● held |bold+reversed][ |]" + f1 + "[" + blanks(6) + "|]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m = note_model();
        m.colours = c.colours;
        if (c.mode) m.editor = v::EditorShown{*c.mode, "a.md"};
        if (c.unsaved) m.unsaved = {"a.md"};
        if (c.held) m.held = {"a.md"};
        EXPECT_EQ(spans(status_line(m, 50)), c.expected);
    }
}

// The message area shows the first of: the message line, the watcher's problem, the pending key prefix's
// hint, the default hint; cut to the room the other spans leave.
TEST(Status, MessagePriority) {
    struct Case {
        const char* name;
        v::Msg msg;
        std::string problem;
        v::Prefix prefix;
        bool colours;
        std::string expected;  // 60 columns
    };
    // Some cases fill lower-ranking sources too, so that the order itself is tested: `message`
    // also has a watcher problem and a pending g. The mode word and separator leave 53 of the 60
    // columns; a longer hint is cut to 52 and `…`, with no blanks after it. Control bytes in a
    // message are written out, so the escape counts six columns and the bell five.
    const Case cases[] = {
        {"message",
         {"Saved.", false},
         "no watch",
         v::Prefix::G,
         true,
         read + "[ Saved. |bold][" + blanks(45) + "|]"},
        {"alert",
         {"Could not save.", true},
         "",
         v::Prefix::None,
         true,
         read + "[ Could not save. |bold fg=c15 bg=c1][" + blanks(36) + "|]"},
        {"alert, colours off",
         {"Could not save.", true},
         "",
         v::Prefix::None,
         false,
         read + "[ Could not save. |bold+reversed][" + blanks(36) + "|]"},
        {"watcher problem",
         {},
         "The folder cannot be watched.",
         v::Prefix::G,
         true,
         read + "[ The folder cannot be watched. |bold fg=c15 bg=c1][" + blanks(22) + "|]"},
        {"after g",
         {},
         "",
         v::Prefix::G,
         true,
         read + "[ g: g first, t next tab, T previous tab |bold][" + blanks(13) + "|]"},
        {"after Ctrl-w, cut",
         {},
         "",
         v::Prefix::CtrlW,
         true,
         read + "[ Ctrl-w: h left, l right, w next, W previous, p last…|bold]"},
        {"after z, cut",
         {},
         "",
         v::Prefix::Z,
         true,
         read + "[ z: a fold, M fold all, R unfold all, z t b: the lin…|bold]"},
        {"a hostile message",
         {"name \x1b]0;x\x07 gone", false},
         "",
         v::Prefix::None,
         true,
         read + "[ name \\u{1b}]0;x\\u{7} gone |bold][" + blanks(26) + "|]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m = note_model();
        m.colours = c.colours;
        m.msg = c.msg;
        m.watch_problem = c.problem;
        m.prefix = c.prefix;
        EXPECT_EQ(spans(status_line(m, 60)), c.expected);
    }
}

// The counts give way when they would leave the message area less than 24 columns (or an alert's width
// and 3 more); the vault's name stays.
TEST(Status, Counts) {
    struct Case {
        const char* name;
        std::uint16_t width;
        v::Msg msg;
        bool german;
        std::string expected;
    };
    // With counts and name the right side takes 44 + 6 = 50 columns, so the counts stay at 82 (32
    // left) and go at 81 (31 left). Even when they stay the alert can be cut: the mode word and
    // separator take 7 of the 32, leaving 25 for the message.
    const std::string alert = "An alert thirty columns wide.";  // 29 columns: threshold 32
    // The threshold of 24 covers the whole left side, mode word included: 74 - 50 = 24 keeps the
    // counts, 73 - 50 = 23 drops them. A long plain message does not raise it, so at 74 columns
    // the text is cut to 24 - 7 = 17 instead.
    const Case cases[] = {
        {"50 columns: dropped", 50, {}, false, read + "[ ? keys |dim][" + blanks(29) + "|][notes |dim]"},
        {"73 columns: dropped", 73, {}, false, read + "[ ? keys |dim][" + blanks(52) + "|][notes |dim]"},
        {"74 columns: kept",
         74,
         {},
         false,
         read + "[ ? keys |dim][" + blanks(9) + "|][" + counts + "notes |dim]"},
        {"an alert needs more room",
         81,
         {alert, true},
         false,
         read + "[ " + alert + " |bold fg=c15 bg=c1][" + blanks(37) + "|][notes |dim]"},
        {"an alert with room",
         82,
         {alert, true},
         false,
         read + "[ An alert thirty columns…|bold fg=c15 bg=c1][" + counts + "notes |dim]"},
        {"a message that is no alert",
         74,
         {alert, false},
         false,
         read + "[ An alert thirty…|bold][" + counts + "notes |dim]"},
        {"German",
         80,
         {},
         true,
         read + "[ ? Tasten |dim][" + blanks(15) +
             "|][2 Backlinks  1,234 Wörter  5,678 Zeichen  notes |dim]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<German> de;
        if (c.german) de.emplace();
        v::Model m = note_model();
        m.vault_open = true;
        m.vault_name = "notes";
        m.counts = v::Counts{2, 1234, 5678};
        m.msg = c.msg;
        EXPECT_EQ(spans(status_line(m, c.width)), c.expected);
    }
}

// A count of one stands before the noun's singular, in both languages; other counts before its plural.
TEST(Status, ACountOfOneTakesTheSingular) {
    struct Case {
        const char* name;
        v::Counts counts;
        bool german;
        std::string expected;  // the counts, without the vault's name
    };
    // A count without a value is left out, while a zero is shown with the plural. The last case
    // puts 1 beside 1,001, so the noun's form has to be chosen for each count separately.
    const Case cases[] = {
        {"one of each", {1, 1, 1}, false, "1 backlink  1 word  1 character  "},
        {"one of each, German", {1, 1, 1}, true, "1 Backlink  1 Wort  1 Zeichen  "},
        {"none", {0, 0, 0}, false, "0 backlinks  0 words  0 characters  "},
        {"none, German", {0, 0, 0}, true, "0 Backlinks  0 Wörter  0 Zeichen  "},
        {"one word among many characters", {std::nullopt, 1, 1001}, false, "1 word  1,001 characters  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop: the English cases that follow a German one rely on the
        // language being restored when it is destroyed.
        std::optional<German> de;
        if (c.german) de.emplace();
        v::Model m = note_model();
        m.vault_open = true;
        m.vault_name = "notes";
        m.counts = c.counts;
        const std::string line = spans(status_line(m, 100));
        // The bracket pins the counts to the start of their span; without it, a backlinks count
        // wrongly shown before `1 word` would go unnoticed. At 100 columns the counts have room:
        // the widest right side here is 36 + 6.
        EXPECT_NE(line.find("[" + c.expected + "notes |dim]"), std::string::npos) << line;
    }
}

// Running scripts: the run whose output tab is current is left out; the first of the others is named,
// with the number of the rest.
TEST(Status, RunningScripts) {
    struct Case {
        const char* name;
        std::vector<v::Run> running;
        std::string expected;  // the third span
    };
    // The first run left over picks the wording: `a.py` is running, so the notice says so although
    // `b.py`, hidden in the +1, waits. Folders are dropped from the names.
    const Case cases[] = {
        {"only the current output's run", {{"s/out.py", false}}, "[ |]"},
        {"two others",
         {{"s/out.py", false}, {"s/a.py", false}, {"b.py", true}},
         "[ ▶ Script running: a.py +1 |bold]"},
        {"one waits", {{"b.py", true}}, "[ ▶ Script waits for you: b.py |bold]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        m.tabs = {{v::TabKind::Output, "s/out.py", std::nullopt, "out.py", 0}};
        m.running = c.running;
        termkit::Line line = status_line(m, 80);
        // Fatal, because index 1 is read next. That span is the notice if another script runs,
        // otherwise the one-column separator.
        ASSERT_GE(line.spans.size(), 2u);
        EXPECT_EQ(spans(termkit::Line(line.spans[1])), c.expected);
    }
}

}  // namespace status_test
