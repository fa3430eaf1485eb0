// Tabs whose file goes away, end to end: a note merged into another leaves no empty tab behind, and going
// back or forward to a note that was moved to the trash or deleted by another program says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace gone_tabs_test {

// The note named `name` shown in the current tab through the quick switcher.
void open(e2e::PtyApp& app, const std::string& name) {
    app.type("\x0f");
    app.settle();
    app.type(name);
    app.settle();
    app.type("\r");
    ASSERT_TRUE(app.wait_for([&](const e2e::Screen& s) { return s.row(1).find(name) != std::string::npos; }))
        << app.screen().text();
    app.settle();
}

TEST(GoneTabs, AMergedNotesTabIsNotLeftEmpty) {
    e2e::TempVault v("gone-merge");
    v.write("alpha.md", "# Alpha\n");
    v.write("beta.md", "# Beta\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(open(*app, "beta"));
    app->type("\x14");
    app->settle();
    ASSERT_NO_FATAL_FAILURE(open(*app, "alpha"));
    ASSERT_TRUE(e2e::palette_command(*app, "Merge current",
                                     "Note composer: Merge current file with another file…",
                                     "Merge the current file into…"));
    app->type("beta");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(v.file_becomes("beta.md", "# Beta\n\n# Alpha\n")) << v.read("beta.md");
    // The merged note's tab closed; the note it went into is shown in its own.
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.row(0) == " beta"; }))
        << app->screen().text();
    e2e::quit_cleanly(*app);
}

TEST(GoneTabs, BackToANoteDeletedOutsideSaysItIsGone) {
    e2e::TempVault v("gone-back");
    v.write("alpha.md", "# Alpha\n");
    v.write("beta.md", "# Beta\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(open(*app, "alpha"));
    ASSERT_NO_FATAL_FAILURE(open(*app, "beta"));
    std::filesystem::remove(v.vault / "alpha.md");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.row(3).starts_with("   beta"); }))
        << app->screen().text();
    app->settle();
    app->type("H");
    EXPECT_TRUE(app->wait_text("“alpha.md” is no longer in the vault: it was moved to the trash or deleted."))
        << app->screen().text();
    EXPECT_EQ(app->screen().row(0), " beta") << app->screen().text();
    EXPECT_TRUE(app->screen().row(2).contains("beta")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace gone_tabs_test
