// Extracting the editor's selection end to end: a selection made in visual mode, the palette opened with
// ":" from there and its row "Note composer: Extract current selection" taken move the selected text into
// a new note named after its first line and leave a link to it in its place, both saved at once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace extract_test {

using namespace std::chrono_literals;

constexpr std::string_view kRow = "Note composer: Extract current selection";

// Starts the program on a vault holding plan.md, opens it through the switcher and enters its editor in
// normal mode on the first row.
std::unique_ptr<e2e::PtyApp> editing(const e2e::TempVault& v, std::string_view shown) {
    auto app = e2e::PtyApp::start(v.launch());
    if (!app) return app;
    if (!app->wait_text("plan")) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("plan");
    app->settle();
    app->type("\r");
    if (!app->wait_text(shown)) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    app->type("e");
    if (!app->wait_text("NORMAL")) ADD_FAILURE() << app->screen().text();
    app->type("gg");
    app->settle();
    return app;
}

TEST(Extract, TheSelectionTakenFromThePaletteBecomesANoteAndALink) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;  // a row the page shows of it
        // Typed in the editor's normal mode on the first row: the selection, in visual mode.
        const char* select;
        std::string note;   // the new note's file
        std::string chunk;  // what it holds
        std::string after;  // plan.md afterwards
        std::string link;   // the row holding the link, as the editor shows it
    };
    const Case cases[] = {
        {"linewise: the two whole lines, without the last line break",
         "## Garden beds: north\ntomatoes\nend\n", "tomatoes", "Vj", "Garden beds north.md",
         "## Garden beds: north\ntomatoes", "[[Garden beds north]]\nend\n", "[[Garden beds north]]"},
        // From row 2 column 5 back to row 1 column 3: both ends are in.
        {"characterwise, made backwards", "zero\none two three\nfour five six\n", "four five six",
         "jj05lvkhh", "two three.md", " two three\nfour f", "zero\none[[two three]]ive six\n",
         "one[[two three]]ive six"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("extract");
        v.write("plan.md", c.text);
        auto app = editing(v, c.shown);
        ASSERT_TRUE(app);
        app->type(c.select);
        ASSERT_TRUE(app->wait_text("VISUAL")) << app->screen().text();
        app->settle();
        ASSERT_TRUE(e2e::palette_command(*app, "Extract current", kRow, c.link));
        EXPECT_TRUE(v.file_becomes(c.note, c.chunk)) << v.read(c.note);
        EXPECT_TRUE(v.file_becomes("plan.md", c.after)) << v.read("plan.md");
        // The editor is back in normal mode: with no selection, the row refuses.
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        // (the status line cuts the message's end at this width)
        ASSERT_TRUE(e2e::palette_command(*app, "Extract current", kRow, "Select text in the editor first"));
        EXPECT_EQ(v.read("plan.md"), c.after);
        app->type("\x1b");
        app->settle(150ms);
        app->type("\x1b");
        app->settle(150ms);
        e2e::quit_cleanly(*app);
    }
}

}  // namespace extract_test
