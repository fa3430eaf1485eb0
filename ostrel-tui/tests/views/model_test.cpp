/*
 * Checks how tinted strips colours from a style, and how a Model derives its current tab and its
 * back and forward moves from plain fields. The model test changes one Model step by step, so
 * later checks build on values set earlier.
 */
#include "ostrel_tui/views/model.hpp"

#include <gtest/gtest.h>

#include "support/screen.hpp"

namespace model_test {

using namespace ostrel_tui::views;
using termkit::Color;
using termkit::Modifier;
using termkit::Style;

// Without colours a look keeps its modifiers, added and removed, and loses every colour.
TEST(Tinted, DropsColoursKeepsModifiers) {
    struct Case {
        Style style;
        std::string on, off;
    };
    const Case cases[] = {
        {Style{}.with_fg(Color::white).with_bg(Color::red).added(Modifier::Bold), "bold fg=c15 bg=c1",
         "bold"},
        {Style{}.with_fg(Color::black).with_bg(Color::yellow), " fg=c0 bg=c3", ""},
        {Style{}.with_underline_color(Color::rgb(1, 2, 3)).added(Modifier::Underlined),
         "underlined ul=rgb1,2,3", "underlined"},
        {Style{}.added(Modifier::Dim).removed(Modifier::Bold), "dim", "dim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        EXPECT_EQ(ostrel_tui::testing::style_text(tinted(c.style, true)), c.on);
        const Style off = tinted(c.style, false);
        EXPECT_EQ(ostrel_tui::testing::style_text(off), c.off);
        // The text leaves removed modifiers out: Dim added with Bold removed prints just "dim", so
        // sub has to be compared on its own.
        EXPECT_EQ(off.sub, c.style.sub);
    }
}

TEST(Model, CurrentTabAndHistory) {
    Model m;
    EXPECT_EQ(m.current_tab(), nullptr);
    EXPECT_FALSE(m.can_go_back());
    EXPECT_FALSE(m.can_go_forward());
    m.tabs = {Tab{TabKind::Note, "a.md", std::nullopt, "a", 1},
              Tab{TabKind::Agent, "", std::nullopt, "Agent", 2}};
    m.current = 1;
    ASSERT_NE(m.current_tab(), nullptr);
    EXPECT_EQ(m.current_tab()->id, 2u);
    // With two tabs, index 2 is one past the end and gives null, not the last tab.
    m.current = 2;
    EXPECT_EQ(m.current_tab(), nullptr);
    m.history_pos = 1;
    m.history_len = 3;
    EXPECT_TRUE(m.can_go_back());
    EXPECT_TRUE(m.can_go_forward());
    // Positions count from 0, so 2 is the last of 3 entries and nothing lies ahead.
    m.history_pos = 2;
    EXPECT_FALSE(m.can_go_forward());
}

}  // namespace model_test
