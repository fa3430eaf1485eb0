/*
 * Checks the question asked when quitting would lose changes, from its wording to the cells on the
 * screen. The tests follow the steps as they build on each other: quit_loss words the losses,
 * quit_layout chooses and wraps rows for a screen size, quit_rows limits a list of lines, and
 * quit_ask draws into a buffer. Models come from held, or are filled by hand for the busy state.
 * Expected values are plain strings, since shown flattens layout rows and runs flattens drawn
 * cells, so a change in wording, wrapping or style appears as a text difference.
 */
#include "ostrel_tui/draw/quit_ask.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen.hpp"

namespace quit_ask_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::runs;
namespace v = ostrel_tui::views;
using termkit::Buffer;
using termkit::Rect;

// The rows as text: "T:" title, "" a text row, "D:" dim, "K<gap>:" keys as "key label" joined by "|".
std::vector<std::string> shown(const std::vector<QuitRow>& rows) {
    std::vector<std::string> out;
    for (const QuitRow& row : rows) {
        switch (row.kind) {
            case QuitRow::Kind::Title:
                out.push_back("T:" + row.text);
                break;
            case QuitRow::Kind::Text:
                // Text rows get no prefix, so a blank spacer row appears as "" in the expected
                // lists.
                out.push_back(row.text);
                break;
            case QuitRow::Kind::Dim:
                out.push_back("D:" + row.text);
                break;
            case QuitRow::Kind::Keys: {
                // The gap is part of the text, so a layout with the right keys but the wrong
                // spacing still fails. It stands once for the whole row, not between the pairs.
                std::string keys = "K" + std::to_string(row.gap) + ":";
                for (std::size_t i = 0; i < row.keys.size(); ++i)
                    keys += (i > 0 ? "|" : "") + row.keys[i].first + " " + row.keys[i].second;
                out.push_back(keys);
                break;
            }
        }
    }
    return out;
}

// Builds a model in the NotAllSaved state. The messages are empty unless a case gives some, and
// the colours stay at their default, so a test that draws has to set them itself.
v::Model held(std::vector<std::string> paths, bool settings, bool agent,
              std::vector<std::string> messages = {}) {
    v::Model m;
    m.quit = v::QuitState::NotAllSaved;
    // Only the first three members are given; the list of notes kept in copies stays at its
    // default. Cases that need copies write out the whole Losses value instead.
    m.losses = v::Losses{std::move(paths), settings, agent};
    m.quit_messages = std::move(messages);
    m.quit_stamp = 7;
    return m;
}

