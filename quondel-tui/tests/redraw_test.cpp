// What a key or a paste changes reaches the screen because the loop draws after every input, not because
// its handler asked for a frame: the palette's opening and closing and a paste into the search line go
// through handlers that set no redraw flag of their own.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace redraw_test {

struct TwoNotes : e2e::TempVault {
    TwoNotes() : TempVault("redraw", "garden") {
        write("alpha.md", "# Alpha\n\na needle here\n");
        write("beta.md", "nothing\n");
    }
};

TEST(Redraw, EveryInputReachesTheScreenWithoutAFlag) {
    TwoNotes setup;
    e2e::Launch launch;
    launch.args = {setup.vault.string()};
    launch.home = (setup.dir / "home").string();
    launch.cols = 160;
    launch.rows = 30;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();

    struct Step {
        const char* name;
        std::string bytes;
        std::string shown;  // a text the screen must come to show
        bool gone;          // true: the text must go from the screen instead
    };
    const Step steps[] = {
        {"the palette opens", ":", "Command palette", false},
        {"and closes", "\x1b", "Command palette", true},
        {"the search line opens", "S", "Tip:", false},
        {"a paste fills it and finds", "\x1b[200~needle\x1b[201~", "Results", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        app->type(step.bytes);
        const bool reached = app->wait_for(
            [&](const e2e::Screen& s) { return s.shows(step.shown) != step.gone; }, std::chrono::seconds(5));
        EXPECT_TRUE(reached) << app->screen().text();
    }
    // Out of the search line, then quit.
    app->type("\x1b");
    app->settle();
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

}  // namespace redraw_test
