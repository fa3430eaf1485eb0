// Opening a vault where a save was cut short before the staged text reached the note: the text is kept as
// "<name> (unsaved draft).md" beside it, and the opening says which notes have such a draft, since each of
// them lacks the edit its draft holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_core/stage/record.hpp"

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

}  // namespace interrupted_save_test
