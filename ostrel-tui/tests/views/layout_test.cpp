/*
 * Checks how a screen is divided into rows for tabs, path and status with the left, main and right
 * panes between them, and which pane a given cell belongs to. A helper builds a model from the two
 * pane flags and the focus, and layout turns it and a rectangle into optional panes. The tables
 * pin exact figures around the limits of 30, 60 and 100 columns. The last test runs through all
 * sizes up to 400 × 200 and checks rules between the rectangles instead of figures.
 */
#include "ostrel_tui/draw/layout.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace layout_test {

using ostrel_tui::draw::layout;
using ostrel_tui::draw::Panes;
using ostrel_tui::views::Focus;
using ostrel_tui::views::Model;
using termkit::Rect;

// The flags say which panes are wanted. The layout may still leave one out, as at 99 columns,
// where only one of two fits.
Model panes_model(bool left, bool right, Focus focus) {
    Model m;
    m.left_shown = left;
    m.right_shown = right;
    m.focus = focus;
    return m;
}

// Turns a missing pane into 0, so a table row can say with a plain number that the pane is left
// out.
std::uint16_t width_of(const std::optional<Rect>& r) {
    return r ? r->width : 0;
}

TEST(Layout, TooSmallScreenHasNone) {
    struct Case {
        std::uint16_t w, h;
        bool has;
    };
    // 30 × 6 is the smallest screen with a layout. Each limit is also tried one below with the
    // other side large enough: 29 columns or 5 rows give none.
    const Case cases[] = {{29, 40, false}, {80, 5, false}, {30, 6, true},   {0, 0, false},
                          {30, 5, false},  {29, 6, false}, {400, 200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(layout(Rect{0, 0, c.w, c.h}, Model{}).has_value(), c.has);
    }
    const auto small = layout(Rect{0, 0, 30, 6}, Model{});
    ASSERT_TRUE(small);
    // Tabs, path and status take one row each, so 6 rows leave 3 for the main pane, and the status
    // line is row 5.
    EXPECT_EQ(small->main.height, 3);
    EXPECT_EQ(small->status, (Rect{0, 5, 30, 1}));
}

// Widths of left, main and right for the shown panes, the focus and the screen width.
TEST(Layout, SidePaneWidths) {
    // From 100 columns both wanted panes show. From 60 to 99 only one does: the left, unless the
    // right has the focus or is the only one wanted. Below 60 a wanted pane shows only while it
    // has the focus, and then covers the whole main row, which is what narrow means.
    struct Case {
        std::uint16_t w;
        bool left, right;
        Focus focus;
        std::uint16_t expect_left, expect_main, expect_right;
        bool narrow;
    };
    // A side pane beside the main one gets a quarter of the width, rounded down and held between
    // 22 and 40: 99 gives 24, 80 would give 20 and is raised to 22, 400 would give 100 and is cut
    // to 40. The main pane takes the rest, as in 80 - 22 = 58.
    const Case cases[] = {
        {80, true, true, Focus::Main, 22, 58, 0, false},    {120, true, true, Focus::Main, 30, 60, 30, false},
        {200, true, true, Focus::Main, 40, 120, 40, false}, {60, true, true, Focus::Main, 22, 38, 0, false},
        {100, true, true, Focus::Main, 25, 50, 25, false},  {99, true, true, Focus::Right, 0, 75, 24, false},
        {99, true, true, Focus::Left, 24, 75, 0, false},    {99, false, true, Focus::Main, 0, 75, 24, false},
        {400, false, true, Focus::Left, 0, 360, 40, false}, {60, false, false, Focus::Main, 0, 60, 0, false},
        {59, true, true, Focus::Left, 59, 59, 0, true},     {59, true, true, Focus::Right, 0, 59, 59, true},
        {59, true, true, Focus::Main, 0, 59, 0, false},     {59, false, true, Focus::Left, 0, 59, 0, false},
        {30, true, false, Focus::Left, 30, 30, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + (c.left ? " left" : "") + (c.right ? " right" : "") + " focus " +
                     std::to_string(static_cast<int>(c.focus)));
        const auto p = layout(Rect{0, 0, c.w, 24}, panes_model(c.left, c.right, c.focus));
        ASSERT_TRUE(p);
        EXPECT_EQ(width_of(p->left), c.expect_left);
        EXPECT_EQ(p->main.width, c.expect_main);
        EXPECT_EQ(width_of(p->right), c.expect_right);
        EXPECT_EQ(p->narrow, c.narrow);
        if (c.narrow) {
            // Here the side pane and the main pane are the same rectangle, so their widths do not
            // add up to the screen: at 59 columns both are 59 wide.
            EXPECT_EQ(p->left ? *p->left : *p->right, p->main);
        }
    }
}

TEST(Layout, RowsFromTopToBottomAtTheScreensOffset) {
    // The screen starts away from the origin, so a pane placed without adding its x and y would be
    // noticed. The main pane begins at 3 + 30 = 33 and the right one at 33 + 60 = 93. Of 40 rows
    // three are single lines, which leaves 37, and the status line is at 5 + 39 = 44.
    const auto p = layout(Rect{3, 5, 120, 40}, panes_model(true, true, Focus::Main));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->tabs, (Rect{3, 5, 120, 1}));
    EXPECT_EQ(p->path, (Rect{3, 6, 120, 1}));
    EXPECT_EQ(p->left, (Rect{3, 7, 30, 37}));
    EXPECT_EQ(p->main, (Rect{33, 7, 60, 37}));
    EXPECT_EQ(p->right, (Rect{93, 7, 30, 37}));
    EXPECT_EQ(p->status, (Rect{3, 44, 120, 1}));
}

