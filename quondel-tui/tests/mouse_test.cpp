// The mouse end to end: SGR mouse reports written to the terminal click tabs and tree rows and turn the
// wheel over the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace mouse_test {

// A home of its own and a vault with a long note and a short one.
struct MouseVault : e2e::TempVault {
    MouseVault() : TempVault("mouse") {
        std::string long_note = "# Alpha\n\n";
        for (int i = 1; i <= 120; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "line %03d\n\n", i);
            long_note += line;
        }
        write("alpha.md", long_note);
        write("omega.md", "# Omega\n\nthe short one\n");
    }
};

// A left press and its release at a 0-based cell, as a terminal in SGR mouse mode reports them.
std::string click_at(std::uint16_t x, std::uint16_t y) {
    const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

std::string wheel_at(std::uint16_t x, std::uint16_t y, bool down) {
    return std::string("\x1b[<") + (down ? "65;" : "64;") + std::to_string(x + 1) + ";" +
           std::to_string(y + 1) + "M";
}

std::optional<std::uint16_t> reversed_at(const e2e::Screen& s, std::uint16_t row) {
    for (std::uint16_t x = 0; x < s.cols(); ++x) {
        if (s.cell(x, row).reverse) return x;
    }
    return std::nullopt;
}

// The first cell that shows `text` within the columns [x0, x1).
std::optional<std::pair<std::uint16_t, std::uint16_t>> cell_of(const e2e::Screen& s, std::string_view text,
                                                               std::uint16_t x0 = 0,
                                                               std::uint16_t x1 = 65535) {
    for (std::uint16_t y = 0; y < s.rows(); ++y) {
        for (std::uint16_t x = x0; x < std::min(x1, s.cols()); ++x) {
            std::string here;
            for (std::uint16_t i = 0; i < text.size() && x + i < s.cols(); ++i) here += s.cell(x + i, y).text;
            if (here == text) return std::pair{x, y};
        }
    }
    return std::nullopt;
}

std::unique_ptr<e2e::PtyApp> started(const MouseVault& setup) {
    auto app = e2e::PtyApp::start(setup.launch());
    if (app && !app->wait_text("omega")) ADD_FAILURE() << app->screen().text() << app->err_text();
    if (app) app->settle();
    if (app) {
        EXPECT_NE(app->screen().mouse(), 0) << "mouse reporting is off";
    }
    return app;
}

void opens(e2e::PtyApp& app, std::string_view name) {
    app.type("\x0f");  // the quick switcher
    ASSERT_TRUE(app.wait_text("Quick switcher")) << app.screen().text();
    app.type(name);
    app.settle();
    app.type("\r");
    ASSERT_TRUE(app.wait_for([&](const e2e::Screen& s) { return s.row(0).find(name) != std::string::npos; }))
        << app.screen().text();
    app.settle();
}

void quits(e2e::PtyApp& app) {
    app.type("q");
    const auto exit = app.wait_exit();
    ASSERT_TRUE(exit) << app.screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(app.err_text(), "");
}

TEST(Mouse, AClickOnATabSwitchesToIt) {
    MouseVault setup;
    auto app = started(setup);
    ASSERT_TRUE(app);
    // Two new tabs: the last one is current, its title reversed on the tab bar.
    app->type("\x14");
    app->type("\x14");
    app->settle();
    const std::optional<std::uint16_t> last = reversed_at(app->screen(), 0);
    ASSERT_TRUE(last && *last > 0) << app->screen().text();
    app->type(click_at(1, 0));
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return reversed_at(s, 0) == std::uint16_t{0}; }))
        << app->screen().text();
    app->type(click_at(*last + 1, 0));
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return reversed_at(s, 0) == last; }))
        << app->screen().text();
    quits(*app);
}

// Opening from the tree is the tree's own Open act; the click selects the row and hands it that act.
TEST(Mouse, AClickOnATreeRowOpensTheFile) {
    MouseVault setup;
    auto app = started(setup);
    ASSERT_TRUE(app);
    const auto omega = cell_of(app->screen(), "omega", 0, 30);
    ASSERT_TRUE(omega) << app->screen().text();
    app->type(click_at(omega->first, omega->second));
    ASSERT_TRUE(app->wait_text("the short one")) << app->screen().text();
    quits(*app);
}

