#include "ostrel_tui/draw/dialog.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ostrel_tui/views/model.hpp"
#include "support/screen.hpp"

namespace dialog_test {

using ostrel_tui::draw::dialog;
using ostrel_tui::draw::dialog_box;
using ostrel_tui::testing::runs;
using termkit::Buffer;
using termkit::Color;
using termkit::Modifier;
using termkit::Rect;
using termkit::Style;

TEST(Dialog, BoxAndContentArea) {
    struct Case {
        Rect screen;
        std::uint16_t w, h;
        Rect box, content;
    };
    const Case cases[] = {
        {{0, 0, 80, 24}, 76, 30, {2, 2, 76, 22}, {4, 3, 72, 20}},
        {{0, 0, 40, 24}, 64, 5, {2, 2, 36, 5}, {4, 3, 32, 3}},
        {{0, 0, 80, 24}, 20, 6, {30, 2, 20, 6}, {32, 3, 16, 4}},
        {{10, 4, 80, 24}, 20, 6, {40, 6, 20, 6}, {42, 7, 16, 4}},
        // A short screen moves the box up; too small a request still gives 1 × 3.
        {{0, 0, 80, 4}, 20, 6, {30, 1, 20, 3}, {32, 2, 16, 1}},
        {{0, 0, 80, 24}, 0, 0, {39, 2, 1, 3}, {41, 3, 0, 1}},
        {{0, 0, 3, 3}, 10, 10, {1, 0, 1, 3}, {3, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " on " +
                     std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
        EXPECT_EQ(dialog_box(c.screen, c.w, c.h), c.box);
        Buffer buf(Rect{0, 0, 100, 40});
        EXPECT_EQ(dialog(buf, c.screen, c.w, c.h, "Title", "", Style{}), c.content);
        EXPECT_TRUE(buf.check_invariant());
    }
}

// The box clears what stood under it, draws its border in the given style with the title bold at the
// top left and the hint dim at the bottom right; everything outside stays.
TEST(Dialog, DrawsOverWhatWasThere) {
    struct Case {
        bool german;
        bool colours;
        std::string top, middle, bottom;
    };
    const Case cases[] = {
        {false, true, "[x|dim fg=c1][┌|dim fg=c6][ Files |bold][───┐|dim fg=c6][x|dim fg=c1]",
         "[x|dim fg=c1][│|dim fg=c6][          |][│|dim fg=c6][x|dim fg=c1]",
         "[x|dim fg=c1][└─────|dim fg=c6][ Esc |dim][┘|dim fg=c6][x|dim fg=c1]"},
        {true, true, "[x|dim fg=c1][┌|dim fg=c6][ Dateien |bold][─┐|dim fg=c6][x|dim fg=c1]",
         "[x|dim fg=c1][│|dim fg=c6][          |][│|dim fg=c6][x|dim fg=c1]",
         "[x|dim fg=c1][└─────|dim fg=c6][ Esc |dim][┘|dim fg=c6][x|dim fg=c1]"},
        // Without colours the border keeps its modifiers.
        {false, false, "[x|dim fg=c1][┌|dim][ Files |bold][───┐|dim][x|dim fg=c1]",
         "[x|dim fg=c1][│|dim][          |][│|dim][x|dim fg=c1]",
         "[x|dim fg=c1][└───── Esc ┘|dim][x|dim fg=c1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.german ? "de" : "en") + (c.colours ? "" : " no colours"));
        std::optional<ostrel_tui::testing::German> de;
        if (c.german) de.emplace();
        const Rect screen{0, 0, 20, 8};
        Buffer buf(screen);
        buf.fill(screen, Style{}.with_fg(Color::red).added(Modifier::Dim));
        for (std::uint16_t y = 0; y < 8; ++y) buf.put(0, y, std::string(20, 'x'), Style{});
        const Style border =
            ostrel_tui::views::tinted(Style{}.with_fg(Color::cyan).added(Modifier::Dim), c.colours);
        const Rect content = dialog(buf, screen, 12, 5, "Files", "Esc", border);
        EXPECT_EQ(content, (Rect{6, 3, 8, 3}));
        EXPECT_EQ(runs(buf, 2, 3, 17), c.top);
        for (std::uint16_t y = 3; y <= 5; ++y) EXPECT_EQ(runs(buf, y, 3, 17), c.middle);
        EXPECT_EQ(runs(buf, 6, 3, 17), c.bottom);
        EXPECT_EQ(runs(buf, 1, 0, 20), "[xxxxxxxxxxxxxxxxxxxx|dim fg=c1]");
        EXPECT_EQ(runs(buf, 7, 0, 20), "[xxxxxxxxxxxxxxxxxxxx|dim fg=c1]");
    }
}

// A wide character of the old content that the box cuts in half leaves no half behind.
TEST(Dialog, BreaksWideCharactersAtItsEdges) {
    const Rect screen{0, 0, 22, 8};
    Buffer buf(screen);
    for (std::uint16_t y = 0; y < 8; ++y) buf.put(0, y, "中中中中中中中中中中", Style{});
    dialog(buf, screen, 12, 5, "T", "", Style{});
    EXPECT_TRUE(buf.check_invariant());
    EXPECT_EQ(buf.rows()[3], "中中 │          │ 中  ");
}

// Every box and its content area lie inside a screen of at least 1 × 3.
TEST(Dialog, InsideEveryScreen) {
    for (std::uint16_t w = 1; w <= 120; ++w) {
        for (std::uint16_t h = 3; h <= 60; ++h) {
            const Rect screen{0, 0, w, h};
            for (std::uint16_t want : {0, 1, 5, 30, 80, 200}) {
                const Rect box = dialog_box(screen, want, static_cast<std::uint16_t>(want / 2));
                ASSERT_EQ(box.intersection(screen), box) << w << "x" << h << " want " << want;
                ASSERT_GE(box.height, 3);
                ASSERT_GE(box.width, 1);
            }
        }
    }
}

}  // namespace dialog_test
