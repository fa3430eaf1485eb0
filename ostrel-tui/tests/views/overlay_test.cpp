#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_tui/draw/field.hpp"
#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "ostrel_tui/draw/help.hpp"
#include "support/screen.hpp"

namespace overlay_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::German;
using ostrel_tui::testing::runs;
namespace v = ostrel_tui::views;
using termkit::Buffer;
using termkit::Position;
using termkit::Rect;

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

std::string line(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "─";
    return out;
}

// The text of row y between columns [x0, x1), blanks at its end dropped.
std::string text_in(const Buffer& buf, std::uint16_t y, std::uint16_t x0, std::uint16_t x1) {
    std::string out;
    for (std::uint16_t x = x0; x < x1; ++x) out += buf.at(x, y).symbol;
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The field keeps the cursor in view: the text before it scrolls out whole clusters at a time, one column
// stays free for a cursor at the end, and the cursor never passes the field's last column.
TEST(Field, ScrollAndCursor) {
    const std::string abc = "abcdefghijklmnopqrstuvwxyz0123";  // 30 columns
    struct Case {
        const char* name;
        std::uint16_t width;
        v::FieldView f;
        bool colours;
        std::string expected;
        std::optional<Position> cursor;
    };
    const Case cases[] = {
        {"cursor after 30 columns",
         20,
         {abc, 30, false},
         true,
         "[› | fg=c6][nopqrstuvwxyz0123 |]",
         Position{19, 0}},
        {"cursor early, the rest cut",
         20,
         {abc, 5, false},
         true,
         "[› | fg=c6][abcdefghijklmnop… |]",
         Position{7, 0}},
        {"wide characters scroll whole",
         20,
         {"漢字漢字漢字漢字漢字", 10, false},
         true,
         "[› | fg=c6][漢字漢字漢字漢字  |]",
         Position{18, 0}},
        {"all selected",
         12,
         {"name", 4, true},
         true,
         "[› | fg=c6][name| fg=c0 bg=c3][      |]",
         Position{6, 0}},
        {"all selected, colours off",
         12,
         {"name", 4, true},
         false,
         "[› | fg=c6][name|reversed][      |]",
         Position{6, 0}},
        {"narrower than the prefix", 1, {"abc", 3, false}, true, "[›| fg=c6]", Position{0, 0}},
        {"a cursor past the text", 12, {"ab", 9, false}, true, "[› | fg=c6][ab        |]", Position{4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buf(Rect{0, 0, c.width, 1});
        Frame frame{buf, buf.area(), std::nullopt};
        field(frame, c.colours, buf.area(),
              termkit::Span("› ", termkit::Style{}.with_fg(termkit::Color::cyan)), c.f, true);
        EXPECT_EQ(runs(buf, 0, 0, c.width), c.expected);
        EXPECT_EQ(frame.cursor, c.cursor);
    }
}

v::HelpGroup group(v::Ctx ctx, std::vector<v::HelpRow> rows) {
    return {ctx, std::move(rows)};
}

// Rows that both fit half the box share a line; the key column is the group's widest keys, at most 30.
TEST(KeyHelp, Lines) {
    const v::KeyHelp h{
        {group(v::Ctx::Everywhere,
               {{"q", "Quit"}, {"?", "Keys"}, {"Ctrl-o / Alt-←", "Go back to where you were"}}),
         group(v::Ctx::AfterG, {{"g", "First line"}}),
         group(v::Ctx::Help, {{std::string(40, 'k'), "Long keys"}, {"x", "y"}})},
        0};
    const termkit::Text text = help_lines(h, true, 56);  // half: 26
    std::vector<std::string> lines;
    for (const termkit::Line& l : text.lines) lines.push_back(ostrel_tui::testing::spans(l));
    const std::vector<std::string> expected = {
        "[Everywhere|bold fg=c5]",
        "[  |][q             | fg=c6][  Quit|][" + blanks(4) + "|][?             | fg=c6][  Keys|]",
        "[  |][Ctrl-o / Alt-←| fg=c6][  Go back to where you were|]",
        "",
        "[After g|bold fg=c5]",
        "[  Any other key: nothing.|dim]",
        "[  |][g| fg=c6][  First line|]",
        "",
        "[Help|bold fg=c5]",
        "[  |][" + std::string(40, 'k') + "| fg=c6][  Long keys|]",
        "[  |][x" + blanks(29) + "| fg=c6][  y|]",
    };
    EXPECT_EQ(lines, expected);
}

// On a 60 × 20 screen the box is 56 wide and 18 high, centred, one row below the top; it scrolls until
// the last unwrapped line reaches the bottom, and the frame records that it was drawn and how far it scrolls.
TEST(KeyHelp, BoxAndScrolling) {
    std::vector<v::HelpRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({"k" + std::to_string(i), "a description that does not pair up"});
    struct Case {
        std::size_t scroll;
        std::string first_row, last_row;  // the box's first and last inner rows
    };
    const Case cases[] = {{0, "Note", "  k14"}, {5, "  k4 ", "  k19"}, {1000, "  k24", "  k39"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scroll);
        v::Model m;
        m.vault_open = true;
        m.overlay = v::KeyHelp{{group(v::Ctx::Note, rows)}, c.scroll};
        Buffer buf(Rect{0, 0, 60, 20});
        Frame frame{buf, buf.area(), std::nullopt};
        const v::Drawn drawn = draw(frame, m);
        EXPECT_TRUE(drawn.help);
        EXPECT_EQ(drawn.help_max_scroll, 41u - 16u);  // 41 lines, 16 rows inside
        EXPECT_EQ(text_in(buf, 1, 0, 2), " ‹");
        EXPECT_EQ(text_in(buf, 1, 2, 58), "┌ Keys — Esc, q or ? closes " + line(27) + "┐");
        EXPECT_EQ(text_in(buf, 18, 2, 58), "└" + line(54) + "┘");
        EXPECT_EQ(text_in(buf, 19, 0, 7), " READ");
        for (std::uint16_t y = 2; y < 18; ++y) {
            EXPECT_EQ(text_in(buf, y, 2, 3), "│");
            EXPECT_EQ(text_in(buf, y, 57, 58), "│");
        }
        const std::string first = text_in(buf, 2, 3, 57);
        EXPECT_TRUE(first.starts_with(c.first_row)) << first;
        EXPECT_TRUE(text_in(buf, 17, 3, 57).starts_with(c.last_row)) << text_in(buf, 17, 3, 57);
    }
}

// The notes of groups wrap onto several rows each: scrolled as far as it goes, the box still ends with the
// last group's last row, however narrow the screen.
TEST(KeyHelp, ScrollsToTheLastRowWhenNotesWrap) {
    struct Case {
        std::uint16_t width, height;
    };
    const Case cases[] = {{60, 20}, {59, 20}, {40, 14}, {34, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        v::Model m;
        m.vault_open = true;
        m.overlay =
            v::KeyHelp{{group(v::Ctx::Movement, {{"j", "Down"}}), group(v::Ctx::QuitHeld, {{"y", "Quit"}}),
                        group(v::Ctx::Help, {{"q", "Close"}, {"last", "The very last row"}})},
                       1000};
        Buffer buf(Rect{0, 0, c.width, c.height});
        Frame frame{buf, buf.area(), std::nullopt};
        const v::Drawn drawn = draw(frame, m);
        const std::uint16_t bottom = static_cast<std::uint16_t>(c.height - 3);  // the box's last inner row
        const std::string last = text_in(buf, bottom, 0, c.width);
        EXPECT_NE(last.find("The very last row"), std::string::npos) << last;
        ASSERT_GT(drawn.help_max_scroll, 0u) << "the help is meant to be taller than the box";
        // One step less shows a row less: the largest offset is the one that just reaches the end.
        m.overlay = v::KeyHelp{std::get<v::KeyHelp>(m.overlay).groups, drawn.help_max_scroll - 1};
        Buffer before(Rect{0, 0, c.width, c.height});
        Frame earlier{before, before.area(), std::nullopt};
        draw(earlier, m);
        EXPECT_EQ(text_in(before, bottom, 0, c.width).find("The very last row"), std::string::npos);
    }
}

// A note wider than the box wraps onto more rows; the German titles and notes are drawn.
TEST(KeyHelp, WrapsAndTranslates) {
    v::Model m;
    m.overlay = v::KeyHelp{{group(v::Ctx::AfterCtrlW, {{"h", "Left pane"}}), group(v::Ctx::Movement, {})}, 0};
    German de;
    Buffer buf(Rect{0, 0, 40, 14});
    Frame frame{buf, buf.area(), std::nullopt};
    draw(frame, m);
    std::vector<std::string> inner;
    for (std::uint16_t y = 2; y < 9; ++y) inner.push_back(text_in(buf, y, 3, 37));
    EXPECT_TRUE(text_in(buf, 1, 2, 38).starts_with("┌ Tasten")) << text_in(buf, 1, 2, 38);
    EXPECT_EQ(inner[0], "Nach Ctrl-w");
    EXPECT_EQ(inner[1], "  Jede andere Taste: nichts.");
    EXPECT_EQ(inner[3], "");
    EXPECT_EQ(inner[4], "Bewegung (überall)");
    EXPECT_TRUE(inner[5].starts_with("  In jeder")) << inner[5];
    EXPECT_FALSE(inner[6].starts_with(" ")) << inner[6];  // a wrapped row
}

std::vector<v::PickRow> numbered(std::size_t n) {
    std::vector<v::PickRow> rows;
    for (std::size_t i = 0; i < n; ++i) rows.push_back({"item " + std::to_string(i), ""});
    return rows;
}

// The picker's box grows with its rows up to the terminal's height less 8, and the selection stays on
// screen, on the last row once it is past the first page.
TEST(Picker, Rows) {
    struct Case {
        const char* name;
        std::size_t n, selected;
        std::uint16_t height;
        std::uint16_t box_bottom;  // the row of the box's lower border
        std::string first, last;   // texts of the first and last list rows
        std::uint16_t selected_row;
    };
    const Case cases[] = {
        {"200 items, 30 rows, item 40", 200, 40, 30, 27, "item 19", "item 40", 26},
        {"200 items, 30 rows, item 3", 200, 3, 30, 27, "item 0", "item 21", 8},
        {"a selection past the rows", 3, 99, 30, 8, "item 0", "item 2", 7},
        {"a short terminal", 200, 0, 8, 6, "item 0", "item 0", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        m.height = c.height;
        m.overlay = v::PickerShown{v::PKind::QuickSwitch, {}, c.selected, numbered(c.n), {}, {}};
        Buffer buf(Rect{0, 0, 80, c.height});
        Frame frame{buf, buf.area(), std::nullopt};
        draw(frame, m);
        auto text_at = [&](std::uint16_t y) { return text_in(buf, y, 4, 76); };
        EXPECT_TRUE(text_in(buf, 2, 2, 78).starts_with("┌ Quick switcher ─")) << text_in(buf, 2, 2, 78);
        const std::string bottom = text_in(buf, c.box_bottom, 2, 78);
        EXPECT_TRUE(bottom.starts_with("└─")) << bottom;
        EXPECT_TRUE(bottom.ends_with(" Enter take · Ctrl-t new tab · Esc close ┘")) << bottom;
        EXPECT_EQ(text_at(5), c.first);
        EXPECT_EQ(text_at(static_cast<std::uint16_t>(c.box_bottom - 1)), c.last);
        EXPECT_TRUE(buf.at(4, c.selected_row).mods.has(termkit::Modifier::Reversed));
        EXPECT_TRUE(buf.at(75, c.selected_row).mods.has(termkit::Modifier::Reversed));
    }
}

// The query line: the placeholder dim with the cursor after "› " while the query is empty, else the field;
// a rule below; "No matches." when no row is left; hints right-aligned and dim, cut to half the width.
TEST(Picker, QueryAndRowLooks) {
    struct Case {
        const char* name;
        v::PKind kind;
        std::string query;
        std::vector<v::PickRow> rows;
        bool german;
        std::vector<std::string> expected;  // content rows, 72 columns each
        Position cursor;
        bool colours = true;
    };
    const std::string rule = "[" + line(72) + "|dim]";
    const Case cases[] = {
        {"empty query",
         v::PKind::Commands,
         "",
         {{"Open", "Ctrl-o"}},
         false,
         {"[› | fg=c6][Select a command…|dim][" + blanks(53) + "|]", rule,
          "[Open" + blanks(62) + "|reversed][Ctrl-o|dim+reversed]"},
         Position{6, 3}},
        {"a query, no rows",
         v::PKind::MoveTo,
         "zz",
         {},
         false,
         {"[› | fg=c6][zz" + blanks(68) + "|]", rule, "[No matches.|dim][" + blanks(61) + "|]"},
         Position{8, 3}},
        {"a long hint",
         v::PKind::Settings,
         "",
         {{"Row", std::string(50, 'h')}},
         false,
         {"[› | fg=c6][Find a setting…|dim][" + blanks(55) + "|]", rule,
          "[Row" + blanks(33) + "|reversed][" + std::string(35, 'h') + "…|dim+reversed]"},
         Position{6, 3}},
        {"German",
         v::PKind::ImportOpencode,
         "",
         {{"m", ""}},
         true,
         {"[› | fg=c6][Modell wählen…|dim][" + blanks(56) + "|]", rule, "[m" + blanks(71) + "|reversed]"},
         Position{6, 3}},
        {"colours off",
         v::PKind::Commands,
         "op",
         {{"Open", "Ctrl-o"}, {"Copy", ""}},
         false,
         {"[› op" + blanks(68) + "|]", rule, "[Open" + blanks(62) + "|reversed][Ctrl-o|dim+reversed]",
          "[Copy" + blanks(68) + "|]"},
         Position{8, 3},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<German> de;
        if (c.german) de.emplace();
        v::Model m;
        m.colours = c.colours;
        m.height = 24;
        m.overlay = v::PickerShown{c.kind, {c.query, c.query.size(), false}, 0, c.rows, {}, {}};
        Buffer buf(Rect{0, 0, 80, 24});
        Frame frame{buf, buf.area(), std::nullopt};
        draw(frame, m);
        std::vector<std::string> content;
        for (std::uint16_t y = 3; y < 3 + c.expected.size(); ++y) content.push_back(runs(buf, y, 4, 76));
        EXPECT_EQ(content, c.expected);
        EXPECT_EQ(frame.cursor, c.cursor);
    }
}

// The prompt: the field, then the problem in the error look or else the hint, dim; a secret shows one
// "•" per character with the cursor where it would be.
TEST(Prompt, Looks) {
    struct Case {
        const char* name;
        v::PromptShown p;
        bool colours;
        std::vector<std::string> expected;  // the three content rows, 60 columns
        Position cursor;
    };
    const Case cases[] = {
        {"a name",
         {"Rename file", "A new name for the file.", {"Plan", 2, false}, std::nullopt, false},
         true,
         {"[› | fg=c6][Plan" + blanks(54) + "|]", "[A new name for the file.|dim][" + blanks(36) + "|]",
          "[" + blanks(60) + "|]"},
         Position{14, 3}},
        {"a problem",
         {"Rename file", "hint", {"a/b", 3, false}, "A name cannot hold “/”.", false},
         false,
         {"[› a/b" + blanks(55) + "|]", "[A name cannot hold “/”.|bold+reversed][" + blanks(37) + "|]",
          "[" + blanks(60) + "|]"},
         Position{15, 3}},
        {"a password",
         {"Password", "", {"sécret", 3, false}, std::nullopt, true},
         true,
         {"[› | fg=c6][••••••" + blanks(52) + "|]", "[" + blanks(60) + "|]", "[" + blanks(60) + "|]"},
         Position{15, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::Model m;
        m.colours = c.colours;
        m.overlay = c.p;
        Buffer buf(Rect{0, 0, 80, 24});
        Frame frame{buf, buf.area(), std::nullopt};
        draw(frame, m);
        std::vector<std::string> content;
        for (std::uint16_t y = 3; y < 6; ++y) content.push_back(runs(buf, y, 10, 70));
        EXPECT_EQ(content, c.expected);
        EXPECT_EQ(frame.cursor, c.cursor);
        const std::string bottom = text_in(buf, 6, 8, 72);
        EXPECT_TRUE(bottom.starts_with("└")) << bottom;
        EXPECT_TRUE(bottom.ends_with(" Enter done · Esc cancel ┘")) << bottom;
    }
}

}  // namespace overlay_test
