// Keeping one unsaved text: an unsaved draft beside the note that the vault shows, else a snapshot; a copy
// counts only when it reads back from the disk exactly as the text.
#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/snapshots/names.hpp"
#include "vault/write/saving_fixture.hpp"

namespace {

using ostrel_core::paths::Path;
using ostrel_core::vault::recover::SnapOutcome;
namespace fsys = std::filesystem;
namespace snapshots = ostrel_core::snapshots;

// Compared with the whole error text, so rewording the refusal in the vault breaks the tests that
// use it.
constexpr std::string_view kNotShown = "a draft next to it would not be shown in the vault";

class KeptTest : public ostrel_test::SavingTest {
  protected:
    // Gives the folder that holds one note's snapshots, named by snap_key from the note's path
    // within the vault. The result of recovery_dir() is dereferenced unchecked, so call this only
    // after open().
    Path snap_dir(std::string_view note) const {
        return *v.recovery_dir() / Path(snapshots::snap_key(note).name);
    }
};

TEST_F(KeptTest, DraftBesideTheNoteIsWrittenOnceAndFoundAgain) {
    open({{"dir/n.md", "disk\n"}});
    auto first = v.draft_kept(Path("dir/n.md"), "mine\n");
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(*first, at("dir/n (unsaved draft).md"));
    EXPECT_EQ(disk("dir/n (unsaved draft).md"), "mine\n");
    EXPECT_TRUE(v.draft_found(*first, "mine\n"));
    // One missing newline at the end is enough for a mismatch: the text has to be equal byte for
    // byte.
    EXPECT_FALSE(v.draft_found(*first, "mine"));

    // The same text again: the draft is found, nothing is written.
    EXPECT_EQ(v.draft_kept(Path("dir/n.md"), "mine\n"), *first);
    // Another text takes the next free name; the first draft is left alone.
    EXPECT_EQ(v.draft_kept(Path("dir/n.md"), "newer\n"), at("dir/n (unsaved draft) 1.md"));
    EXPECT_EQ(disk("dir/n (unsaved draft).md"), "mine\n");
    EXPECT_EQ(v.draft_kept(Path("dir/n.md"), "newer\n"), at("dir/n (unsaved draft) 1.md"));
    // Four calls with two different texts leave two drafts. Comparing the whole listing also shows
    // that no other file stays behind.
    EXPECT_EQ(listing(), (std::vector<std::string>{"dir", "dir/n (unsaved draft) 1.md",
                                                   "dir/n (unsaved draft).md", "dir/n.md"}));
}

TEST_F(KeptTest, DraftThatTheVaultWouldNotShowIsRefused) {
    open({{"n.md", "disk\n"}, {".hidden/h.md", "h\n"}, {"dir/x.md", "x\n"}});
    // The link points back at its own parent, so dir/loop/x.md does reach the real dir/x.md, but
    // by way of a link.
    fsys::create_symlink(at("dir").fs(), at("dir/loop").fs());
    // In order: a note in a hidden folder, one reached through a linked folder, one whose folder
    // does not exist, and one outside the vault.
    struct Case {
        const char* note;
    } cases[] = {{".hidden/h.md"}, {"dir/loop/x.md"}, {"gone/g.md"}, {"../n.md"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        auto kept = v.draft_kept(Path(c.note), "mine\n");
        ASSERT_FALSE(kept);
        EXPECT_EQ(kept.error().text(), kNotShown);
    }
    EXPECT_FALSE(fsys::exists(at(".hidden/h (unsaved draft).md").fs()));
    // A draft written through dir/loop would land here, in the real folder, so this is the name to
    // look for.
    EXPECT_FALSE(fsys::exists(at("dir/x (unsaved draft).md").fs()));

    // A vault that was never opened gives the same refusal as a bad place.
    ostrel_core::vault::Vault closed;
    auto none = closed.draft_kept(Path("n.md"), "mine\n");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(), kNotShown);
}

TEST_F(KeptTest, DraftFoundOnlyAsAFileTheVaultShows) {
    // Every candidate holds the same text, so only the place and kind of file can decide the
    // answer.
    open({{"n.md", "disk\n"}, {".hidden/d.md", "mine\n"}, {"d.md", "mine\n"}});
    Path outside = home.temp().path("outside.md");
    ostrel_test::put_file(outside, "mine\n");
    fsys::create_symlink(at("d.md").fs(), at("link.md").fs());
    EXPECT_TRUE(v.draft_found(at("d.md"), "mine\n"));
    EXPECT_FALSE(v.draft_found(at(".hidden/d.md"), "mine\n"));
    EXPECT_FALSE(v.draft_found(at("link.md"), "mine\n")) << "a symbolic link is not a draft";
    EXPECT_FALSE(v.draft_found(outside, "mine\n"));
    EXPECT_FALSE(v.draft_found(*v.folder(), "mine\n"));
    // The path that was found above must now fail, so the answer has to come from the disk at each
    // call.
    fsys::remove(at("d.md").fs());
    EXPECT_FALSE(v.draft_found(at("d.md"), "mine\n")) << "a draft deleted by the user";
}

TEST_F(KeptTest, SnapshotKeptWhateverTheSettingsAndFoundAgain) {
    open({{"n.md", "disk\n"}});
    // Either setting could hold a snapshot back: the switch is off and the interval is an hour.
    // snap_kept has to write regardless, unlike keep_snapshot, which obeys the switch.
    v.config.snapshots = false;
    v.config.snap_minutes = 60;
    auto first = v.snap_kept(Path("n.md"), "mine\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent(), snap_dir("n.md"));
    EXPECT_TRUE(v.snap_found(Path("n.md"), *first, "mine\n"));
    EXPECT_FALSE(v.snap_found(Path("n.md"), *first, "other\n"));
    // Path and text are the ones that matched above; only the note differs, so the snapshot must
    // also belong to the note asked about.
    EXPECT_FALSE(v.snap_found(Path("m.md"), *first, "mine\n")) << "another note's folder";

    // Equal to the newest: that one, nothing written; a new text is written within the interval.
    EXPECT_EQ(v.snap_kept(Path("n.md"), "mine\n"), first);
    auto second = v.snap_kept(Path("n.md"), "newer\n");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    std::vector<std::string> texts;
    for (const auto& snap : v.snapshots(Path("n.md"))) texts.push_back(*snapshots::read_snap(snap.path));
    // Newest first. Two entries, not three, confirm that the repeated text added no snapshot.
    EXPECT_EQ(texts, (std::vector<std::string>{"newer\n", "mine\n"}));
}

TEST_F(KeptTest, SnapshotFolderThatIsALinkKeepsNothing) {
    open({{"n.md", "disk\n"}});
    fsys::create_directories(v.recovery_dir()->fs());
    fsys::create_directories(home.temp().root() / "elsewhere");
    // The link takes the place of the note's folder before any snapshot exists, and its target is
    // a real folder, so a write that followed it would succeed.
    fsys::create_symlink(home.temp().root() / "elsewhere", snap_dir("n.md").fs());
    EXPECT_EQ(v.snap_kept(Path("n.md"), "mine\n"), std::nullopt);
    EXPECT_EQ(v.keep_snapshot(Path("n.md"), "mine\n"), SnapOutcome::NotKept);
    // The outcomes alone would not reveal a file written through the link; the empty target does.
    EXPECT_TRUE(fsys::is_empty(home.temp().root() / "elsewhere"));
}

TEST_F(KeptTest, KeepSnapshotFollowsTheSwitch) {
    open({{"n.md", "disk\n"}});
    v.config.snapshots = false;
    EXPECT_EQ(v.keep_snapshot(Path("n.md"), "mine\n"), SnapOutcome::SnapshotsOff);
    // With the switch off, not even the note's folder is created.
    EXPECT_FALSE(fsys::exists(snap_dir("n.md").fs()));
    v.config.snapshots = true;
    EXPECT_EQ(v.keep_snapshot(Path("n.md"), "mine\n"), SnapOutcome::Kept);
    auto snaps = v.snapshots(Path("n.md"));
    ASSERT_FALSE(snaps.empty());
    EXPECT_EQ(snapshots::read_snap(snaps.front().path), "mine\n");
}

}  // namespace
