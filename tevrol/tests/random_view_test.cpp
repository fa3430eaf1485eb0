// Drawing random texts in random areas and settings: the buffer stays sound, the cursor cell lies in the
// text area whenever the cursor's row is a row of the text, and the top row keeps the cursor in view.
#include <gtest/gtest.h>

#include <random>

#include "support/marked.hpp"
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

}  // namespace
}  // namespace tevrol::view
