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

// Started with no folder and no vault to reopen, the main pane says how to open one, beside the file pane's
// "No vault is open."; the vaults known from earlier starts are listed (the one open last is gone).
TEST(FirstFrame, WithNoVaultToOpenTheMainPaneSaysHowToStartOne) {
    struct Case {
        std::string name;
        bool known_before;  // "garden" was opened once, then a folder that is removed since
    };
    const Case cases[] = {{"a first start", false}, {"a known vault, the last one gone", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallVault setup;
        e2e::Launch launch = setup.launch();
        if (c.known_before) {
            const fsys::path gone = setup.dir / "gone";
            fsys::create_directories(gone);
            std::ofstream(gone / "note.md") << "# Note\n";
            for (const fsys::path& folder : {setup.vault, gone}) {
                launch.args = {folder.string()};
                auto before = e2e::PtyApp::start(launch);
                ASSERT_TRUE(before);
                ASSERT_TRUE(before->wait_text(folder.filename().string())) << before->screen().text();
                e2e::quit_cleanly(*before);
            }
            fsys::remove_all(gone);
        }
        launch.args = {};
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("quondel-tui <folder>")) << app->screen().text() << app->err_text();
        app->settle();
        const e2e::Screen& s = app->screen();
        EXPECT_TRUE(s.shows("Start the terminal app with a vault folder:")) << s.text();
        EXPECT_EQ(s.shows("Known vaults:"), c.known_before) << s.text();
        EXPECT_EQ(s.shows("/garden"), c.known_before) << s.text();
        e2e::quit_cleanly(*app);
    }
}

}  // namespace first_frame_test
