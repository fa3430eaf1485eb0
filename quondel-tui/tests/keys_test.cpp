// The keys end to end: the key list of --keys, the key help, the panels, the tabs, saving, and a q held
// down (repeats, as terminals with the kitty keyboard protocol report them), which never quits.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_tui/cli/key_list.hpp"

namespace keys_test {

// A home of its own and a vault with one note.
struct KeysVault : e2e::TempVault {
    KeysVault() : TempVault("keys") { write("alpha.md", "# Alpha\n\nfirst\n"); }
};

std::unique_ptr<e2e::PtyApp> started(const KeysVault& setup) {
    auto app = e2e::PtyApp::start(setup.launch());
    if (app && !app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
    if (app) app->settle();
    return app;
}

void quits(e2e::PtyApp& app) {
    app.type("q");
    const auto exit = app.wait_exit();
    ASSERT_TRUE(exit) << app.screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(app.err_text(), "");
}

// The column of the first reversed cell of a row, if any.
std::optional<std::uint16_t> reversed_at(const e2e::Screen& s, std::uint16_t row) {
    for (std::uint16_t x = 0; x < s.cols(); ++x) {
        if (s.cell(x, row).reverse) return x;
    }
    return std::nullopt;
}

// The row that shows `text`, if any.
std::optional<std::uint16_t> row_of(const e2e::Screen& s, std::string_view text) {
    for (std::uint16_t y = 0; y < s.rows(); ++y) {
        if (s.row(y).find(text) != std::string::npos) return y;
    }
    return std::nullopt;
}

TEST(Keys, ListPrintsTheWholeTable) {
    KeysVault setup;
    e2e::Launch launch = setup.launch();
    launch.args = {"--keys"};
    launch.stdout_tty = false;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(app->out_text(), ostrel_tui::cli::key_list());
    EXPECT_EQ(app->err_text(), "");
}

TEST(Keys, QuestionMarkShowsTheHelpAndQClosesIt) {
    KeysVault setup;
    auto app = started(setup);
    ASSERT_TRUE(app);
    app->type("?");
    ASSERT_TRUE(app->wait_text("Keys — Esc, q or ? closes")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Show the keys")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Movement (everywhere)")) << app->screen().text();
    // In the help q closes it rather than quitting.
    app->type("q");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Keys — Esc, q or ? closes"); }))
        << app->screen().text();
    EXPECT_FALSE(app->wait_exit(std::chrono::milliseconds(200)));
    quits(*app);
}

// G in the key help scrolls to its very end, the last group's last row, at every terminal size; many j
// steps reach it too, and go no further.
TEST(Keys, TheHelpScrollsToItsEnd) {
    struct Case {
        std::uint16_t cols, rows;
    };
    const Case cases[] = {{120, 40}, {80, 24}, {59, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        KeysVault setup;
        e2e::Launch launch = setup.launch(c.cols, c.rows);
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
        app->type("?");
        ASSERT_TRUE(app->wait_text("Keys — Esc, q or ? closes")) << app->screen().text();
        app->type("G");
        ASSERT_TRUE(app->wait_text("Scroll a line")) << app->screen().text();
        app->type("gg");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Scroll a line"); }))
            << app->screen().text();
        for (int i = 0; i < 400; ++i) app->type("j");
        EXPECT_TRUE(app->wait_text("Scroll a line")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Scroll a line")) << app->screen().text();
        app->type("q");
        app->settle();
        quits(*app);
    }
}

TEST(Keys, TabMovesBetweenPanels) {
    KeysVault setup;
    auto app = started(setup);
    ASSERT_TRUE(app);
    // The left pane's view names: the active one is reversed while the pane has the focus.
    const std::optional<std::uint16_t> views_row = row_of(app->screen(), "Files");
    ASSERT_TRUE(views_row) << app->screen().text();
    EXPECT_FALSE(reversed_at(app->screen(), *views_row)) << app->screen().text();
    app->type("\t");
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return reversed_at(s, *views_row).has_value(); }))
        << app->screen().text();
    app->type("\t");
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !reversed_at(s, *views_row); }))
        << app->screen().text();
    quits(*app);
}

TEST(Keys, BracketsSwitchTabs) {
    KeysVault setup;
    auto app = started(setup);
    ASSERT_TRUE(app);
    // Two new tabs (Ctrl-t): the last one is current, its title reversed on the tab bar.
    app->type("\x14");
    app->type("\x14");
    app->settle();
    const std::optional<std::uint16_t> last = reversed_at(app->screen(), 0);
    ASSERT_TRUE(last && *last > 0) << app->screen().text();
    app->type("]");  // from the last tab round to the first
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return reversed_at(s, 0) == std::uint16_t{0}; }))
        << app->screen().text();
    app->type("[");  // and back
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return reversed_at(s, 0) == last; }))
        << app->screen().text();
    quits(*app);
}

TEST(Keys, CtrlSSaysAllSaved) {
    KeysVault setup;
    auto app = started(setup);
    ASSERT_TRUE(app);
    app->type("\x13");
    EXPECT_TRUE(app->wait_text("All saved.")) << app->screen().text();
    quits(*app);
}

TEST(Keys, AHeldQDoesNotQuit) {
    KeysVault setup;
    auto app = started(setup);
    ASSERT_TRUE(app);
    // q repeated and released, as the kitty keyboard protocol reports a key held down.
    for (int i = 0; i < 5; ++i) app->type("\x1b[113;1:2u");
    app->type("\x1b[113;1:3u");
    EXPECT_FALSE(app->wait_exit(std::chrono::milliseconds(500)));
    app->type("\x1b[113;1:1u");  // a press quits
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

}  // namespace keys_test
