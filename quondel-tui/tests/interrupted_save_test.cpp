// Opening a vault where a save was cut short before the staged text reached the note: the text is kept as
// "<name> (unsaved draft).md" beside it, and the opening says which notes have such a draft, since each of
// them lacks the edit its draft holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/watch/watch.hpp"

namespace interrupted_save_test {

namespace fsys = std::filesystem;
namespace stage = ostrel_core::stage;

// Lays out the stage folder of a save of `note` (in the vault root) that holds `staged` and never reached
// the note, as a process killed before it put the text in place leaves it.
void cut_short(const e2e::TempVault& v, const std::string& note, const std::string& staged) {
    const std::string folder = stage::folder_name(note, 0);
    v.write(folder + "/owner", stage::owner_record(stage::Kind::Save, note, staged));
    v.write(folder + "/new", staged);
}

TEST(InterruptedSave, TheOpeningNamesTheNotesThatGotADraft) {
    e2e::TempVault v("interrupted");
    v.write("Mu 35.md", "The saved text.\n");
    v.write("Nu 36.md", "Another saved text.\n");
    v.write("quiet.md", "Nothing cut short here.\n");
    cut_short(v, "Mu 35.md", "The saved text.\nThe last edit.\n");
    cut_short(v, "Nu 36.md", "Another saved text, edited.\n");

    auto app = e2e::PtyApp::start(v.launch(160, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("An interrupted save was kept as a draft beside “Mu 35.md”, “Nu 36.md”."))
        << app->screen().text() << app->err_text();
    EXPECT_EQ(v.read("Mu 35 (unsaved draft).md"), "The saved text.\nThe last edit.\n");
    EXPECT_EQ(v.read("Nu 36 (unsaved draft).md"), "Another saved text, edited.\n");
    EXPECT_EQ(v.read("Mu 35.md"), "The saved text.\n");
    EXPECT_FALSE(fsys::exists(v.vault / stage::folder_name("Mu 35.md", 0)));
    e2e::quit_cleanly(*app);

    // Said once: the next opening finds nothing to finish and says nothing of it.
    app = e2e::PtyApp::start(v.launch(160, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("quiet")) << app->screen().text() << app->err_text();
    app->settle();
    EXPECT_FALSE(app->screen().shows("An interrupted save")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// A save cut short in a folder the user linked into the vault (a link to a folder elsewhere, there and at
// rest when the vault opens) is brought to an end as one in the vault's own folders: the text is kept as a
// draft where the link leads, and the opening says so.
TEST(InterruptedSave, OneInAFolderTheUserLinkedInGetsItsDraftThere) {
    e2e::TempVault v("interrupted");
    const fsys::path elsewhere = v.dir / "elsewhere";
    fsys::create_directories(elsewhere / stage::folder_name("Mu 35.md", 0));
    const auto put = [&](const fsys::path& rel, const std::string& text) {
        std::ofstream(elsewhere / rel, std::ios::binary) << text;
    };
    const std::string staged = "The saved text.\nThe last edit.\n";
    put("Mu 35.md", "The saved text.\n");
    put(fsys::path(stage::folder_name("Mu 35.md", 0)) / "owner",
        stage::owner_record(stage::Kind::Save, "Mu 35.md", staged));
    put(fsys::path(stage::folder_name("Mu 35.md", 0)) / "new", staged);
    v.write("quiet.md", "Nothing cut short here.\n");
    fsys::create_directory_symlink(elsewhere, v.vault / "shared");
    // The link has stood unchanged for the settling time: the user's own, not one swapped in a moment ago.
    std::this_thread::sleep_for(ostrel_core::watch::settle_time + std::chrono::milliseconds(200));

    auto app = e2e::PtyApp::start(v.launch(160, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("An interrupted save was kept as a draft beside “shared/Mu 35.md”."))
        << app->screen().text() << app->err_text();
    EXPECT_EQ(e2e::slurp(elsewhere / "Mu 35 (unsaved draft).md"), staged);
    EXPECT_EQ(e2e::slurp(elsewhere / "Mu 35.md"), "The saved text.\n");
    EXPECT_FALSE(fsys::exists(elsewhere / stage::folder_name("Mu 35.md", 0)));
    EXPECT_TRUE(fsys::is_symlink(v.vault / "shared"));
    e2e::quit_cleanly(*app);
}

}  // namespace interrupted_save_test
