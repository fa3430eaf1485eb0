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
#include "support/temp_folder.hpp"

namespace {

namespace stage = ostrel_core::stage;
namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;
using stage::Stage;
using namespace ostrel_test;
using fs::Calls;

const std::string kOld = "the text on disk\n";
const std::string kNew(4096, 'n');

void save(const TempFolder& d, bool missing_is_clash) {
    auto made = Stage::make(d.path("note.md"), kNew, false);
    if (!made) return;
    (void)made->publish_with([](std::string_view t) { return t == kOld; }, missing_is_clash);
}

// A call table under which the process dies right before its k-th call that changes the disk. Dying before
// a call that only reads leaves what dying before the next change leaves, so those are not counted.
struct DieAt {
    static inline std::uint64_t k = 0;
    static inline std::uint64_t count = 0;
    static void step() {
        if (++count == k) ::_exit(0);
    }
    static Calls table() {
        Calls c = fs::real_calls();
        c.open = [](const char* p, int f, mode_t m) {
            if (f & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) step();
            return fs::real_calls().open(p, f, m);
        };
        c.write = [](int fd, const void* b, size_t n) { return step(), fs::real_calls().write(fd, b, n); };
        c.fsync = [](int fd) { return step(), fs::real_calls().fsync(fd); };
        c.rename = [](const char* a, const char* b) { return step(), fs::real_calls().rename(a, b); };
        c.rename_noreplace = [](const char* a, const char* b) {
            return step(), fs::real_calls().rename_noreplace(a, b);
        };
        c.link = [](const char* a, const char* b) { return step(), fs::real_calls().link(a, b); };
        c.unlink = [](const char* p) { return step(), fs::real_calls().unlink(p); };
        c.mkdir = [](const char* p, mode_t m) { return step(), fs::real_calls().mkdir(p, m); };
        c.rmdir = [](const char* p) { return step(), fs::real_calls().rmdir(p); };
        c.fchmod = [](int fd, mode_t m) { return step(), fs::real_calls().fchmod(fd, m); };
        c.fsetxattr = [](int fd, const char* n, const void* v, size_t s, int f) {
            return step(), fs::real_calls().fsetxattr(fd, n, v, s, f);
        };
        c.flock = [](int fd, int op) { return step(), fs::real_calls().flock(fd, op); };
        return c;
    }
};

// Runs the save in a forked child that dies before its k-th change, for every k until the save completes,
// and checks what each crash left.
template <class Setup, class Run, class Check>
void for_each_change(Setup setup, Run run, Check check) {
    for (std::uint64_t k = 1;; ++k) {
        ASSERT_LT(k, 200u) << "the save never ends";
        TempFolder folder;
        setup(folder);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DieAt::k = k;
            fs::CallsScope scope(DieAt::table());
            run(folder);
            ::_exit(3);  // k was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        SCOPED_TRACE("dies before change " + std::to_string(k));
        check(folder);
        if (::testing::Test::HasFatalFailure() || WEXITSTATUS(status) == 3) return;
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
        // The new text is not in place, so the stage holds it for a draft, or the save had not begun.
        if (staged) {
            EXPECT_TRUE(staged->empty() || *staged == kNew);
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

}  // namespace
