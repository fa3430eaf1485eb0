/*
 * Checks how stage folders left beside a note are recognised, taken over, released and emptied.
 * claim reads the "owner" record in the folder and locks it, and answers with one of four
 * outcomes; is_ours recognises a folder without taking the lock. A folder that was claimed is
 * handed to release with its open owner file, which removes it only if no content would be lost.
 * The tests write folders by hand, make system calls fail, or let a second process hold a stage.
 * put_back is tested last, for moving a kept file back to its place.
 */
#include "ostrel_core/stage/claim.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "support/temp_folder.hpp"

namespace claim_test {

namespace stage = ostrel_core::stage;
namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;
using stage::Claim;
using stage::Kind;
using namespace ostrel_test;

// Builds a field with the same put_field that the stage code offers, so the records in these tests
// follow its encoding and not a copy of it.
std::string field(std::string_view bytes) {
    std::string out;
    stage::put_field(out, bytes);
    return out;
}

const std::string kV2 = "quondel stage 2\n";

// A stage folder as another process (or a synced vault) may have left it.
Path put_stage(const TempFolder& d, const std::string& folder, const std::string& record) {
    Path f = d.path(folder);
    std::filesystem::create_directory(f.fs());
    put_file(f / "owner", record);
    return f;
}

TEST(Claim, FoldersFoundOnDisk) {
    // Longer than the 4096 bytes that are read of a record, so its name is cut off; the 4000 bytes
    // of big still fit together with the header and the other field.
    const std::string huge(4100, 'n');
    const std::string big(4000, 'n');
    // Cases that are not claimed leave name and kind at their defaults, since those are compared
    // only for Claimed.
    struct Case {
        const char* why;
        std::string folder;
        std::string record;
        Claim::Outcome outcome;
        std::string name = {};
        Kind kind = Kind::Save;
    };
    // NotStage is for folders whose name or record does not fit, Unusable for ones that are
    // recognised but whose target cannot be told for certain. With an empty record only the folder
    // name is left: 196 bytes of target name are accepted, but 197 may already be the rest of a
    // longer name. "....saving" is "." + ".." + ".saving", a target that would be the parent
    // folder.
    const Case cases[] = {
        {"save", ".a.md.saving", kV2 + field("save") + field("a.md"), Claim::Claimed, "a.md"},
        {"merge, numbered", ".a.md.saving-2", kV2 + field("merge") + field("a.md"), Claim::Claimed, "a.md",
         Kind::Merge},
        {"raw non-UTF-8 name", ".a\xEF\xBF\xBD.md.saving", kV2 + field("save") + field("a\xFF.md"),
         Claim::Claimed, "a\xFF.md"},
        {"version 1 with U+FFFD", ".a\xEF\xBF\xBD.md.saving",
         "quondel stage 1\n" + field("save") + field("a\xEF\xBF\xBD.md"), Claim::Unusable},
        {"a record just inside the limit", "." + big.substr(0, 200) + ".saving",
         kV2 + field("save") + field(big), Claim::Claimed, big},
        {"a record cut at 4096 bytes", "." + huge.substr(0, 200) + ".saving",
         kV2 + field("save") + field(huge), Claim::NotStage},
        {"not a stage name", "a.md.saving", kV2 + field("save") + field("a.md"), Claim::NotStage},
        {"leading zeros", ".a.md.saving-01", kV2 + field("save") + field("a.md"), Claim::NotStage},
        {"bad header", ".a.md.saving", "quondel stage 9\n" + field("save") + field("a.md"), Claim::NotStage},
        {"trailing byte", ".a.md.saving", kV2 + field("save") + field("a.md") + "\n", Claim::NotStage},
        {"kind", ".a.md.saving", kV2 + field("move") + field("a.md"), Claim::NotStage},
        {"name ..", "....saving", kV2 + field("save") + field(".."), Claim::NotStage},
        {"name leaving the folder", ".a.md.saving", kV2 + field("save") + field("../../a.md"),
         Claim::NotStage},
        // A save's record that a power cut lost: the folder's name tells the target when it can.
        {"empty record", ".a.md.saving", "", Claim::Claimed, "a.md"},
        {"empty record, numbered", ".a.md.saving-12", "", Claim::Claimed, "a.md"},
        {"empty record, a name of 196 bytes", "." + big.substr(0, 196) + ".saving", "", Claim::Claimed,
         big.substr(0, 196)},
        {"empty record, a name a cut may have shortened", "." + big.substr(0, 197) + ".saving", "",
         Claim::Unusable},
        {"empty record, U+FFFD in the name", ".a\xEF\xBF\xBD.md.saving", "", Claim::Unusable},
        {"empty record, leading zeros", ".a.md.saving-01", "", Claim::Unusable},
        {"empty record, name ..", "....saving", "", Claim::Unusable},
        {"empty record, not a stage name", "a.md.saving", "", Claim::NotStage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder d;
        Path f = put_stage(d, c.folder, c.record);
        Claim got = stage::claim(f);
        EXPECT_EQ(got.outcome, c.outcome);
        // Recognising covers Unusable too: such a folder belongs to a stage even though nobody can
        // tell which note it was for.
        EXPECT_EQ(stage::is_ours(f), c.outcome == Claim::Claimed || c.outcome == Claim::Unusable);
        if (c.outcome == Claim::Claimed) {
            EXPECT_EQ(got.name, c.name);
            EXPECT_EQ(got.kind, c.kind);
            // Tells the caller that the name was taken from the folder and not from a record.
            EXPECT_EQ(got.unrecorded, c.record.empty());
            // The open file carries the lock, so it has to stay open for as long as the claim is
            // to last.
            EXPECT_TRUE(got.owner.is_open());
        } else {
            // Without a claim no open file may be left, as it could keep the folder locked.
            EXPECT_FALSE(got.owner.is_open());
        }
        // Nothing was changed, whatever the folder held.
        EXPECT_EQ(file_bytes(f / "owner"), c.record);
    }
}

TEST(Claim, AnOwnerThatIsNoRegularFileIsNoStage) {
    TempFolder d;
    Path outside = d.path("elsewhere");
    // A valid record, so that the link to it is refused for being a link and not for what it says.
    put_file(outside, kV2 + field("save") + field("a.md"));
    struct Case {
        const char* why;
        void (*make)(const Path& owner, const Path& outside);
    };
    // Opening a FIFO for reading normally waits for a writer, and none comes here; a plain open
    // would stop the whole test run.
    const Case cases[] = {
        {"missing", [](const Path&, const Path&) {}},
        {"a link to a valid record",
         [](const Path& owner, const Path& outside) {
             std::filesystem::create_symlink(outside.fs(), owner.fs());
         }},
        {"a folder", [](const Path& owner, const Path&) { std::filesystem::create_directory(owner.fs()); }},
        // Must not hang.
        {"a FIFO", [](const Path& owner, const Path&) { ::mkfifo(owner.bytes().c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Path f = d.path(".a.md.saving");
        // All cases use the same path, so what the case before put there has to go first.
        std::filesystem::remove_all(f.fs());
        std::filesystem::create_directory(f.fs());
        c.make(f / "owner", outside);
        EXPECT_EQ(stage::claim(f).outcome, Claim::NotStage);
        EXPECT_FALSE(stage::is_ours(f));
    }
}

TEST(Claim, AStageFolderThatIsALinkIsNoStage) {
    TempFolder vault, elsewhere;
    // Name and record are both valid, and the folder would be claimed if it were not reached
    // through a link.
    Path outside = put_stage(elsewhere, ".a.md.saving", kV2 + field("save") + field("a.md"));
    put_file(outside / "new", "text\n");
    Path f = vault.path(".a.md.saving");
    std::filesystem::create_symlink(outside.fs(), f.fs());
    EXPECT_EQ(stage::claim(f).outcome, Claim::NotStage);
    EXPECT_FALSE(stage::is_ours(f));
    // Nothing behind the link was removed or added, the "new" file included.
    EXPECT_EQ(entries(elsewhere.root()),
              (std::vector<std::string>{".a.md.saving", ".a.md.saving/new", ".a.md.saving/owner"}));
}

// Calls that fail for the owner record only.
fs::Calls owner_fails(int (*open)(const char*, int, mode_t), int (*flock)(int, int)) {
    // Starts from the real calls and replaces only those given; a null pointer leaves the real one
    // in place.
    fs::Calls c = fs::real_calls();
    if (open) c.open = open;
    if (flock) c.flock = flock;
    return c;
}

TEST(Claim, AnOwnerThatCannotBeOpenedOrLockedIsUnusable) {
    TempFolder d;
    Path f = put_stage(d, ".a.md.saving", kV2 + field("save") + field("a.md"));
    {
        fs::CallsScope scope(owner_fails(
            [](const char* p, int flags, mode_t m) {
                // Only the path that ends in "/owner" fails, so the folder itself can still be
                // opened. The comma expression sets errno and then returns -1, as a failed open
                // does.
                if (std::string_view(p).ends_with("/owner")) return errno = EACCES, -1;
                return fs::real_calls().open(p, flags, m);
            },
            nullptr));
        EXPECT_EQ(stage::claim(f).outcome, Claim::Unusable);
        EXPECT_FALSE(stage::is_ours(f));
    }
    {
        // A lock that cannot be taken for lack of support is Unusable; Busy is kept for a lock
        // that someone else holds.
        fs::CallsScope scope(owner_fails(nullptr, [](int, int) { return errno = ENOLCK, -1; }));
        EXPECT_EQ(stage::claim(f).outcome, Claim::Unusable);
        // Recognising takes no lock.
        EXPECT_TRUE(stage::is_ours(f));
    }
}

// A stage made by another running process is passed over while that process lives, and claimable once it
// died (its lock goes with it).
TEST(Claim, ALiveStageOfAnotherProcessIsBusy) {
    TempFolder d;
    Path note = d.path("note.md");
    put_file(note, "text\n");
    // The child reports over ready that its stage is made, and waits on finish until the parent
    // lets it go.
    int ready[2], finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Made after the fork, so only the child has the open file with the lock and its death is
        // enough to free it. Leaving through _exit runs no destructors, neither for this stage nor
        // for the child's copies of the parent's objects.
        auto made = stage::Stage::make(note, "new text\n", false);
        char byte = made ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(finish[0], &byte, 1);
        ::_exit(0);  // dies with the stage in place, as in a crash
    }
    char byte = 0;
    // Waits for the child's word; a claim before that could run ahead of the making of the folder.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    Path f = d.path(".note.md.saving");

    EXPECT_EQ(stage::claim(f).outcome, Claim::Busy);
    EXPECT_TRUE(stage::is_ours(f));
    // A save here meanwhile takes the next folder.
    {
        auto mine = stage::Stage::make(note, "mine\n", false);
        ASSERT_TRUE(mine);
        // The busy folder is neither waited for nor reused: the name gets "-1" instead.
        EXPECT_EQ(mine->folder(), d.path(".note.md.saving-1"));
    }

    ASSERT_EQ(::write(finish[1], "x", 1), 1);
    int status = 0;
    // The lock is gone only once the child has ended, so the claim below has to come after this
    // wait.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);

    Claim got = stage::claim(f);
    ASSERT_EQ(got.outcome, Claim::Claimed);
    EXPECT_EQ(got.name, "note.md");
    // Held now: a second claim (another open file) is busy.
    EXPECT_EQ(stage::claim(f).outcome, Claim::Busy);
    // "new" is still there, so releasing keeps the folder.
    EXPECT_FALSE(stage::release(f, std::move(got.owner)));
    EXPECT_EQ(file_bytes(f / "new"), "new text\n");
    // Neither the claim nor the release applied the staged text; the note is as it was.
    EXPECT_EQ(file_bytes(note), "text\n");
}

// The answer of release says whether the folder is gone. Any file besides "owner" keeps it,
// whether the stage put it there or someone else did.
TEST(Release, RemovesOnlyAFolderLeftWithItsOwnerRecord) {
    struct Case {
        const char* why;
        std::vector<std::string> files;
        bool gone;
    };
    const Case cases[] = {
        {"empty", {}, true},
        {"owner only", {"owner"}, true},
        {"owner and old", {"owner", "old"}, false},
        {"owner and a stranger", {"owner", "notes.txt"}, false},
        {"a stranger alone", {"notes.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder d;
        Path f = d.path(".a.md.saving");
        std::filesystem::create_directory(f.fs());
        for (const std::string& name : c.files) put_file(f / name, name);
        // An empty fs::File stands for a caller without the lock, which is enough as long as there
        // is no withdrawal folder to clear.
        EXPECT_EQ(stage::release(f, fs::File()), c.gone);
        if (c.gone) continue;
        std::vector<std::string> left = entries(f.fs());
        // Not even "owner" may go, since without its record a folder that stays could no longer be
        // claimed for certain.
        EXPECT_EQ(left.size(), c.files.size()) << "nothing is removed from a folder that stays";
    }
}

// A move cut short on a file system without exclusive renames leaves ".qd-<pid>-<n>.out" (holding the
// withdrawn old name "retired") in the stage folder. The holder of the lock clears it when it holds no
// content of its own; anything else keeps the folder.
TEST(Release, ClearsAWithdrawalLeftoverThatHoldsNoContentOfItsOwn) {
    // LinkedRetired and WithStranger share the hard link to "a.md", so the two cases differ only
    // in the extra file.
    enum class Leftover { Empty, LinkedRetired, OnlyCopy, WithStranger, SymlinkOut };
    struct Case {
        const char* why;
        Leftover leftover;
        bool locked;
        bool gone;
    };
    const Case cases[] = {
        {"empty withdrawal folder", Leftover::Empty, true, true},
        {"retired file still named elsewhere", Leftover::LinkedRetired, true, true},
        {"retired file is the only copy", Leftover::OnlyCopy, true, false},
        {"a stranger beside the retired file", Leftover::WithStranger, true, false},
        {"a link in place of the folder", Leftover::SymlinkOut, true, false},
        {"not holding the lock", Leftover::Empty, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder d;
        Path f = d.path(".a.md.saving");
        Path w = f / ".qd-1-0.out";
        std::filesystem::create_directory(f.fs());
        put_file(f / "owner", "record");
        // The file already at its new place. In the cases with a hard link it is the second name
        // of "retired", so its content outlives the removal of that name.
        put_file(d.path("a.md"), "moved\n");
        std::filesystem::create_directory(d.path("outside").fs());
        if (c.leftover == Leftover::SymlinkOut) {
            // The link has the name of a withdrawal folder but leads out of the stage; following
            // it would delete things in "outside".
            std::filesystem::create_directory_symlink(d.path("outside").fs(), w.fs());
        } else {
            std::filesystem::create_directory(w.fs());
        }
        if (c.leftover == Leftover::LinkedRetired || c.leftover == Leftover::WithStranger)
            std::filesystem::create_hard_link(d.path("a.md").fs(), (w / "retired").fs());
        // A file with a single name: removing it would destroy the text, so the stage folder has
        // to stay.
        if (c.leftover == Leftover::OnlyCopy) put_file(w / "retired", "only here\n");
        if (c.leftover == Leftover::WithStranger) put_file(w / "notes.txt", "mine\n");
        // An open owner file marks the caller as holder of the lock; -1 gives an fs::File without
        // one, and then even an empty withdrawal folder is left alone.
        int fd = c.locked ? ::open((f / "owner").bytes().c_str(), O_RDONLY | O_CLOEXEC) : -1;

        EXPECT_EQ(stage::release(f, fs::File(fd)), c.gone);
        EXPECT_EQ(file_bytes(d.path("a.md")), "moved\n");
        // Checked in each case, but it matters for the link: its target must still be there.
        EXPECT_TRUE(std::filesystem::is_directory(d.path("outside").fs()));
        if (c.leftover == Leftover::OnlyCopy) {
            EXPECT_EQ(file_bytes(w / "retired"), "only here\n");
        }
        if (c.leftover == Leftover::WithStranger) {
            EXPECT_EQ(file_bytes(w / "notes.txt"), "mine\n");
        }
    }
}

TEST(PutBack, NeverReplacesAFileAtItsPlace) {
    TempFolder d;
    put_file(d.path("old"), "old\n");
    // std::nullopt means that the file is at its place and nothing is left over.
    EXPECT_EQ(stage::put_back(d.path("old"), d.path("note.md")), std::nullopt);
    EXPECT_EQ(file_bytes(d.path("note.md")), "old\n");

    put_file(d.path("old"), "older\n");
    // The place is taken by the first file, so the answer is the path where the second one still
    // lies, and both keep their texts.
    EXPECT_EQ(stage::put_back(d.path("old"), d.path("note.md")), d.path("old"));
    EXPECT_EQ(file_bytes(d.path("note.md")), "old\n");
    EXPECT_EQ(file_bytes(d.path("old")), "older\n");
}

}  // namespace claim_test
