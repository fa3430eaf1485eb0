// The first frame of a vault end to end: the tab bar, the file tree with the notes' names and the status
// line, then q quits cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace first_frame_test {

namespace fsys = std::filesystem;

// A home of its own and a vault with two notes, one of them in a folder.
struct SmallVault : e2e::TempVault {
    SmallVault() : TempVault("frame", "garden") {
        write("alpha.md", "# Alpha\n\nfirst\n");
        write("plans/beta.md", "second\n");
    }
};

TEST(FirstFrame, ShowsTabsTreeAndStatusThenQuits) {
    SmallVault setup;
    e2e::Launch launch;
    launch.args = {setup.vault.string()};
    launch.home = (setup.dir / "home").string();
    launch.cols = 100;
    launch.rows = 30;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();
    const e2e::Screen& s = app->screen();
    const std::string all = s.text();
    // The tree lists the folder and, inside it, its note; the names stand without ".md".
    EXPECT_TRUE(s.shows("plans")) << all;
    EXPECT_TRUE(s.shows("beta")) << all;
    EXPECT_FALSE(s.shows("alpha.md")) << all;
    // The tab bar on the first row, the status line with the vault's name on the last.
    EXPECT_FALSE(s.row(0).empty()) << all;
    EXPECT_NE(s.row(static_cast<std::uint16_t>(s.rows() - 1)).find("garden"), std::string::npos) << all;
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(app->err_text(), "");
}

}  // namespace first_frame_test
