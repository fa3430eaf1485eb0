/*
 * Makes folder chains with `make_folders` in a temporary folder and compares what is on disk with
 * what the call reported. One test runs a table of path shapes in a shared tree, one checks the
 * modes of new folders, and the last repeats a call while system calls fail. The first two rely on
 * a fixed umask, which the fixture sets before the test and puts back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/fault_loop.hpp"
#include "support/temp_folder.hpp"

namespace folders_test {

namespace fs = ostrel_core::fs;
using ostrel_core::paths::Path;
using namespace ostrel_test;

class Folders : public ::testing::Test {
  protected:
    // mkdir clears the umask's bits from the mode it is given, so the 0755 expected below needs a
    // known mask: under 077 the same folder would come out as 0700. The mask belongs to the whole
    // process, hence the restore in TearDown.
    void SetUp() override { old_mask_ = ::umask(022); }
    void TearDown() override { ::umask(old_mask_); }

    TempFolder dir;

  private:
    mode_t old_mask_ = 0;
};

bool is_folder(const Path& p) {
    // lstat does not follow links, so a symlink to a folder does not count as a folder here.
    struct stat st;
    return ::lstat(p.bytes().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(Folders, MakesWhatIsMissingAndRefusesWhatIsInTheWay) {
    put_file(dir.path("file"), "keep");
    // 0750 differs from the 0755 of new folders, so the check at the end shows that an existing
    // folder keeps its mode.
    std::filesystem::create_directory(dir.root() / "old");
    ::chmod((dir.root() / "old").c_str(), 0750);
    std::filesystem::create_symlink("old", dir.root() / "link");
    struct Case {
        const char* path;
        int error;  // 0: the folder is there afterwards
    };
    // The cases share one tree and run in order. "e//f/" has empty parts, "link/h" goes through a
    // symlink to a folder, and a file in the way gives ENOTDIR both as the last part and in the
    // middle.
    const Case cases[] = {
        {"a", 0},      {"b/c/d", 0}, {"e//f/", 0},      {"old", 0},          {"old/g", 0},
        {"link/h", 0}, {"link", 0},  {"file", ENOTDIR}, {"file/i", ENOTDIR}, {"old/../j/k", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto made = fs::make_folders(dir.path(c.path));
        if (c.error == 0) {
            ASSERT_TRUE(made) << made.error().text();
            EXPECT_TRUE(std::filesystem::is_directory(dir.root() / c.path));
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error().code(), c.error);
        }
    }
    EXPECT_EQ(file_bytes(dir.path("file")), "keep");
    EXPECT_EQ(mode_of(dir.path("old")), 0750u);
    EXPECT_EQ(mode_of(dir.path("b/c")), 0755u);
    // The length 5 keeps the bytes after the NUL in the string. A system call would stop at the
    // NUL and make "/n" instead, so the path has to be refused.
    EXPECT_FALSE(fs::make_folders(Path(dir.root().string() + std::string("/n\0ul", 5))));
}

TEST_F(Folders, EachNewFolderTakesTheModeGiven) {
    // 0700 has no bits in common with the mask 022, so it must arrive unchanged, on the ancestors
    // as well as on the last folder.
    ASSERT_TRUE(fs::make_folders(dir.path("p/q/r"), 0700));
    for (const char* p : {"p", "p/q", "p/q/r"}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(mode_of(dir.path(p)), 0700u);
    }
}

// Whatever system call fails, success means the folder is there and a failure is reported: never a folder
// claimed that is not there, nothing made beside the path (an ancestor made before the failure stays).
TEST(FolderFaults, AFailedCallIsReportedAndNothingElseIsMade) {
    for_each_fault(
        fs::real_calls(), [](const TempFolder& dir) { std::filesystem::create_directory(dir.root() / "x"); },
        [](const TempFolder& dir) { return fs::make_folders(dir.path("x/y/z")); },
        [](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
            // An empty `failed_call` means that no call failed in this run, so there is no excuse
            // for an error.
            if (run.failed_call.empty()) {
                EXPECT_TRUE(r);
            }
            EXPECT_EQ(is_folder(dir.path("x/y/z")), r.has_value());
            std::vector<std::string> all = {"x", "x/y", "x/y/z"};
            std::vector<std::string> seen = entries(dir.root());
            if (r) {
                EXPECT_EQ(seen, all);
            } else {
                // `x` was there before the call. After a failure either it stands alone or `x/y`
                // was made too; `x/y/z` would mean that a finished job was reported as failed.
                EXPECT_TRUE(seen == std::vector<std::string>(all.begin(), all.begin() + 1) ||
                            seen == std::vector<std::string>(all.begin(), all.begin() + 2));
            }
        });
}

}  // namespace folders_test
