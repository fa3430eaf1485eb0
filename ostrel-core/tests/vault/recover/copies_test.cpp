// Securing pending edits before the program leaves a vault: each edit is saved, kept as an unsaved draft,
// kept as a snapshot, or reported, and the copies are checked against the disk each time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/snapshots/names.hpp"
#include "support/faulty_calls.hpp"
#include "support/temp_folder.hpp"
#include "vault/write/saving_fixture.hpp"

namespace {

using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;
using ostrel_core::vault::recover::Spare;
namespace fsys = std::filesystem;
namespace snapshots = ostrel_core::snapshots;
namespace write = ostrel_core::vault::write;

std::string nowhere(std::string_view rel, std::string_view reason) {
    return "The changes to “" + std::string(rel) + "” could not be saved anywhere. They are kept here. (" +
           std::string(reason) + ")";
}

std::string read_only() {
    return ostrel_core::fs::Error::os(EROFS).text();
}

class CopiesTest : public ostrel_test::SavingTest {
  protected:
    Path snap_dir(std::string_view note) const {
        return *v.recovery_dir() / Path(snapshots::snap_key(note).name);
    }
    // The texts of the note's snapshots, newest first.
    std::vector<std::string> snap_texts(std::string_view note) const {
        std::vector<std::string> out;
        for (const auto& snap : v.snapshots(Path(note))) out.push_back(*snapshots::read_snap(snap.path));
        return out;
    }
    // The texts of the snapshots in one folder, newest first.
    static std::vector<std::string> texts_in(const Path& folder) {
        std::vector<std::string> out;
        for (const auto& snap : snapshots::snaps_in({folder}))
            out.push_back(*snapshots::read_snap(snap.path));
        return out;
    }
    ostrel_core::effects::Done<bool> keep() { return v.keep_copies(docs); }
};

TEST_F(CopiesTest, EachPendingEditGetsADraftBesideItsNote) {
    open({{"a.md", "a\n"}, {"dir/b.md", "b\n"}});
    v.set_text(Path("dir/b.md"), "b2\n");
    v.set_text(Path("a.md"), "a2\n");
    EXPECT_TRUE(v.uncopied(docs));
    EXPECT_EQ(v.uncopied_files(docs), (std::vector<Path>{Path("a.md"), Path("dir/b.md")}));

    auto [all, effects] = keep();
    EXPECT_TRUE(all);
    EXPECT_TRUE(effects.empty());
    const Path real = *v.folder();
    EXPECT_EQ(v.spares,
              (std::vector<Spare>{{real, Path("a.md"), at("a (unsaved draft).md"), "a2\n", true},
                                  {real, Path("dir/b.md"), at("dir/b (unsaved draft).md"), "b2\n", true}}));
    EXPECT_EQ(disk("a (unsaved draft).md"), "a2\n");
    EXPECT_EQ(disk("dir/b (unsaved draft).md"), "b2\n");
    EXPECT_EQ(disk("a.md"), "a\n") << "keeping copies saves nothing";
    EXPECT_FALSE(v.uncopied(docs));

    // Unchanged texts: the same spares, nothing written.
    auto before = listing();
    auto spares = v.spares;
    EXPECT_TRUE(keep().value);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(v.spares, spares);

    // A newer edit makes its copy stale until the next round.
    v.set_text(Path("a.md"), "a3\n");
    EXPECT_EQ(v.uncopied_files(docs), std::vector<Path>{Path("a.md")});
    EXPECT_TRUE(keep().value);
    EXPECT_EQ(v.spares.front().copy, at("a (unsaved draft) 1.md"));
    EXPECT_EQ(disk("a (unsaved draft) 1.md"), "a3\n");
    EXPECT_FALSE(v.uncopied(docs));
}

TEST_F(CopiesTest, CopiesAreCheckedAgainstTheDisk) {
    open({{"a.md", "a\n"}});
    v.set_text(Path("a.md"), "a2\n");
    ASSERT_TRUE(keep().value);
    Path draft = at("a (unsaved draft).md");
    ASSERT_EQ(v.spares.front().copy, draft);

    // The user deleted the draft: it is written again.
    fsys::remove(draft.fs());
    ASSERT_TRUE(keep().value);
    EXPECT_EQ(disk("a (unsaved draft).md"), "a2\n");

    // The user changed it: a new draft beside it, the changed one left alone.
    ostrel_test::put_file(draft, "the user's own words\n");
    ASSERT_TRUE(keep().value);
    EXPECT_EQ(v.spares.front().copy, at("a (unsaved draft) 1.md"));
    EXPECT_EQ(disk("a (unsaved draft).md"), "the user's own words\n");
    EXPECT_EQ(disk("a (unsaved draft) 1.md"), "a2\n");

    // A snapshot copy that vanished is made again as well.
    fsys::remove(at("a (unsaved draft) 1.md").fs());
    {
        ostrel_test::ReadOnlyBelow no_drafts(v.folder()->bytes());
        ASSERT_TRUE(keep().value);
    }
    ASSERT_FALSE(v.spares.front().draft);
    fsys::remove(v.spares.front().copy.fs());
    {
        ostrel_test::ReadOnlyBelow no_drafts(v.folder()->bytes());
        ASSERT_TRUE(keep().value);
    }
    EXPECT_TRUE(snapshots::snap_holds(v.spares.front().copy, "a2\n"));
}

TEST_F(CopiesTest, DraftNameTakenGoesToTheNextFreeName) {
    open({{"a.md", "a\n"}, {"a (unsaved draft).md", "another text\n"}});
    v.set_text(Path("a.md"), "a2\n");
    ASSERT_TRUE(keep().value);
    EXPECT_EQ(v.spares.front().copy, at("a (unsaved draft) 1.md"));
    EXPECT_EQ(disk("a (unsaved draft).md"), "another text\n");
    EXPECT_EQ(disk("a (unsaved draft) 1.md"), "a2\n");
}

TEST_F(CopiesTest, WhereNoDraftCanGoASnapshotKeepsTheText) {
    open({{"a.md", "a\n"}, {"dir/b.md", "b\n"}});
    v.config.snapshots = false;  // recovery copies do not ask the settings
    // "dir" becomes hidden: a draft there would not be shown in the vault.
    v.set_text(Path("dir/b.md"), "b2\n");
    fsys::rename(at("dir").fs(), at(".dir").fs());
    EXPECT_EQ(keep(), (ostrel_core::effects::Done<bool>{true, {}}));
    // The vault refuses new files.
    v.set_text(Path("a.md"), "a2\n");
    ostrel_core::effects::Done<bool> kept;
    {
        ostrel_test::ReadOnlyBelow no_drafts(v.folder()->bytes());
        kept = keep();
    }
    EXPECT_EQ(kept, (ostrel_core::effects::Done<bool>{true, {}}));
    std::vector<Path> copied;
    for (const Spare& s : v.spares) {
        SCOPED_TRACE(s.path.bytes());
        copied.push_back(s.path);
        EXPECT_FALSE(s.draft);
        EXPECT_EQ(s.copy.parent(), snap_dir(s.path.bytes()));
        EXPECT_TRUE(v.snap_found(s.path, s.copy, s.text));
    }
    EXPECT_EQ(copied, (std::vector<Path>{Path("a.md"), Path("dir/b.md")}));
    EXPECT_EQ(snap_texts("a.md"), std::vector<std::string>{"a2\n"});
    EXPECT_EQ(snap_texts("dir/b.md"), std::vector<std::string>{"b2\n"});
    EXPECT_EQ(listing(), (std::vector<std::string>{".dir", ".dir/b.md", "a.md"}));
    EXPECT_FALSE(v.uncopied(docs));
}

TEST_F(CopiesTest, KeptNowhereIsReportedAndStaysPending) {
    open({{"a.md", "a\n"}, {"b.md", "b\n"}});
    v.set_text(Path("b.md"), "b2\n");
    v.set_text(Path("a.md"), "a2\n");
    ostrel_core::effects::Done<bool> kept;
    {
        ostrel_test::ReadOnlyBelow nothing("/");
        kept = keep();
    }
    EXPECT_FALSE(kept.value);
    EXPECT_EQ(kept.effects, (Effects{Effect::failed(Path("a.md"), nowhere("a.md", read_only())),
                                     Effect::failed(Path("b.md"), nowhere("b.md", read_only()))}));
    EXPECT_TRUE(v.spares.empty());
    EXPECT_TRUE(v.uncopied(docs));
    EXPECT_EQ(v.uncopied_files(docs), (std::vector<Path>{Path("a.md"), Path("b.md")}));
    EXPECT_EQ(text_of("a.md"), "a2\n");
    EXPECT_TRUE(v.pending.contains(Path("a.md")));
    EXPECT_TRUE(v.snapshots(Path("a.md")).empty());
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.md", "b.md"}));

    // Once the disk takes files again, the next round keeps both.
    EXPECT_TRUE(keep().value);
    EXPECT_FALSE(v.uncopied(docs));
}

TEST_F(CopiesTest, NoVaultNothingToCopy) {
    Vault closed;
    auto [all, effects] = closed.keep_copies(docs);
    EXPECT_TRUE(all);
    EXPECT_TRUE(effects.empty());
    EXPECT_FALSE(closed.uncopied(docs));
    EXPECT_TRUE(closed.uncopied_files(docs).empty());
}

TEST_F(CopiesTest, DeletedNoteWithoutDocumentIsSkipped) {
    open({{"a.md", "a\n"}});
    v.pending[Path("gone.canvas")] = clock.instant_time;
    auto [all, effects] = keep();
    EXPECT_TRUE(all);
    EXPECT_TRUE(effects.empty());
    EXPECT_TRUE(v.spares.empty());
    EXPECT_FALSE(v.uncopied(docs));
}

TEST_F(CopiesTest, OpenCanvasIsCopiedFromItsDocument) {
    open({{"board.canvas", "{}"}});
    docs.put_canvas(Path("board.canvas"), R"({"nodes":[]})", true);
    v.edit_doc(Path("board.canvas"));
    ASSERT_TRUE(keep().value);
    EXPECT_EQ(disk("board (unsaved draft).canvas"), R"({"nodes":[]})");
}

// Leaving a vault: every pending edit is saved, copied or reported, and the vault is left only when
// nothing would be lost.
TEST_F(CopiesTest, LeavingAVaultLosesNothing) {
    open({{"a.md", "a\n"}, {"b.md", "b\n"}, {"gone/c.md", "c\n"}, {"lost/d.md", "d\n"}});
    v.set_text(Path("a.md"), "a2\n");  // saved
    v.set_text(Path("b.md"), "b2\n");  // held: another program changed it
    put("b.md", "theirs\n");
    Effects held;
    v.save_into(Path("b.md"), docs, held);
    ASSERT_EQ(held, Effects{Effect::conflict(Path("b.md"))});
    v.set_text(Path("gone/c.md"), "c2\n");  // its folder is gone: a snapshot, and no draft can be made
    v.set_text(Path("lost/d.md"), "d2\n");  // folder gone and no snapshot folder: reported
    fsys::remove_all(at("gone").fs());
    fsys::remove_all(at("lost").fs());
    fsys::create_directories(v.recovery_dir()->fs());
    const Path c_snaps = snap_dir("gone/c.md");
    const Path d_snaps = snap_dir("lost/d.md");
    ostrel_test::put_file(d_snaps, "not a folder");

    ostrel_test::TempFolder other;
    const Path other_real = ostrel_core::note::canonical_or_self(other.path());
    auto [left, effects] = v.open_in(other.path(), other_real, {}, docs);
    EXPECT_FALSE(left);
    // Saving comes first, the report of what could be kept nowhere last.
    auto saved = std::find(effects.begin(), effects.end(), Effect::saved(Path("a.md")));
    EXPECT_NE(saved, effects.end());
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(effects.back(),
              Effect::failed(Path("lost/d.md"),
                             nowhere("lost/d.md", "a draft next to it would not be shown in the vault")));
    EXPECT_EQ(*v.root, dir.path()) << "the vault is not left";
    EXPECT_EQ(disk("a.md"), "a2\n");
    EXPECT_EQ(disk("b.md"), "theirs\n");
    EXPECT_EQ(disk("b (unsaved draft).md"), "b2\n");
    // The note's text that the failed save was to replace is kept before it, the edit after (newest first).
    EXPECT_EQ(texts_in(c_snaps), (std::vector<std::string>{"c2\n", "c\n"}));
    // A withheld save with no draft beside its note is kept by the snapshot the next opening names, and
    // is not told as kept nowhere.
    ASSERT_TRUE(v.kept_away.contains(Path("gone/c.md")));
    EXPECT_EQ(ostrel_test::file_bytes(v.kept_away.at(Path("gone/c.md"))), "c2\n");
    EXPECT_EQ(
        std::find(effects.begin(), effects.end(),
                  Effect::failed(Path("gone/c.md"),
                                 nowhere("gone/c.md", "a draft next to it would not be shown in the vault"))),
        effects.end());
    EXPECT_EQ(v.uncopied_files(docs), (std::vector<Path>{Path("lost/d.md")}));
    EXPECT_EQ(text_of("lost/d.md"), "d2\n");

    // With room for its snapshot, the vault is left and every text is somewhere on the disk: the save tried
    // again after the one that found its folder gone makes the folder again and writes the note there.
    fsys::remove(d_snaps.fs());
    EXPECT_TRUE(v.open_in(other.path(), other_real, {}, docs).value);
    EXPECT_EQ(*v.root, other.path());
    EXPECT_EQ(ostrel_test::file_bytes(dir.path("a.md")), "a2\n");
    EXPECT_EQ(ostrel_test::file_bytes(dir.path("b (unsaved draft).md")), "b2\n");
    EXPECT_EQ(texts_in(c_snaps), (std::vector<std::string>{"c2\n", "c\n"})) << "each text kept once";
    EXPECT_EQ(ostrel_test::file_bytes(dir.path("lost/d.md")), "d2\n");
}

// The record of the notes left with a draft is read back as the vault opens, and only as much as it holds
// in the vault's own notes' names: a damaged or foreign record names nothing else and goes all the same,
// and one too large to be ours is passed over.
TEST_F(CopiesTest, TheRecordOfDraftsLeftNamesOnlyNotesOfTheVault) {
    using namespace std::string_literals;
    open({{"a.md", "a\n"}});
    const Path record = *v.recovery_dir() / Path("left drafts");
    fsys::create_directories(v.recovery_dir()->fs());
    struct Case {
        const char* name;
        std::string bytes;
        std::string said;  // empty: nothing
        bool stays;
    };
    const std::string said =
        "The changes that could not be saved when the vault was left are kept as a draft beside “a.md”.";
    const Case cases[] = {
        {"names among others", "../up.md\0/abs.md\0a.md\0.hidden/x.md\0b.txt\0a.md\0"s, said, false},
        {"no name ended", "a.md", "", false},
        {"too large", std::string(64 * 1024 + 1, 'x'), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_test::put_file(record, c.bytes);
        Effects out;
        v.name_left_drafts(out);
        if (c.said.empty()) {
            EXPECT_TRUE(out.empty());
        } else {
            EXPECT_EQ(out, Effects{Effect::failed(std::nullopt, c.said)});
        }
        EXPECT_EQ(fsys::exists(record.fs()), c.stays);
        fsys::remove(record.fs());
    }
}

}  // namespace
