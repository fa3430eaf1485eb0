// The copies the vault keeps of a note's text (snapshots, unsaved drafts, snapshot copies of unsaved
// edits) reach no more users than the note: each gets the note's permission bits, owner-only where the
// note has no file, and the recovery folder that holds snapshots is its owner's only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ostrel_core/snapshots/files.hpp"
#include "vault/write/saving_fixture.hpp"

namespace copy_modes_test {

using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;

unsigned mode_of(const Path& path) {
    struct stat st;
    if (::lstat(path.bytes().c_str(), &st) != 0) return 01000;  // no such entry
    return st.st_mode & 0777;
}

class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

  private:
    mode_t old_;
};

class CopyModes : public ostrel_test::SavingTest {};

TEST_F(CopyModes, EveryCopyGetsTheBitsOfItsNote) {
    UmaskScope lax(022);  // what a new file would get unasked: 0644
    struct Case {
        const char* kind;
        // Makes the copy of "n.md" (whose file has the test's mode) and gives where it lies.
        std::function<std::optional<Path>(Vault&, ostrel_test::FakeDocs&)> copy;
    };
    const Case cases[] = {
        {"snapshot after a save",
         [](Vault& v, ostrel_test::FakeDocs& docs) -> std::optional<Path> {
             v.set_text(Path("n.md"), "saved\n");
             Effects out;
             if (!v.save_into(Path("n.md"), docs, out)) return std::nullopt;
             auto snaps = v.snapshots(Path("n.md"));
             if (snaps.empty()) return std::nullopt;
             return snaps.front().path;
         }},
        {"unsaved draft",
         [](Vault& v, ostrel_test::FakeDocs& docs) -> std::optional<Path> {
             v.set_text(Path("n.md"), "unsaved\n");
             if (!v.keep_copies(docs).value || v.spares.empty()) return std::nullopt;
             return v.spares.front().copy;
         }},
        {"snapshot kept of an unsaved edit",
         [](Vault& v, ostrel_test::FakeDocs&) { return v.snap_kept(Path("n.md"), "unsaved\n"); }},
    };
    for (unsigned note_mode : {0600u, 0644u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.kind) + (note_mode == 0600 ? ", note 0600" : ", note 0644"));
            ostrel_test::DataHome home;
            v = Vault();
            for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
                std::filesystem::remove_all(entry.path());
            }
            open({{"n.md", "text\n"}});
            ASSERT_EQ(::chmod(at("n.md").bytes().c_str(), note_mode), 0);
            std::optional<Path> copy = c.copy(v, docs);
            ASSERT_TRUE(copy);
            EXPECT_EQ(mode_of(*copy), note_mode);
            if (copy->starts_with(home.recovery())) {
                EXPECT_EQ(mode_of(copy->parent()), 0700u) << "the note's snapshot folder";
                EXPECT_EQ(mode_of(*v.recovery_dir()), 0700u) << "the vault's recovery folder";
            }
        }
    }
}

// A copy of a note whose file is gone (deleted by another program while an edit waited) is owner-only.
TEST_F(CopyModes, ACopyWithoutANoteFileIsTheOwnersOnly) {
    UmaskScope lax(022);
    open({{"n.md", "text\n"}});
    v.set_text(Path("n.md"), "unsaved\n");
    std::filesystem::remove(at("n.md").fs());
    std::optional<Path> snap = v.snap_kept(Path("n.md"), "unsaved\n");
    ASSERT_TRUE(snap);
    EXPECT_EQ(mode_of(*snap), 0600u);
    auto draft = v.draft_kept(Path("n.md"), "unsaved\n");
    ASSERT_TRUE(draft);
    EXPECT_EQ(mode_of(*draft), 0600u);
}

// A recovery folder an earlier version left open to others is closed when a snapshot goes in.
TEST_F(CopyModes, AnOpenRecoveryFolderIsClosed) {
    open({{"n.md", "text\n"}});
    ASSERT_TRUE(std::filesystem::create_directories(v.recovery_dir()->fs()));
    ASSERT_EQ(::chmod(v.recovery_dir()->bytes().c_str(), 0755), 0);
    ASSERT_TRUE(v.snap_kept(Path("n.md"), "text\n"));
    EXPECT_EQ(mode_of(*v.recovery_dir()), 0700u);
}

}  // namespace copy_modes_test
