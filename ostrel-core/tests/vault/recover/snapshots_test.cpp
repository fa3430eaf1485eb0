#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/snapshots/listing.hpp"
#include "ostrel_core/snapshots/names.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "support/data_home.hpp"
#include "support/fake_docs.hpp"
#include "support/wall_clock.hpp"

namespace ostrel_core::vault {
namespace {

using namespace ostrel_test;
namespace fsys = std::filesystem;

class VaultSnapshots : public ::testing::Test {
  protected:
    void SetUp() override {
        fsys::create_directories(vault_dir().fs());
        put_file(vault_dir() / "a.md", "first\n");
        fsys::create_directories((vault_dir() / "p").fs());
        put_file(vault_dir() / "p/q.md", "q\n");
        ASSERT_TRUE(v_.open_in(vault_dir(), vault_dir(), Wake{}, docs_).value);
    }
    Path vault_dir() const { return home_.temp().path("vault"); }

    DataHome home_;
    FixedClock clock_;
    Vault v_;
    FakeDocs docs_;
};

TEST_F(VaultSnapshots, NoVaultNoRecoveryFolder) {
    Vault closed;
    EXPECT_EQ(closed.recovery_dir(), std::nullopt);
    EXPECT_EQ(closed.recovery_dirs(), std::vector<Path>{});
    closed.snapshot(Path("a.md"), "x");
    EXPECT_FALSE(exists_entry(home_.recovery()));
}

TEST_F(VaultSnapshots, SnapshotsOfTheOpenVaultAndItsOtherPaths) {
    const Path other("/elsewhere/vault");
    v_.other_paths = {other, vault_dir()};
    EXPECT_EQ(v_.recovery_dir(), vaults::kept_of(vault_dir()));
    EXPECT_EQ(v_.recovery_dirs(),
              (std::vector<Path>{*vaults::kept_of(vault_dir()), *vaults::kept_of(other)}));

    v_.snapshot(Path("a.md"), "first\n");
    Path other_folder = *vaults::kept_of(other) / "a.md";
    fsys::create_directories(other_folder.fs());
    put_file(other_folder / "5.md", "older\n");

    auto snaps = v_.snapshots(Path("a.md"));
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snapshots::read_snap(snaps[0].path), "first\n");
    EXPECT_EQ(snaps[1].time, 5);

    auto entries = v_.snapshot_files();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].folders, (std::vector<Path>{*v_.recovery_dir() / "a.md", other_folder}));
}

TEST_F(VaultSnapshots, SnapshotsFollowTheVaultSettings) {
    v_.config.snapshots = false;
    v_.snapshot(Path("a.md"), "x");
    EXPECT_TRUE(v_.snapshots(Path("a.md")).empty());
    v_.config.snapshots = true;
    v_.config.snap_minutes = 0;
    v_.snapshot(Path("a.md"), "x");
    v_.snapshot(Path("a.md"), "y");
    EXPECT_EQ(v_.snapshots(Path("a.md")).size(), 2u);
}

// A save keeps the text it replaces as a snapshot first when the newest snapshot does not hold it: the note
// as it was before its first change here, and a text another program or an earlier run left in it, within
// the interval too; never the text this vault saved itself, an empty text, or anything while snapshots are
// off. The saved text itself waits for the interval.
TEST_F(VaultSnapshots, TheTextASaveReplacesIsKeptFirst) {
    using Texts = std::vector<std::string>;
    const Path a("a.md");
    const auto kept = [&] {
        Texts out;
        for (const auto& snap : v_.snapshots(a)) out.push_back(snapshots::read_snap(snap.path).value_or("?"));
        return out;
    };
    const auto save = [&](std::string text) {
        v_.set_text(a, std::move(text));
        Effects out;
        v_.flush_into(docs_, out);
        ASSERT_EQ(ostrel_test::file_bytes(vault_dir() / "a.md"), v_.note(a)->text());
    };
    // The disk holds `text` when the vault is opened again.
    const auto reopen = [&](std::string_view text) {
        clock_.wall.advance(std::chrono::seconds(60));
        put_file(vault_dir() / "a.md", text);
        ASSERT_TRUE(v_.open_in(vault_dir(), vault_dir(), Wake{}, docs_).value);
    };

    save("second\n");
    EXPECT_EQ(kept(), Texts{"first\n"});
    save("third\n");
    EXPECT_EQ(kept(), Texts{"first\n"}) << "a text saved here is not kept";
    reopen("theirs\n");
    save("fourth\n");
    EXPECT_EQ(kept(), (Texts{"theirs\n", "first\n"}));
    reopen("theirs\n");
    save("fifth\n");
    EXPECT_EQ(kept(), (Texts{"theirs\n", "first\n"})) << "the newest snapshot holds it already";
    reopen("");
    save("sixth\n");
    EXPECT_EQ(kept(), (Texts{"theirs\n", "first\n"})) << "an empty note loses nothing";
    reopen("seventh\n");
    v_.config.snapshots = false;
    save("eighth\n");
    EXPECT_EQ(kept(), (Texts{"theirs\n", "first\n"})) << "snapshots are off";
}

TEST_F(VaultSnapshots, LinkedVaultKeepsItsOwnRecoveryFolder) {
    // The vault path is bound to another folder: its key gets the extra NUL component.
    Path vault_path = home_.temp().path("alias");
    v_.services.bound = [](const Path&) { return std::optional<Path>(Path("/another/folder")); };
    v_.reset_in(vault_path, vault_dir());
    ASSERT_TRUE(v_.linked);
    EXPECT_EQ(v_.recovery_dir(), vaults::kept_of(vault_path / std::string_view("\0", 1)));
    EXPECT_NE(v_.recovery_dir(), vaults::kept_of(vault_path));
}

TEST_F(VaultSnapshots, LegacyNamesReadAgainstTheVaultsFiles) {
    EXPECT_EQ(v_.legacy_readings("p/q.md"), (std::vector<Path>{Path("p/q.md"), Path("p\\q.md")}));
    Path legacy = *v_.recovery_dir() / "p%2Fq.md";
    fsys::create_directories(legacy.fs());
    auto entries = v_.snap_entries(std::string("p%2Fq.md"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].unclear);
    EXPECT_EQ(entries[0].label, "p/q.md (kept by an earlier version)");
    EXPECT_TRUE(v_.snap_entries(std::string("other")).empty());
}

}  // namespace
}  // namespace ostrel_core::vault
