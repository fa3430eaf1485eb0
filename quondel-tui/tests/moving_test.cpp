// Renaming and merging end to end, in a vault that holds a note which is a link to nothing: such a note
// has no file and so no links, and blocks no move; the links of the other notes follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace moving_test {

namespace fsys = std::filesystem;

TEST(Moving, ALinkToNothingBlocksNoRenameAndNoMerge) {
    e2e::TempVault v("moving");
    v.write("a.md", "# A\n");
    v.write("b.md", "See [[a]].\n");
    fsys::create_symlink("missing.md", v.vault / "outlink.md");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("outlink")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("‹ ›  a")) << app->screen().text();
    app->settle();

    ASSERT_TRUE(e2e::palette_command(*app, "Rename file", "Rename file", "Enter done"));
    app->type("Beet\r");
    ASSERT_TRUE(v.file_becomes("b.md", "See [[Beet]].\n")) << v.read("b.md") << "\n" << app->screen().text();
    EXPECT_EQ(v.read("Beet.md"), "# A\n");
    EXPECT_FALSE(app->screen().shows("could not")) << app->screen().text();

    ASSERT_TRUE(e2e::palette_command(*app, "Merge current",
                                     "Note composer: Merge current file with another file…",
                                     "Merge the current file into…"));
    app->type("b");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(v.file_becomes("b.md", "See [[b]].\n\n# A\n")) << v.read("b.md") << "\n"
                                                               << app->screen().text();
    EXPECT_FALSE(fsys::exists(v.vault / "Beet.md"));
    EXPECT_FALSE(app->screen().shows("could not")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace moving_test
