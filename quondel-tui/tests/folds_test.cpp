// Folded headings end to end: a heading chosen in the outline of the right sidebar is reached even when a
// fold hides it, by unfolding what hides it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace folds_test {

// A note of three chapters, each with a long body and a deeper heading at its end.
std::string chapters_note() {
    std::string s = "# Top\n\nintro\n\n";
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        s += "## Chapter " + n + "\n\n";
        for (int j = 0; j < 10; ++j) s += "chapter " + n + " line " + std::to_string(j) + "\n\n";
        s += "### Deep " + n + "\n\ndeep body " + n + "\n\n";
    }
    return s;
}

TEST(Folds, AHeadingChosenInTheOutlineIsUnfoldedAndShown) {
    e2e::TempVault v("folds");
    v.write("alpha.md", chapters_note());
    auto app = e2e::PtyApp::start(v.launch(100, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("intro")) << app->screen().text() << app->err_text();
    app->type("zM");  // everything folded: only the top heading shows
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("intro"); }))
        << app->screen().text();
    app->type("O");  // the outline: Top, Chapter 0, Deep 0, Chapter 1, Deep 1, …
    ASSERT_TRUE(app->wait_text("Deep 2")) << app->screen().text();
    struct Case {
        const char* keys;
        const char* heading;  // in the main pane, right of its border
        const char* around;   // a line that shows once the fold above the heading is open
    };
    const Case cases[] = {
        {"jjj", "│ Chapter 1", "│ intro"},
        {"j", "│ Deep 1", "│ chapter 1 line 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        app->type(c.keys);
        app->type("\r");
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) {
            return s.shows(c.heading) && s.shows(c.around);
        })) << app->screen().text();
    }
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

}  // namespace folds_test