// Clicks land in the pane drawn at their cell, the side pane over the main row in narrow mode.
TEST(Layout, PaneAtACell) {
    using ostrel_tui::draw::Pane;
    using ostrel_tui::draw::pane_at;
    struct Case {
        std::uint16_t w;
        Focus focus;
        std::uint16_t x, y;
        std::optional<Pane> pane;
    };
    // Edges are tried from both sides: at 120 columns the left pane ends at x 29, the main pane
    // covers 30 to 89 and the right one starts at 90. x 120 and y 24 are the first cells outside.
    // At 80 columns with the focus on the right, the right pane replaces the left one, so x 0 is
    // in the main pane.
    const Case cases[] = {
        {120, Focus::Main, 0, 0, Pane::Tabs},     {120, Focus::Main, 119, 1, Pane::Path},
        {120, Focus::Main, 29, 2, Pane::Left},    {120, Focus::Main, 30, 2, Pane::Main},
        {120, Focus::Main, 89, 22, Pane::Main},   {120, Focus::Main, 90, 22, Pane::Right},
        {120, Focus::Main, 50, 23, Pane::Status}, {120, Focus::Main, 120, 5, std::nullopt},
        {120, Focus::Main, 5, 24, std::nullopt},  {80, Focus::Main, 79, 5, Pane::Main},
        {80, Focus::Right, 79, 5, Pane::Right},   {80, Focus::Right, 0, 5, Pane::Main},
        {50, Focus::Left, 49, 5, Pane::Left},     {50, Focus::Right, 0, 5, Pane::Right},
        {50, Focus::Main, 0, 5, Pane::Main},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        const auto p = layout(Rect{0, 0, c.w, 24}, panes_model(true, true, c.focus));
        ASSERT_TRUE(p);
        EXPECT_EQ(pane_at(*p, {c.x, c.y}), c.pane);
    }
}

// right() and bottom() are the first column and row past the rectangle, so shared edges count as
// inside. An empty rectangle can pass too, which is why the sweep below checks is_empty
// separately.
bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

// For every screen up to 400 × 200 and every choice of panes and focus: every pane lies inside the
// screen, the rows follow each other without gaps, the main row is covered exactly (the panes do not
// overlap except in narrow mode, where the side pane is the main pane), and the status line is last.
TEST(Layout, InvariantsOverEverySize) {
    // The loop variable is a set of two bits, 1 for the left pane and 2 for the right, so 0 to 3
    // covers every choice.
    for (int shown = 0; shown < 4; ++shown) {
        for (Focus focus : {Focus::Left, Focus::Main, Focus::Right}) {
            const Model m = panes_model(shown & 1, shown & 2, focus);
            // 4 × 3 × 401 × 201 makes close to a million layouts. The checks are ASSERTs, so the
            // first bad size ends the test instead of flooding the output.
            for (std::uint16_t w = 0; w <= 400; ++w) {
                for (std::uint16_t h = 0; h <= 200; ++h) {
                    const Rect screen{0, 0, w, h};
                    const auto p = layout(screen, m);
                    if (w < 30 || h < 6) {
                        ASSERT_FALSE(p) << w << "x" << h;
                        // There is no layout to look at below the smallest size, and reading
                        // through the empty optional would be undefined.
                        continue;
                    }
                    ASSERT_TRUE(p) << w << "x" << h;
                    const std::string at = std::to_string(w) + "x" + std::to_string(h);
                    for (const Rect& r : {p->tabs, p->path, p->main, p->status}) {
                        ASSERT_TRUE(inside(r, screen)) << at;
                        ASSERT_FALSE(r.is_empty()) << at;
                    }
                    // h - 1 is an int, and braces do not allow narrowing it without the cast.
                    ASSERT_EQ(p->status, (Rect{0, static_cast<std::uint16_t>(h - 1), w, 1})) << at;
                    ASSERT_EQ(p->tabs.y, 0) << at;
                    ASSERT_EQ(p->path.y, 1) << at;
                    ASSERT_EQ(p->main.y, 2) << at;
                    // The main pane begins right under the path and ends where the status line
                    // begins, so no row is left over between them.
                    ASSERT_EQ(p->main.bottom(), h - 1) << at;
                    const std::uint16_t lw = width_of(p->left), rw = width_of(p->right);
                    if (p->narrow) {
                        // Comparing the two with != means exactly one of them is set.
                        ASSERT_TRUE(p->left.has_value() != p->right.has_value()) << at;
                        ASSERT_EQ(p->left ? *p->left : *p->right, p->main) << at;
                        ASSERT_EQ(p->main.width, w) << at;
                        continue;
                    }
                    // The 16-bit widths are added as int, so the sum cannot wrap around.
                    ASSERT_EQ(lw + p->main.width + rw, w) << at;
                    ASSERT_EQ(p->main.x, lw) << at;
                    for (const auto& side : {p->left, p->right}) {
                        if (!side) continue;
                        ASSERT_TRUE(inside(*side, screen)) << at;
                        ASSERT_EQ(side->y, p->main.y) << at;
                        ASSERT_EQ(side->height, p->main.height) << at;
                        ASSERT_FALSE(side->intersects(p->main)) << at;
                        ASSERT_TRUE(side->width >= 22 && side->width <= 40) << at;
                    }
                    // An upper bound only, as a pane that is not wanted is missing at any width.
                    // Below 60 columns it is 0, because narrow layouts have already left the loop
                    // body above.
                    ASSERT_LE((p->left ? 1 : 0) + (p->right ? 1 : 0), w >= 100 ? 2 : (w >= 60 ? 1 : 0)) << at;
                }
            }
        }
    }
}

}  // namespace layout_test
