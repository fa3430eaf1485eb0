/*
 * Renders editor states into in-memory cell buffers and compares the drawn rows, the cell styles
 * and the values that rendering leaves in the state. A test sets up the text, cursor and view
 * options, draws once, then reads both the buffer and state.view, since render stores the cursor
 * cell, the text area, the scroll offset and the number of lines shown there. Expected positions
 * are therefore valid only after the draw. The last tests leave the editor out and check the
 * status line, span wrapping and tab replacement directly.
 */
#include "tevrol/view/view.hpp"

#include <gtest/gtest.h>

#include "support/marked.hpp"
#include "tevrol/view/internal.hpp"
#include "tevrol/view/render_line.hpp"

namespace tevrol::view {
namespace {

using termkit::Buffer;
using termkit::Rect;
using testing::Editor;

// Shared by the tests both as the source of expected colours and as the base for themes without a
// status line. It is const, so a test that needs another cursor style changes a theme of its own.
const EditorTheme theme = EditorTheme::default_theme();

// The state is taken by reference because callers read what render wrote to s.view afterwards. The
// buffer has exactly the drawn area, so rows[0] is the area's top row.
std::vector<std::string> draw(state::EditorState& s, Rect area,
                              EditorTheme t = EditorTheme::default_theme()) {
    Buffer buf(area);
    EditorView(s).theme(std::move(t)).render(area, buf);
    auto rows = buf.rows();
    // Trailing blanks go so that expected rows can be written short. On a row of blanks
    // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is erased and
    // compares equal to "".
    for (auto& r : rows) r.erase(r.find_last_not_of(' ') + 1);
    return rows;
}

termkit::Style cell_style(const Buffer& b, std::uint16_t x, std::uint16_t y) {
    return b.at(x, y).style();
}

TEST(EditorViewTest, WrapsLinesAndShowsTheStatusLine) {
    Editor e("aaa bbb\n|x");
    auto rows = draw(e.state, {0, 0, 5, 4});
    EXPECT_EQ(rows, (std::vector<std::string>{"aaa", "bbb", "x", "Norma"}));  // the mode box cut at 5
    EXPECT_EQ(e.state.view.cursor_cell, (std::pair<std::uint16_t, std::uint16_t>{0, 2}));
    // Counts lines of the text, not screen rows: three rows are filled, but by two lines.
    EXPECT_EQ(e.state.view.lines_shown, 2u);
    EXPECT_EQ(e.state.view.area, (termkit::Rect{0, 0, 5, 3}));
}

// The cursor cell never lands outside the text area, whatever the gutter or the characters at its edge.
TEST(EditorViewTest, TheCursorCellStaysInsideTheTextArea) {
    // An empty `cell` means that no cursor cell may be reported at all, as when the gutter uses up
    // the width.
    struct Case {
        const char* name;
        std::string text;
        Position cursor;
        bool wrap;
        state::view::LineNumbers numbers;
        std::uint16_t width;
        std::optional<std::pair<std::uint16_t, std::uint16_t>> cell;
    };
    // 99 line breaks leave an empty hundredth line, so line numbers need three digits. With the
    // blank after them the gutter is 4 columns wide, just the pane width of the first case.
    std::string hundred;
    for (int i = 0; i < 99; ++i) hundred += "x\n";
    const Case cases[] = {
        {"a gutter as wide as the pane leaves no room for a cursor",
         hundred,
         {0, 0},
         true,
         state::view::LineNumbers::Absolute,
         4,
         std::nullopt},
        {"a gutter wider than the pane",
         hundred,
         {3, 0},
         false,
         state::view::LineNumbers::Relative,
         2,
         std::nullopt},
        {"a combining mark after the last shown column, no wrap",
         "abcde\u0301",
         {0, 5},
         false,
         state::view::LineNumbers::None,
         5,
         std::pair<std::uint16_t, std::uint16_t>{4, 0}},
        {"a combining mark at the edge, wrapped",
         "abcde\u0301",
         {0, 5},
         true,
         state::view::LineNumbers::None,
         5,
         std::pair<std::uint16_t, std::uint16_t>{4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state::EditorState s{Lines::from_text(c.text)};
        s.cursor = c.cursor;
        s.view.wrap = c.wrap;
        s.view.line_numbers = c.numbers;
        const Rect area{0, 0, c.width, 3};
        // Larger than the drawn area on the right and below, so that a write past the edge lands
        // in a cell the loop can inspect instead of outside the buffer.
        Buffer buf({0, 0, 12, 4});
        // Reversed makes a stray cursor visible even on a blank cell, which would otherwise still
        // equal a default Cell.
        termkit::Style cursor = termkit::Style{}.added(termkit::Modifier::Reversed);
        EditorTheme t = theme.hide_status_line();
        t.cursor_style = cursor;
        EditorView(s).theme(t).render(area, buf);
        EXPECT_EQ(s.view.cursor_cell, c.cell);
        for (std::uint16_t y = 0; y < 4; ++y) {
            for (std::uint16_t x = 0; x < 12; ++x) {
                if (area.contains({x, y})) continue;
                EXPECT_EQ(buf.at(x, y), termkit::Cell{}) << x << "," << y;
            }
        }
    }
}

// Column 25 is the "g". The view scrolls just far enough to put it in the last of 5 columns: 25 -
// 4 = 21, so "cdefg" shows and the cursor is in cell 4.
TEST(EditorViewTest, NoWrapScrollsSideways) {
    Editor e(std::string(20, 'a') + "bcdefghij");
    e.state.view.wrap = false;
    e.state.cursor.col = 25;
    auto rows = draw(e.state, {0, 0, 5, 1}, theme.hide_status_line());
    EXPECT_EQ(e.state.view.first_col, 21u);
    EXPECT_EQ(rows[0], "cdefg");
    EXPECT_EQ(e.state.view.cursor_cell, (std::pair<std::uint16_t, std::uint16_t>{4, 0}));
}

TEST(EditorViewTest, SelectionWinsOverHighlightsAndTheFirstHighlightWins) {
    Editor e("abcdef");
    auto red = termkit::Style{}.with_fg(termkit::Color::red);
    auto blue = termkit::Style{}.with_fg(termkit::Color::blue);
    // Both ends of a range are included: red covers columns 1 to 3 and blue 2 to 4. Column 2 has
    // both and must be red, column 3 is also selected, and column 4 is blue alone.
    e.state.highlights = {{{0, 1}, {0, 3}, red}, {{0, 2}, {0, 4}, blue}};
    e.state.selection = state::Selection{std::nullopt, {0, 3}, {0, 3}, false};
    e.state.cursor = {0, 5};
    Buffer buf({0, 0, 8, 2});
    EditorView(e.state).render({0, 0, 8, 2}, buf);
    EXPECT_EQ(cell_style(buf, 0, 0).fg, theme.base.fg);
    EXPECT_EQ(cell_style(buf, 1, 0).fg, termkit::Color::red);
    EXPECT_EQ(cell_style(buf, 1, 0).bg, theme.base.bg);  // a highlight keeps the base background
    EXPECT_EQ(cell_style(buf, 2, 0).fg, termkit::Color::red);
    EXPECT_EQ(cell_style(buf, 3, 0).bg, theme.selection_style.bg);
    EXPECT_EQ(cell_style(buf, 4, 0).fg, termkit::Color::blue);
    EXPECT_EQ(cell_style(buf, 5, 0).bg, theme.cursor_style.bg);
}

// No Enter is typed, so the editor is still in Search mode with the match marked. The match covers
// columns 4 and 5; the cursor sits on 4, so the mark is checked on 5 and its absence on the
// neighbours 3 and 6.
TEST(EditorViewTest, SearchMatchIsMarkedInSearchMode) {
    Editor e("x\nx\n1234äöxy");
    e.type("/äö");
    ASSERT_EQ(e.state.cursor, (Position{2, 4}));
    Buffer buf({0, 0, 14, 4});
    EditorView(e.state).render({0, 0, 14, 4}, buf);
    EXPECT_NE(cell_style(buf, 3, 2).bg, theme.selection_style.bg);
    EXPECT_EQ(cell_style(buf, 5, 2).bg, theme.selection_style.bg);
    EXPECT_NE(cell_style(buf, 6, 2).bg, theme.selection_style.bg);
    EXPECT_EQ(buf.rows()[3].substr(0, buf.rows()[3].find_last_not_of(' ') + 1), "  Search  /äö");
}

// The cursor's row shows its own number, 11, at the left of the gutter; the others show their
// distance at the right. Row 9 is 1 away and row 12 is 2 away. With 120 lines the gutter takes
// three digits and a blank, so the text starts at x 4.
TEST(EditorViewTest, RelativeLineNumbers) {
    std::string text;
    for (int i = 0; i < 120; ++i) text += (i ? "\n" : "") + std::string("l");
    Editor e(text);
    e.state.cursor = {10, 0};
    e.state.view.line_numbers = state::view::LineNumbers::Relative;
    e.state.view.top_row = 9;
    auto rows = draw(e.state, {0, 0, 10, 4}, theme.hide_status_line());
    EXPECT_EQ(rows[0], "  1 l");
    EXPECT_EQ(rows[1], "11  l");
    EXPECT_EQ(rows[3], "  2 l");
    EXPECT_EQ(e.state.view.area.x, 4u);
}

// The area starts at (2, 1) to prove that the cursor cell is given in buffer coordinates, not
// relative to the area. Lines{} has no row at all, yet a cursor must be drawn.
TEST(EditorViewTest, EmptyEditorDrawsTheCursorAtTheTopLeft) {
    state::EditorState s{Lines{}};
    Buffer buf({2, 1, 6, 3});
    EditorView(s).render({2, 1, 6, 3}, buf);
    EXPECT_EQ(s.view.cursor_cell, (std::pair<std::uint16_t, std::uint16_t>{2, 1}));
    EXPECT_EQ(cell_style(buf, 2, 1).bg, theme.cursor_style.bg);
    EXPECT_EQ(s.view.lines_shown, 0u);
}

TEST(EditorViewTest, HiddenStatusLineGivesTheTextTheFullHeight) {
    Editor e("a\nb\nc");
    auto rows = draw(e.state, {0, 0, 4, 3}, theme.hide_status_line());
    EXPECT_EQ(rows, (std::vector<std::string>{"a", "b", "c"}));
}

// Cells count differently from columns: the tab fills cells 0 to 3, x is in 4, the wide character
// in 5 and 6, so column 3, the y, is in cell 7.
TEST(EditorViewTest, TabsAndWideCharacters) {
    Editor e("\tx界y");
    e.state.view.tab_width = 4;
    e.state.cursor.col = 3;
    auto rows = draw(e.state, {0, 0, 10, 1}, theme.hide_status_line());
    EXPECT_EQ(rows[0], "    x界y");
    EXPECT_EQ(e.state.view.cursor_cell, (std::pair<std::uint16_t, std::uint16_t>{7, 0}));
}

// Control and direction characters reach the terminal only as their escapes, as everywhere else in the
// program: each takes the columns of its escape, and a row too narrow for one shows what fits of it.
TEST(EditorViewTest, ControlAndDirectionCharactersShowAsTheirEscapes) {
    // `col` is the cursor's column in the text and `cursor` the cell it must reach. In the first
    // case "abc" takes 3 cells and the escape 8, so column 4, the "d", is drawn in cell 11. A
    // combining mark after an escape takes no cell but still counts as a column.
    struct Case {
        const char* name;
        std::string text;
        std::size_t col;
        bool wrap;
        std::uint16_t width;
        std::vector<std::string> rows;
        std::pair<std::uint16_t, std::uint16_t> cursor;
    };
    const Case cases[] = {
        {"right-to-left override", "abc\u202Edef", 4, false, 20, {"abc\\u{202e}def"}, {11, 0}},
        {"escape, and a mark after it left out", "a\x1b\u0301b", 3, false, 20, {"a\\u{1b}b"}, {7, 0}},
        {"isolates, a separator, C1 and DEL",
         "\u2066x\u2069\u2028\u0085\x7f",
         1,
         false,
         50,
         {"\\u{2066}x\\u{2069}\\u{2028}\\u{85}\\u{7f}"},
         {8, 0}},
        {"wrapped, cut at the row's end", "ab\u202Ecd", 3, true, 6, {"ab", "\\u{202", "cd"}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(c.text);
        e.state.view.wrap = c.wrap;
        e.state.cursor.col = c.col;
        // The height is the number of expected rows, so the comparison needs no blank rows at the
        // end.
        auto rows = draw(e.state, {0, 0, c.width, static_cast<std::uint16_t>(c.rows.size())},
                         theme.hide_status_line());
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(e.state.view.cursor_cell, c.cursor);
    }
}

// Right alignment also swaps the order, with the search text at the left edge. Centering goes by
// the mode alone: "Search" has 9 blanks before it and 9 columns after it in the 24, and the search
// text follows inside those.
TEST(StatusLineTest, Alignments) {
    auto line = EditorStatusLine::default_line();
    line.mode = "Search";
    line.search = "ab";
    for (auto [a, want] : {std::pair{status_line::Alignment::Left, "  Search  /ab"},
                           std::pair{status_line::Alignment::Right, "/ab             Search"},
                           std::pair{status_line::Alignment::Center, "         Search  /ab"}}) {
        line.alignment = a;
        Buffer buf({0, 0, 24, 1});
        line.render({0, 0, 24, 1}, buf);
        auto row = buf.rows()[0];
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, want);
    }
}

TEST(Spans, WrapAndFindPosition) {
    std::vector<termkit::Span> spans{{"aaa ", termkit::Style{}},
                                     {"bbb", termkit::Style{}.with_fg(termkit::Color::red)}};
    auto rows = wrap_spans(spans, 5, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].text, "aaa ");
    EXPECT_EQ(rows[1][0].text, "bbb");
    EXPECT_TRUE(wrap_spans({}, 5, 2).empty());
    // The tab takes 4 columns and the wide character 2, so the character at index 2 starts at
    // column 6.
    EXPECT_EQ(internal::find_position_in_spans({{"\t界b", {}}}, 2, 4), 6u);
    // A tab becomes a fixed number of blanks, not a jump to the next tab stop: after the "a" a
    // stop at 3 would give only two.
    EXPECT_EQ(helper::replace_tabs_in_span({"a\tb", {}}, 3).text, "a   b");
}

}  // namespace
}  // namespace tevrol::view
