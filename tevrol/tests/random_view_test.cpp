// Drawing random texts in random areas and settings: the buffer stays sound, the cursor cell lies in the
// text area whenever the cursor's row is a row of the text, the top row keeps the cursor in view, and the
// cells are those the line's spans give.
#include <gtest/gtest.h>

#include <random>

#include "support/marked.hpp"
#include "tevrol/view/internal.hpp"
#include "tevrol/view/render_line.hpp"
#include "tevrol/view/view.hpp"

namespace tevrol::view {
namespace {

TEST(RandomView, DrawsSoundFrames) {
    std::mt19937 rng(5);
    static const std::u32string alphabet = U"ab \t界é\u0301\x01x";
    for (int round = 0; round < 400; ++round) {
        std::vector<Line> rows(rng() % 8);
        for (auto& r : rows) {
            std::size_t n = rng() % 30;
            for (std::size_t i = 0; i < n; ++i) r.push_back(alphabet[rng() % alphabet.size()]);
        }
        state::EditorState s{Lines(rows)};
        s.cursor = {rng() % (rows.size() + 2), rng() % 35};
        s.mode = static_cast<state::EditorMode>(rng() % 4);
        s.view.wrap = rng() % 2;
        s.view.tab_width = rng() % 5;
        s.view.top_row = rng() % 10;
        s.view.top_subrow = rng() % 4;
        s.view.first_col = rng() % 40;
        s.view.line_numbers = static_cast<state::view::LineNumbers>(rng() % 3);
        if (rng() % 3 == 0)
            s.selection = state::Selection{
                std::nullopt, {rng() % 9, rng() % 9}, {rng() % 9, rng() % 9}, rng() % 2 == 0};
        termkit::Rect area{static_cast<std::uint16_t>(rng() % 3), static_cast<std::uint16_t>(rng() % 3),
                           static_cast<std::uint16_t>(rng() % 12), static_cast<std::uint16_t>(rng() % 6)};
        termkit::Buffer buf({0, 0, 16, 10});
        auto theme = EditorTheme::default_theme();
        if (rng() % 2) theme = theme.hide_status_line();
        EditorView(s).theme(theme).render(area, buf);
        ASSERT_TRUE(buf.check_invariant()) << "round " << round;
        const auto& a = s.view.area;
        if (s.cursor.row < s.lines.size() && a.width > 0 && a.height > 0) {
            ASSERT_TRUE(s.view.cursor_cell);
            EXPECT_GE(s.view.cursor_cell->first, a.x) << "round " << round;
            EXPECT_LT(s.view.cursor_cell->first, a.right()) << "round " << round;
            EXPECT_GE(s.view.cursor_cell->second, a.y) << "round " << round;
            EXPECT_LT(s.view.cursor_cell->second, a.bottom()) << "round " << round;
        }
    }
}

// The frame as the plain composition of the span functions draws it: each shown line styled into spans,
// wrapped into rows of spans (the top line's rows above the top screen row left out) and drawn row by row.
termkit::Buffer drawn_by_spans(const state::EditorState& s, termkit::Rect area, const EditorTheme& theme,
                               termkit::Rect screen) {
    termkit::Buffer buf(screen);
    buf.fill(area, theme.base);
    const state::ViewState& v = s.view;
    const termkit::Rect text = v.area;
    std::vector<state::Selection> selections;
    if (s.selection) selections.push_back(*s.selection);
    std::size_t y = 0;
    for (std::size_t row = v.top_row; row < s.lines.size() && y < text.height; ++row) {
        const auto spans = internal::line_into_spans_with_selections(s.lines[row], selections, s.highlights,
                                                                     row, v.wrap ? 0 : v.first_col,
                                                                     theme.base, theme.selection_style);
        RenderLine line;
        if (v.wrap) {
            line.rows = wrap_spans(spans, text.width, v.tab_width);
            if (row == v.top_row)
                line.rows.erase(line.rows.begin(), line.rows.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                           v.top_subrow, line.rows.size())));
        } else {
            line.rows.push_back(spans);
        }
        const termkit::Rect rest{text.x, static_cast<std::uint16_t>(text.y + y), text.width,
                                 static_cast<std::uint16_t>(text.height - y)};
        y += std::max<std::size_t>(1, line.render(rest, buf, v.tab_width));
    }
    if (v.cursor_cell) {
        if (termkit::Cell* c = buf.cell({v.cursor_cell->first, v.cursor_cell->second}))
            c->set_style(theme.cursor_style);
    }
    return buf;
}

