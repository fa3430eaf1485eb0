/*
 * Checks the geometry that widgets are placed with: splitting an area by constraints, rectangle
 * arithmetic up to the 16-bit limit, and the place of a scrollbar's thumb. The scrollbar is drawn
 * into a small buffer and read back as a string.
 */
#include "termkit/layout.hpp"

#include <gtest/gtest.h>

#include "termkit/buffer.hpp"
#include "termkit/scrollbar.hpp"

namespace termkit {
namespace {

using C = Constraint;

TEST(Layout, Split) {
    // Rectangles are x, y, width, height. Fixed lengths are served first and the mins share the
    // rest: 11 - 3 leaves 8, so 4 each. In a space too small, later parts shrink to zero but still
    // appear in the result.
    struct Case {
        const char* name;
        Rect area;
        Direction dir;
        std::vector<Constraint> constraints;
        std::vector<Rect> parts;
    } cases[] = {
        {"screen rows",
         {0, 0, 80, 24},
         Direction::Vertical,
         {C::length(1), C::length(1), C::min(1), C::length(1)},
         {{0, 0, 80, 1}, {0, 1, 80, 1}, {0, 2, 80, 21}, {0, 23, 80, 1}}},
        {"side panes",
         {2, 3, 120, 10},
         Direction::Horizontal,
         {C::length(30), C::min(0), C::length(30)},
         {{2, 3, 30, 10}, {32, 3, 60, 10}, {92, 3, 30, 10}}},
        {"two mins share",
         {0, 0, 11, 1},
         Direction::Horizontal,
         {C::min(2), C::length(3), C::min(2)},
         {{0, 0, 4, 1}, {4, 0, 3, 1}, {7, 0, 4, 1}}},
        {"no min: last takes the rest",
         {0, 0, 10, 4},
         Direction::Vertical,
         {C::length(1), C::length(1)},
         {{0, 0, 10, 1}, {0, 1, 10, 3}}},
        {"too small",
         {0, 0, 10, 2},
         Direction::Vertical,
         {C::length(1), C::min(1), C::length(1)},
         {{0, 0, 10, 1}, {0, 1, 10, 1}, {0, 2, 10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.area, c.dir, c.constraints), c.parts);
    }
}

TEST(Rect, IntersectionUnionAndSaturation) {
    const Rect a{2, 2, 4, 4};
    // x runs from max(2, 4) to min(6, 14) and y from 2 to min(6, 3), which leaves 2 by 1 cells.
    EXPECT_EQ(a.intersection({4, 0, 10, 3}), (Rect{4, 2, 2, 1}));
    EXPECT_TRUE(a.intersection({10, 10, 2, 2}).is_empty());
    EXPECT_EQ(a.union_with({0, 5, 1, 5}), (Rect{0, 2, 6, 8}));
    EXPECT_TRUE(a.contains({5, 5}));
    // The right edge is exclusive: 2 + 4 = 6 is the first column outside.
    EXPECT_FALSE(a.contains({6, 5}));
    const Rect edge{65530, 65530, 100, 100};
    // 65530 + 100 does not fit in 16 bits, so the edge stops at 65535 instead of wrapping round,
    // which leaves a width of 5.
    EXPECT_EQ(edge.right(), 65535);
    EXPECT_EQ(edge.intersection({0, 0, 65535, 65535}), (Rect{65530, 65530, 5, 5}));
    EXPECT_EQ(a.inner(1, 1), (Rect{3, 3, 2, 2}));
    // The margin comes off both sides: 3 + 3 is more than the width of 4, so the result is empty
    // rather than a wrapped, huge width.
    EXPECT_TRUE(a.inner(3, 0).is_empty());
}

TEST(Scrollbar, ThumbSizeAndPlace) {
    struct Case {
        ScrollbarState state;
        std::string column;
    } cases[] = {
        {{10, 0, 10}, "##.."},                              // half shown, at the top
        {{10, 10, 10}, "..##"},                             // at the bottom
        {{10, 5, 10}, ".##."},  {{1000, 500, 10}, "..#."},  // at least one row
        {{0, 0, 10}, "####"},   {{5, 99, 0}, "...#"},       // position past the end is the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Buffer buf(Rect{0, 0, 3, 4});
        Scrollbar bar;
        bar.thumb = "#";
        bar.track = ".";
        bar.render(buf.area(), buf, c.state);
        std::string column;
        // The bar takes the last column of its area, x = 2 in a width of 3.
        for (std::uint16_t y = 0; y < 4; ++y) column += buf.at(2, y).symbol;
        EXPECT_EQ(column, c.column);
    }
}

}  // namespace
}  // namespace termkit
