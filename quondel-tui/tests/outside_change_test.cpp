// Another program changes a saved note while the user types in it, end to end: the editor's cursor stays
// on the text it was on, so the next word typed lands where the user left off, not in the other program's
// text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace outside_change_test {

using namespace std::chrono_literals;

TEST(OutsideChange, TheCursorStaysOnTheTextItWasOn) {
    struct Case {
        const char* name;
        const char*
            theirs;         // the other program's text, from the saved "# A\n\ngone soon\nanother new line\n"
        const char* sign;   // shown once the editor took it
        bool sign_goes;     // `sign` is the text that goes, not one that comes
        const char* after;  // the file once "more " is typed on
    };
    const Case cases[] = {
        {"two lines inserted above", "# A\nadded one\nadded two\n\ngone soon\nanother new line\n",
         "added two", false, "# A\nadded one\nadded two\n\ngone soon\nanother new more line\n"},
        {"a line deleted above", "# A\n\nanother new line\n", "gone soon", true,
         "# A\n\nanother new more line\n"},
        {"a change on the cursor's line", "# A\n\ngone soon\nyet another new line\n", "yet another", false,
         "# A\n\ngone soon\nyet another new more line\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("outside");
        v.write("a.md", "# A\n\ngone soon\nanother line\n");
        auto app = e2e::PtyApp::start(v.launch(100, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        app->type("\x0f");
        ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
        app->type("a");
        app->settle();
        app->type("\r");
        ASSERT_TRUE(app->wait_text("gone soon")) << app->screen().text();
        app->type("e");
        app->settle();
        // Insert mode before "line" on the fourth line.
        app->type("4Gwinew ");
        ASSERT_TRUE(v.file_becomes("a.md", "# A\n\ngone soon\nanother new line\n")) << v.read("a.md");
        // Past the time in which a change right after the program's own save asks.
        app->look(3s);
        std::ofstream(v.vault / "a.md", std::ios::binary | std::ios::trunc) << c.theirs;
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return s.shows(c.sign) != c.sign_goes; }))
            << app->screen().text();
        app->settle();
        app->type("more ");
        EXPECT_TRUE(v.file_becomes("a.md", c.after)) << v.read("a.md");
        // From the editor's normal mode to the reading view; the q waits for it.
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text(" READ ")) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

}  // namespace outside_change_test
