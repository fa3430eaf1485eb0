/*
 * Checks the style a theme gives a callout, looked up by its type name. Each name in the table is
 * tried with a coloured theme and with a plain one, where bold has to carry the emphasis alone.
 */
#include <gtest/gtest.h>

#include "ostrel_tui/theme/theme.hpp"

namespace callout_test {

using ostrel_tui::theme::Theme;
using termkit::Color;

TEST(ThemeCallout, ColourByTypeBoldWithoutBackground) {
    struct Case {
        const char* name;
        std::optional<Color> fg;
    };
    // Capitals must not matter ("CITE", "Danger"). The empty name and "warnings" expect the blue
    // of "note".
    const Case cases[] = {
        {"quote", Color::reset()},   {"CITE", Color::reset()}, {"bug", Color::red},
        {"Danger", Color::red},      {"missing", Color::red},  {"tip", Color::green},
        {"important", Color::green}, {"faq", Color::yellow},   {"Attention", Color::yellow},
        {"example", Color::magenta}, {"note", Color::blue},    {"info", Color::blue},
        {"todo", Color::blue},       {"", Color::blue},        {"warnings", Color::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const termkit::Style on = Theme{true}.callout(c.name);
        // Color::reset() is a colour that is set, so a quote differs from the empty fg expected
        // without colours.
        EXPECT_EQ(on.fg, c.fg);
        EXPECT_FALSE(on.bg);
        EXPECT_TRUE(on.add.has(termkit::Modifier::Bold));
        const termkit::Style off = Theme{false}.callout(c.name);
        EXPECT_FALSE(off.fg);
        EXPECT_TRUE(off.add.has(termkit::Modifier::Bold));
    }
}

}  // namespace callout_test