TEST(QuitLoss, LongAndShortSentences) {
    // Each case checks both forms against the same losses, because the two differ in order as well
    // as in length.
    struct Case {
        const char* name;
        v::Losses losses;
        std::string long_form;
        std::string short_form;
    };
    // The long form goes from lost files and settings to copies to the agent; the short form
    // starts with the agent and ends with the copies. A single file is named alone, several get a
    // count first, as in "3 files (…)". The long form gives each copy its own sentence with its
    // path, while the short form only lists the notes. "The notes are saved" may appear only when
    // the settings are lost with neither a lost file nor a copy, so the last case must not have
    // it.
    const Case cases[] = {
        {"one file and the settings",
         {{"notes/a.md"}, true, false},
         "Quitting now loses the changes to “notes/a.md”, and those to the settings and the open tabs.",
         "Lost on quitting: the settings, the open tabs, and “notes/a.md”."},
        {"one file",
         {{"a.md"}, false, false},
         "Quitting now loses the changes to “a.md”.",
         "Lost on quitting: “a.md”."},
        {"only the agent",
         {{}, false, true},
         "Quitting now loses what was said to the agent since its session was last kept.",
         "Lost on quitting: what was last said to the agent."},
        {"three files and the agent: long puts the files first, short the agent",
         {{"a.md", "b.md", "c d.md"}, false, true},
         "Quitting now loses the changes to 3 files (“a.md”, “b.md”, “c d.md”). Quitting now loses what was "
         "said to the agent since its session was last kept.",
         "Lost on quitting: what was last said to the agent. Lost on quitting: 3 files (“a.md”, “b.md”, "
         "“c d.md”)."},
        {"only the settings",
         {{}, true, false},
         "Quitting now loses the changes to the settings and the open tabs; the notes are saved.",
         "Lost on quitting: the settings and the open tabs."},
        {"the settings and the agent",
         {{}, true, true},
         "Quitting now loses the changes to the settings and the open tabs; the notes are saved. Quitting "
         "now "
         "loses what was said to the agent since its session was last kept.",
         "Lost on quitting: what was last said to the agent. Lost on quitting: the settings and the open "
         "tabs."},
        {"a name with a control character is shown safely",
         {{"a\x1b[2Jb.md"}, false, false},
         "Quitting now loses the changes to “a\\u{1b}[2Jb.md”.",
         "Lost on quitting: “a\\u{1b}[2Jb.md”."},
        // A note whose text is kept only in a copy is not lost, but not saved either: the line says so and
        // names the copy, after what is lost and before the agent.
        {"a note kept only in a copy",
         {{}, false, false, false, {{"a.md", "~/.local/share/quondel/snapshots/1/a.md"}}},
         "Quitting now leaves “a.md” unsaved: its changes are kept only in "
         "“~/.local/share/quondel/snapshots/1/a.md”.",
         "Unsaved on quitting, kept only in a copy: “a.md”."},
        {"a file lost, two kept in copies, the settings and the agent",
         {{"c.md"}, true, true, false, {{"a.md", "/s/a"}, {"b\x1b.md", "/s/b\x1b"}}},
         "Quitting now loses the changes to “c.md”, and those to the settings and the open tabs. Quitting "
         "now "
         "leaves “a.md” unsaved: its changes are kept only in “/s/a”. Quitting now leaves “b\\u{1b}.md” "
         "unsaved: its changes are kept only in “/s/b\\u{1b}”. Quitting now loses what was said to the agent "
         "since its session was last kept.",
         "Lost on quitting: what was last said to the agent. Lost on quitting: the settings, the open tabs, "
         "and "
         "“c.md”. Unsaved on quitting, kept only in a copy: 2 files (“a.md”, “b\\u{1b}.md”)."},
        {"the settings lost and a note kept in a copy: the notes are not all saved",
         {{}, true, false, false, {{"a.md", "/s/a"}}},
         "Quitting now loses the changes to the settings and the open tabs. Quitting now leaves “a.md” "
         "unsaved: its changes are kept only in “/s/a”.",
         "Lost on quitting: the settings and the open tabs. Unsaved on quitting, kept only in a copy: "
         "“a.md”."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quit_loss(c.losses, LossForm::Long), c.long_form);
        EXPECT_EQ(quit_loss(c.losses, LossForm::Short), c.short_form);
    }
}

TEST(QuitLoss, GermanTexts) {
    // This has to be a named object: it lives to the end of the test and so covers the quit_loss
    // call below. The other tests expect English, so its effect must not outlast this one. The
    // quotation marks change with the language too.
    ostrel_tui::testing::German german;
    EXPECT_EQ(quit_loss({{"a.md"}, false, false}, LossForm::Short), "Geht beim Beenden verloren: „a.md“.");
}

