/*
 * Draws blocks and a Clear into small buffers and compares the rows, the style runs and the inner
 * area with what is expected. The buffers start blank, so whatever a widget leaves alone shows up
 * as spaces.
 */
#include "termkit/block.hpp"

#include <gtest/gtest.h>

#include "buffer_text.hpp"

namespace termkit {
namespace {

using testing::runs;

TEST(Block, BordersTitleHintAndInner) {
    Buffer buf(Rect{0, 0, 12, 4});
    Block block;
    block.border_style = Style{}.with_fg(Color::cyan);
    block.title = Line(Span(" Title ", Style{}.added(Modifier::Bold)));
    block.hint = Line(Span(" esc ", Style{}.added(Modifier::Dim)));
    block.render(buf.area(), buf);
    EXPECT_EQ(buf.rows(),
              (std::vector<std::string>{"┌ Title ───┐", "│          │", "│          │", "└───── esc ┘"}));
    // The title takes no border colour; the border does.
    EXPECT_EQ(runs(buf, 0), "[┌|fg=cyan][ Title |bold][───┐|fg=cyan]");
    // inner() works on any rectangle, not just the one rendered: a border on each side moves the
    // corner from (3, 2) to (4, 3) and takes two from each dimension, 12x4 becoming 10x2.
    EXPECT_EQ(block.inner(Rect{3, 2, 12, 4}), (Rect{4, 3, 10, 2}));
}

// In the 1x1 case all four corners fall on one cell and the bottom right one is left standing.
// Without borders the title still takes the first row, while inner() stays the whole area.
TEST(Block, SmallAreasAndPartialBorders) {
    struct Case {
        const char* name;
        Rect area;
        std::uint8_t borders;
        std::vector<std::string> rows;
        Rect inner;
    } cases[] = {
        {"1x1", {0, 0, 1, 1}, Borders::All, {"┘   ", "    "}, {1, 1, 0, 0}},
        {"2x2", {0, 0, 2, 2}, Borders::All, {"┌┐  ", "└┘  "}, {1, 1, 0, 0}},
        {"top and bottom",
         {0, 0, 4, 3},
         Borders::Top | Borders::Bottom,
         {"Ti──", "    ", "────"},
         {0, 1, 4, 1}},
        {"none", {1, 0, 3, 2}, Borders::None, {" Tit", "    "}, {1, 0, 3, 2}},
        {"empty", {0, 0, 0, 0}, Borders::All, {"    ", "    "}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buf(Rect{0, 0, 4, 3});
        Block block;
        block.borders = c.borders;
        block.title = Line("Title");
        // Two letters leave two columns of the top border in view; "Title" would cover all four.
        if (c.borders == (Borders::Top | Borders::Bottom)) block.title = Line("Ti");
        block.render(c.area, buf);
        const auto rows = buf.rows();
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(c.rows.size())),
                  c.rows);
        EXPECT_EQ(block.inner(c.area), c.inner);
    }
}

TEST(Clear, ResetsCellsInTheArea) {
    Buffer buf(Rect{0, 0, 4, 1});
    buf.put(0, 0, "abcd", Style{}.with_bg(Color::red));
    Clear{}.render(Rect{1, 0, 2, 1}, buf);
    EXPECT_EQ(runs(buf, 0), "[a|bg=red][  |][d|bg=red]");
}

}  // namespace
}  // namespace termkit