// Lines of wide, combining, control characters and tabs, wrapped or scrolled, with highlights and a selection
// across rows: every cell (symbol and style) is the one the span functions give. Half the rounds give the
// highlights when the view asks, which it does for the rows it draws only. A third of the rounds draw on a
// screen that cuts the area on the right or at the bottom.
TEST(RandomView, DrawsTheCellsOfItsLinesSpans) {
    std::mt19937 rng(11);
    static const std::u32string alphabet = U"ab  \t界é\u0301\x01x\u200b😀";
    const termkit::Style looks[] = {termkit::Style{}.with_fg(termkit::Color::red),
                                    termkit::Style{}.added(termkit::Modifier::Bold),
                                    termkit::Style{}.with_bg(termkit::Color::blue)};
    for (int round = 0; round < 600; ++round) {
        std::vector<Line> rows(1 + rng() % 8);
        for (auto& r : rows) {
            const std::size_t n = rng() % 40;
            for (std::size_t i = 0; i < n; ++i) r.push_back(alphabet[rng() % alphabet.size()]);
        }
        state::EditorState s{Lines(rows)};
        s.cursor = {rng() % rows.size(), rng() % 40};
        s.mode = static_cast<state::EditorMode>(rng() % 3);
        s.view.wrap = rng() % 3 != 0;
        s.view.tab_width = rng() % 5;
        s.view.top_row = rng() % 8;
        s.view.top_subrow = rng() % 4;
        s.view.first_col = rng() % 20;
        if (rng() % 3 == 0)
            s.selection = state::Selection{
                std::nullopt, {rng() % 8, rng() % 30}, {rng() % 8, rng() % 30}, rng() % 4 == 0};
        std::vector<state::Highlight> marks(rng() % 6);
        for (auto& h : marks) h = {{rng() % 8, rng() % 30}, {rng() % 8, rng() % 30}, looks[rng() % 3]};
        const termkit::Rect area{static_cast<std::uint16_t>(rng() % 3), static_cast<std::uint16_t>(rng() % 3),
                                 static_cast<std::uint16_t>(1 + rng() % 12),
                                 static_cast<std::uint16_t>(1 + rng() % 6)};
        const EditorTheme theme = EditorTheme::default_theme().hide_status_line();
        const termkit::Rect screen = rng() % 3 == 0
                                         ? termkit::Rect{0, 0, static_cast<std::uint16_t>(2 + rng() % 12),
                                                         static_cast<std::uint16_t>(2 + rng() % 7)}
                                         : termkit::Rect{0, 0, 16, 10};
        termkit::Buffer buf(screen);
        EditorView view(s);
        view.theme(theme);
        std::optional<std::pair<std::size_t, std::size_t>> asked;
        if (rng() % 2) {
            view.highlighter([&](std::size_t first, std::size_t end) {
                asked = {first, end};
                return marks;
            });
        } else {
            s.set_highlights(marks);
        }
        view.render(area, buf);
        if (asked) {
            const std::size_t top = s.view.top_row;
            EXPECT_EQ(*asked, std::pair(top, std::min(rows.size(), top + s.view.area.height)))
                << "round " << round;
        }
        const termkit::Buffer want = drawn_by_spans(s, area, theme, screen);
        for (std::uint16_t y = 0; y < screen.height; ++y) {
            for (std::uint16_t x = 0; x < screen.width; ++x) {
                ASSERT_EQ(buf.at(x, y), want.at(x, y)) << "round " << round << " cell " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace tevrol::view