TEST(Mouse, TheWheelScrollsThePage) {
    MouseVault setup;
    auto app = started(setup);
    ASSERT_TRUE(app);
    opens(*app, "alpha");
    ASSERT_TRUE(app->wait_text("line 010")) << app->screen().text();
    const auto row_of = [](const e2e::Screen& s) {
        const auto at = cell_of(s, "line 010");
        return at ? std::optional<int>(at->second) : std::nullopt;
    };
    const int start = *row_of(app->screen());
    const auto moved_by = [&](int rows) {
        return app->wait_for([&](const e2e::Screen& s) { return row_of(s) == start - rows; });
    };
    // Over the page, away from the side panes: three rows a step.
    app->type(wheel_at(60, 15, true));
    ASSERT_TRUE(moved_by(3)) << app->screen().text();
    app->type(wheel_at(60, 15, true));
    app->type(wheel_at(60, 15, true));
    ASSERT_TRUE(moved_by(9)) << app->screen().text();
    for (int i = 0; i < 3; ++i) app->type(wheel_at(60, 15, false));
    ASSERT_TRUE(moved_by(0)) << app->screen().text();
    // The wheel over the tree leaves the page where it is.
    app->type(wheel_at(5, 10, true));
    app->settle();
    EXPECT_EQ(row_of(app->screen()), start) << app->screen().text();
    quits(*app);
}

// The row of the editor's cursor (a reversed cell right of the side pane), or none.
std::optional<int> cursor_row(const e2e::Screen& s) {
    for (std::uint16_t y = 2; y + 1 < s.rows(); ++y) {
        for (std::uint16_t x = 25; x < s.cols(); ++x) {
            if (s.cell(x, y).reverse) return y;
        }
    }
    return std::nullopt;
}

// Over the editor the wheel moves the cursor by three screen rows, a wrapped line counting as several,
// and the view follows it; the text is not touched.
TEST(Mouse, TheWheelOverTheEditorMovesItsCursorByScreenRows) {
    MouseVault setup;
    std::string text = "# Alpha\n";
    for (int i = 0; i < 30; ++i) text += "wrapped ";  // 240 characters: four rows of this pane
    text += "\n";
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\n";
    setup.write("alpha.md", text);
    auto app = started(setup);
    ASSERT_TRUE(app);
    opens(*app, "alpha");
    app->type("e");
    ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
    app->type("gg");
    app->settle();
    const std::optional<int> top = cursor_row(app->screen());
    ASSERT_TRUE(top) << app->screen().text();
    const auto line_at = [&](int y) { return app->screen().row(static_cast<std::uint16_t>(y)); };
    // "# Alpha", then the wrapped line's first three screen rows.
    app->type(wheel_at(60, 15, true));
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return cursor_row(s) == *top + 3; }))
        << app->screen().text();
    EXPECT_NE(line_at(*top + 3).find("wrapped"), std::string::npos) << app->screen().text();
    // Its last row and the next two lines.
    app->type(wheel_at(60, 15, true));
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return cursor_row(s) == *top + 6; }))
        << app->screen().text();
    EXPECT_NE(line_at(*top + 6).find("line 2"), std::string::npos) << app->screen().text();
    app->type(wheel_at(60, 15, false));
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return cursor_row(s) == *top + 3; }))
        << app->screen().text();
    // Far down, the view follows the cursor.
    for (int i = 0; i < 12; ++i) app->type(wheel_at(60, 15, true));
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("# Alpha"); }))
        << app->screen().text();
    EXPECT_TRUE(cursor_row(app->screen())) << app->screen().text();
    EXPECT_EQ(setup.read("alpha.md"), text);
    app->type("\x1b");
    app->settle(std::chrono::milliseconds(150));
    quits(*app);
}

}  // namespace mouse_test
