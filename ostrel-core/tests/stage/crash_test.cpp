// A save that dies at any system call leaves the target with its old or its new text, and a stage folder
// from which the next opening of the vault can finish or undo the save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/stage/claim.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "support/die_at_change.hpp"
#include "support/temp_folder.hpp"

// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace stage_crash_test {

namespace stage = ostrel_core::stage;
namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;
using stage::Stage;
using namespace ostrel_test;

const std::string kOld = "the text on disk\n";
const std::string kNew(4096, 'n');

void save(const TempFolder& d, bool missing_is_clash) {
    auto made = Stage::make(d.path("note.md"), kNew, false);
    if (!made) return;
    (void)made->publish_with([](std::string_view t) { return t == kOld; }, missing_is_clash);
}

// Runs the save in a forked child that dies before its k-th change, for every k the build takes until the
// save completes, and checks what each crash left.
template <class Setup, class Run, class Check>
void for_each_change(Setup setup, Run run, Check check) {
    KillRun ran;
    for (KillWalk walk; !walk.done(); walk.next(ran)) {
        const std::uint64_t k = walk.k();
        ASSERT_LT(k, 200u) << "the save never ends";
        TempFolder folder;
        setup(folder);
        const std::optional<KillRun> ended = ran_to_end(k, fs::real_calls(), [&] { run(folder); });
        ASSERT_TRUE(ended.has_value()) << "the save's child did not exit";
        ran = *ended;
        SCOPED_TRACE("dies before change " + std::to_string(k));
        check(folder);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// What a crash left: the target and the stage folder's entries.
void expect_recoverable(const TempFolder& d, bool target_existed) {
    Path folder = d.path(".note.md.saving");
    auto target = file_bytes(d.path("note.md"));
    auto staged = file_bytes(folder / "new");
    auto old = file_bytes(folder / "old");

    if (target) {
        EXPECT_TRUE(*target == kNew || (target_existed && *target == kOld))
            << "the target holds neither text";
    } else if (target_existed) {
        // Between moving the target aside and moving the new text in: the old text waits in the stage.
        EXPECT_EQ(old, kOld);
    }
    if (target_existed && target != kNew) {
        EXPECT_TRUE(target == kOld || old == kOld) << "the old text is lost";
    }
    if (target != kNew) {
        // The new text is not in place, so the stage holds it for a draft, or the save had not begun, or
        // died in the middle of writing it: then the stage holds the start of the new text, which the
        // stage's record (length and checksum) tells apart from a whole one.
        if (staged) {
            EXPECT_TRUE(kNew.starts_with(*staged)) << "the stage holds other bytes than the new text";
        }
    }
    if (staged || old) {
        // The folder has something to finish or undo: the next opening must be able to claim it.
        stage::Claim c = stage::claim(folder);
        EXPECT_EQ(c.outcome, stage::Claim::Claimed);
        EXPECT_EQ(c.name, "note.md");
        EXPECT_EQ(c.kind, stage::Kind::Save);
    }
    // Hidden temporary names of the file layer never stay beside the note.
    for (const std::string& e : entries(d.root())) EXPECT_FALSE(e.starts_with(".qd-")) << e;
}

// Flushing is off: what a crash at a flush leaves is what a crash right before it leaves.
class StageCrash : public ::testing::Test {
  protected:
    StageCrash() { fs::set_durable(false); }
    ~StageCrash() override { fs::set_durable(true); }
};

TEST_F(StageCrash, ReplacingAFileLeavesOldOrNewText) {
    for_each_change([](const TempFolder& d) { put_file(d.path("note.md"), kOld); },
                    [](const TempFolder& d) { save(d, true); },
                    [](const TempFolder& d) { expect_recoverable(d, true); });
}

TEST_F(StageCrash, CreatingAFileLeavesNoneOrTheNewText) {
    for_each_change([](const TempFolder&) {}, [](const TempFolder& d) { save(d, false); },
                    [](const TempFolder& d) { expect_recoverable(d, false); });
}

}  // namespace stage_crash_test