// The question fitted to the screen: boxed from 56 × 14, else the whole screen with a title row; the long
// sentence gives way to the short one, cut with "…"; the keys go on one row with gaps of 4, then 2, then
// packed over rows with cut labels; it counts as seen only when a loss line is among rows that all fit.
TEST(QuitLayout, RowsBySize) {
    // This message is 48 columns wide, so it takes one row on the 50-column screen. At 40 × 5 the
    // title, three loss rows and the keys already fill all five rows, and the message is dropped.
    const std::string no_space = "Could not save “a.md” (No space left on device).";
    struct Case {
        const char* name;
        v::Model model;
        std::uint16_t w, h;
        bool boxed;
        // The width available to text, not that of the box: a box of 68 columns leaves 64, as the
        // borders and a blank on each side take four. Without a box it equals the screen width.
        std::size_t width;
        std::vector<std::string> rows;
        bool seen;
    };
    // Filled by hand because held always sets NotAllSaved. In this state the layout brings its own
    // explanation and offers no "Try again".
    v::Model busy;
    busy.quit = v::QuitState::SettingsBusy;
    busy.losses.settings = true;
    // The sizes sit on the limits of the key row. The three pairs are 13, 11 and 8 columns wide,
    // so gaps of 4 need exactly 40 columns and gaps of 2 exactly 36. At 30 the first two pairs
    // take 26 and Esc moves to a second row; at 12 each pair has its own row and "Quit anyway" is
    // cut to fit. With 40 columns the long sentence needs three rows, so at height 3 the short
    // one, which needs two, takes its place.
    const Case cases[] = {
        {"80 × 24: boxed, 68 wide, text width 64",
         held({"notes/a.md"}, true, false),
         80,
         24,
         true,
         64,
         {"D:Quitting now loses the changes to “notes/a.md”, and those to the",
          "D:settings and the open tabs.", "", "K4:y Quit anyway|q Try again|Esc Stay"},
         true},
        {"56 × 14 is still boxed",
         held({"a.md"}, false, false),
         56,
         14,
         true,
         48,
         {"D:Quitting now loses the changes to “a.md”.", "", "K4:y Quit anyway|q Try again|Esc Stay"},
         true},
        {"50 × 20: the whole screen, a title row, the message, blanks around the losses",
         held({"notes/a.md"}, true, false, {no_space}),
         50,
         20,
         false,
         50,
         {"T:Not quit: not all could be saved", no_space, "",
          "D:Quitting now loses the changes to “notes/a.md”,",
          "D:and those to the settings and the open tabs.", "", "K4:y Quit anyway|q Try again|Esc Stay"},
         true},
        {"40 × 5: rows just fit; the message has no room",
         held({"a.md"}, true, false, {no_space}),
         40,
         5,
         false,
         40,
         {"T:Not quit: not all could be saved", "D:Quitting now loses the changes to",
          "D:“a.md”, and those to the settings and", "D:the open tabs.",
          "K4:y Quit anyway|q Try again|Esc Stay"},
         true},
        {"40 × 3: the short sentence, no title",
         held({"a.md"}, true, false),
         40,
         3,
         false,
         40,
         {"D:Lost on quitting: the settings, the open", "D:tabs, and “a.md”.",
          "K4:y Quit anyway|q Try again|Esc Stay"},
         true},
        {"40 × 2: the short sentence cut with …",
         held({"a.md"}, true, false),
         40,
         2,
         false,
         40,
         {"D:Lost on quitting: the settings, the ope…", "K4:y Quit anyway|q Try again|Esc Stay"},
         true},
        {"36 wide: gaps of 2",
         held({"a.md"}, false, false),
         36,
         4,
         false,
         36,
         {"T:Not quit: not all could be saved", "D:Quitting now loses the changes to", "D:“a.md”.",
          "K2:y Quit anyway|q Try again|Esc Stay"},
         true},
        {"30 × 2: keys packed over two rows, no loss line fits: not seen",
         held({"a.md"}, false, false),
         30,
         2,
         false,
         30,
         {"K2:y Quit anyway|q Try again", "K2:Esc Stay"},
         false},
        {"12 wide: one pair a row, labels cut beside their keys",
         held({"a.md"}, false, false),
         12,
         4,
         false,
         12,
         {"D:Lost on…", "K2:y Quit anyw…", "K2:q Try again", "K2:Esc Stay"},
         true},
        {"settings busy: the explanation and only y and Esc",
         busy,
         80,
         24,
         true,
         64,
         {"Another program is writing the settings just now. Quondel quits", "as soon as they are saved.", "",
          "D:Quitting now loses the changes to the settings and the open", "D:tabs; the notes are saved.", "",
          "K4:y Quit anyway|Esc Stay"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is computed from the model and the size alone, without a buffer, so these
        // cases test wrapping and dropping of rows apart from any drawing.
        const QuitLayout laid = quit_layout(c.model, c.w, c.h);
        EXPECT_EQ(laid.boxed, c.boxed);
        EXPECT_EQ(laid.width, c.width);
        EXPECT_EQ(shown(laid.rows), c.rows);
        EXPECT_EQ(laid.seen, c.seen);
    }
}

TEST(QuitRows, LimitsWithEllipsis) {
    struct Case {
        std::vector<std::string> lines;
        std::size_t n;
        std::size_t width;
        std::vector<std::string> expected;
    };
    // The "…" marks dropped lines and must itself fit the width: "two" has room for it, but
    // "0123456789" already fills 10 columns and loses its last character. With a limit of 0 there
    // is no line to carry the mark, so the result is empty.
    const Case cases[] = {
        {{"one", "two"}, 2, 10, {"one", "two"}},
        {{"one", "two", "three"}, 2, 10, {"one", "two…"}},
        {{"0123456789", "x"}, 1, 10, {"012345678…"}},
        {{"one", "two"}, 0, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(quit_rows(c.lines, c.n, c.width), c.expected);
    }
}

// What the screen shows: the box in the title's style with the title in the top border, the rows inside
// with their looks, and the whole screen without a border on a small screen.
TEST(QuitAsk, DrawsBoxedAndWholeScreen) {
    struct Case {
        const char* name;
        v::Model model;
        bool colours;
        std::uint16_t w, h;
        std::vector<std::pair<std::uint16_t, std::string>> rows;  // (row, runs across the screen)
    };
    v::Model busy;
    busy.quit = v::QuitState::SettingsBusy;
    busy.losses.settings = true;
    const std::string x6(6, 'x');
    const std::string border = "bold fg=c15 bg=c1";
    std::string top;
    // The top border is 68 columns: two corners, the 32-column title with a blank on each side,
    // and these 32 dashes. A loop is needed because "─" is several bytes in UTF-8 and cannot be
    // repeated as a single char.
    for (int i = 0; i < 32; ++i) top += "─";
    // The box of 5 rows leaves 19 of 24 free, and a third of that, rounded down, puts it at rows 6
    // to 10. Rows 5 and 11 are listed to show that nothing is drawn just outside it. Its 68
    // columns leave 6 on either side, which is x6.
    const Case cases[] = {
        {"boxed, colours on: 3 rows inside a box of 5, a third of the free height down",
         held({"a.md"}, false, false),
         true,
         80,
         24,
         {{5, "[" + std::string(80, 'x') + "|]"},
          {6, "[" + x6 + "|][┌|" + border + "][ Not quit: not all could be saved |bold][" + top + "┐|" +
                  border + "][" + x6 + "|]"},
          {7, "[" + x6 + "|][│|" + border + "][ |][Quitting now loses the changes to “a.md”.|dim][" +
                  std::string(24, ' ') + "|][│|" + border + "][" + x6 + "|]"},
          {8,
           "[" + x6 + "|][│|" + border + "][" + std::string(66, ' ') + "|][│|" + border + "][" + x6 + "|]"},
          {9,
           "[" + x6 + "|][│|" + border +
               "][ |][y|bold fg=c6][ Quit anyway    |][q|bold fg=c6][ Try again    |][Esc|bold fg=c6][ Stay" +
               std::string(25, ' ') + "|][│|" + border + "][" + x6 + "|]"},
          {11, "[" + std::string(80, 'x') + "|]"}}},
        {"whole screen, colours off: title bold and reversed, keys bold",
         held({"a.md"}, false, false),
         false,
         40,
         5,
         {{0, "[Not quit: not all could be saved|bold+reversed][        |]"},
          {1, "[Quitting now loses the changes to|dim][       |]"},
          {4, "[y|bold][ Quit anyway    |][q|bold][ Try again    |][Esc|bold][ Stay|]"}}},
        {"settings busy: a cyan title row",
         busy,
         true,
         50,
         8,
         {{0, "[Saving the settings|bold fg=c6][" + std::string(31, ' ') + "|]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const, so the colour setting goes into a copy.
        v::Model model = c.model;
        model.colours = c.colours;
        Buffer buf(Rect{0, 0, c.w, c.h});
        // Every cell starts as "x", which tells cells left alone from cells cleared: the letters
        // must survive around the box, while inside it, and over the whole small screen, they must
        // give way to blanks.
        for (std::uint16_t y = 0; y < c.h; ++y) buf.put(0, y, std::string(c.w, 'x'), {}, c.w);
        Frame frame{buf, buf.area(), std::nullopt};
        EXPECT_TRUE(quit_ask(frame, model, buf.area()));
        // Only the rows named in the case are compared, so a change elsewhere on the screen goes
        // unnoticed unless its row is added to the list.
        for (const auto& [y, expected] : c.rows) EXPECT_EQ(runs(buf, y, 0, c.w), expected) << "row " << y;
    }
}

}  // namespace quit_ask_test
