#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/data_home.hpp"
#include "support/fake_docs.hpp"
#include "support/wall_clock.hpp"

namespace ostrel_core::vault {
namespace {

using namespace ostrel_test;
namespace fsys = std::filesystem;

class Restore : public ::testing::Test {
  protected:
    void SetUp() override {
        fsys::create_directories(vault_dir().fs());
        put_file(vault_dir() / "a.md", "saved\n");
        ASSERT_TRUE(v_.open_in(vault_dir(), vault_dir(), Wake{}, docs_).value);
    }
    Path vault_dir() const { return home_.temp().path("vault"); }
    std::vector<std::string> snapshot_texts() const {
        std::vector<std::string> out;
        for (const auto& snap : v_.snapshots(Path("a.md"))) out.push_back(*snapshots::read_snap(snap.path));
        return out;
    }

    DataHome home_;
    FixedClock clock_;
    Vault v_;
    FakeDocs docs_;
};

TEST_F(Restore, WritesTheTextAndKeepsTheReplacedFileAsASnapshot) {
    // Another program changed the note after the comparison was shown.
    put_file(vault_dir() / "a.md", "changed outside\n");
    Effects out = v_.restore_snapshot(Path("a.md"), "restored\n", docs_, Wake{});
    EXPECT_EQ(file_bytes(vault_dir() / "a.md"), "restored\n");
    EXPECT_EQ(snapshot_texts(), std::vector<std::string>{"changed outside\n"});
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().kind(), ostrel_core::effects::Effect::Edited);
    EXPECT_EQ(v_.note(Path("a.md"))->text(), "restored\n");
}

// Another program changes the note just after the restore kept its file (as the stage is made): the restore
// writes over only the file it kept, so the change stays on disk and the question asks, offering the
// restored text.
TEST_F(Restore, AChangeMadeAfterTheFileWasKeptIsNotWrittenOver) {
    static Path target;
    target = vault_dir() / "a.md";
    fs::Calls calls = fs::real_calls();
    calls.mkdir = [](const char* path, mode_t mode) {
        if (Path(path).file_name() == ".a.md.saving") put_file(target, "saved\nnewer outside\n");
        return fs::real_calls().mkdir(path, mode);
    };
    Effects out;
    {
        fs::CallsScope scope(calls);
        out = v_.restore_snapshot(Path("a.md"), "restored\n", docs_, Wake{});
    }
    EXPECT_EQ(file_bytes(target), "saved\nnewer outside\n");
    EXPECT_EQ(v_.held, std::vector<Path>{Path("a.md")});
    EXPECT_EQ(v_.note(Path("a.md"))->text(), "restored\n");
    (void)v_.answer_conflict(Path("a.md"), false, docs_);
    EXPECT_EQ(file_bytes(target), "restored\n");
    // The other program's text, written over by that answer, is kept.
    EXPECT_EQ(std::ranges::count(snapshot_texts(), "saved\nnewer outside\n"), 1);
}

TEST_F(Restore, NoExtraCopyWhenNothingWouldBeLost) {
    v_.config.snap_minutes = 0;
    v_.snapshot(Path("a.md"), "saved\n");
    clock_.wall.advance(std::chrono::seconds(1));
    // The file is its newest snapshot already.
    v_.restore_snapshot(Path("a.md"), "restored\n", docs_, Wake{});
    // The file already holds the text.
    v_.restore_snapshot(Path("a.md"), "restored\n", docs_, Wake{});
    EXPECT_EQ(snapshot_texts(), std::vector<std::string>{"saved\n"});
}

TEST_F(Restore, ANoteThatIsGoneIsWrittenAgain) {
    fsys::remove((vault_dir() / "a.md").fs());
    Effects out = v_.restore_snapshot(Path("a.md"), "back\n", docs_, Wake{});
    EXPECT_EQ(file_bytes(vault_dir() / "a.md"), "back\n");
    EXPECT_EQ(out.back().kind(), ostrel_core::effects::Effect::Edited);
}

TEST_F(Restore, NothingWithoutAVault) {
    Vault closed;
    EXPECT_TRUE(closed.restore_snapshot(Path("a.md"), "x", docs_, Wake{}).empty());
}

}  // namespace
}  // namespace ostrel_core::vault
