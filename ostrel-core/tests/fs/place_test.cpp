/*
 * Moves files with `place_new`, `rename_new` and `move_new` and checks that no existing target is
 * replaced and no content is lost. `make_layout` builds a source and, if asked, a target; a table
 * of system calls then forces one way of moving, and `expect_one_name` compares the result with
 * the files on disk. The fault and crash loops repeat this with calls failing or the move cut off.
 * Further tests let threads or another program interfere in the middle of a move.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/fault_loop.hpp"
#include "support/faulty_calls.hpp"
#include "support/temp_folder.hpp"

namespace place_test {

namespace fs = ostrel_core::fs;
using fs::ErrorKind;
using ostrel_core::paths::Path;
using namespace ostrel_test;

// The two texts differ, so the bytes found under a name tell which file is there.
constexpr std::string_view kMoved = "the content that moves\n";
constexpr std::string_view kThere = "the target's own content\n";

// Source and target lie in different folders, so that `out` can also play the second volume in the
// `move_new` tests.
void make_layout(const TempFolder& dir, bool target_exists) {
    std::filesystem::create_directory(dir.root() / "in");
    std::filesystem::create_directory(dir.root() / "out");
    put_file(dir.path("in/a.md"), kMoved);
    if (target_exists) put_file(dir.path("out/b.md"), kThere);
}

// The invariant of never-replacing moves: the target is never replaced, the content lives under exactly one
// name, and nothing hidden stays behind (a failed clean-up removal may leave a hidden leftover, but never
// costs the content).
void expect_one_name(const TempFolder& dir, bool target_existed, const fs::Status& result,
                     const FaultRun& run) {
    auto src = file_bytes(dir.path("in/a.md"));
    auto dst = file_bytes(dir.path("out/b.md"));
    std::vector<std::string> expected = {"in", "out"};
    if (target_existed) {
        // With a target in the way, success is wrong whichever call failed. Both files must still
        // hold their own bytes.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(dst, kThere);
        EXPECT_EQ(src, kMoved);
        expected = {"in", "in/a.md", "out", "out/b.md"};
    } else if (result) {
        // Only the target's bytes are checked here. That the source name is gone follows from the
        // comparison of the entries below.
        EXPECT_EQ(dst, kMoved);
        expected = {"in", "out", "out/b.md"};
    } else {
        // A reported failure means that nothing moved: the content is still under its old name and
        // the target name is absent from the expected entries.
        EXPECT_EQ(src, kMoved);
        expected = {"in", "in/a.md", "out"};
    }
    // When a clean-up removal itself failed, a leftover is allowed, so the list of entries is not
    // compared and only the content checks above count.
    if (!run.removal_failed) {
        EXPECT_EQ(entries(dir.root()), expected);
    }
}

// One way `place_new` can take, given by the system calls it finds working; `name` only labels the
// failures.
struct Branch {
    const char* name;
    fs::Calls calls;
};

// The order matters: the racing test takes entries 0 and 1 by index, and these must remain the two
// branches that hold up against a race.
std::vector<Branch> place_branches() {
    return {{"exclusive rename", fs::real_calls()},
            {"hard link and withdrawal", without_exclusive_rename()},
            {"plain rename after an absence test", without_links()}};
}

TEST(PlaceNew, EveryBranchKeepsTheContentUnderOneNameWhateverCallFails) {
    for (const Branch& branch : place_branches()) {
        for (bool target_exists : {false, true}) {
            SCOPED_TRACE(std::string(branch.name) + (target_exists ? ", target exists" : ", no target"));
            // The loop receives the call table, the set-up, the move and the check. The move
            // therefore opens no `CallsScope` of its own.
            for_each_fault(
                branch.calls, [&](const TempFolder& dir) { make_layout(dir, target_exists); },
                [](const TempFolder& dir) {
                    return fs::place_new(dir.path("in/a.md"), dir.path("out/b.md"));
                },
                [&](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
                    expect_one_name(dir, target_exists, r, run);
                });
        }
    }
}

// A crash anywhere in the move leaves the content under at least one name and never touches a target that
// was there; what it may leave is a hidden withdrawal folder or a second name.
TEST(PlaceNew, ACrashAtAnyCallLosesNothing) {
    for (const Branch& branch : place_branches()) {
        for (bool target_exists : {false, true}) {
            SCOPED_TRACE(std::string(branch.name) + (target_exists ? ", target exists" : ", no target"));
            for_each_crash(
                branch.calls, [&](const TempFolder& dir) { make_layout(dir, target_exists); },
                [](const TempFolder& dir) {
                    return fs::place_new(dir.path("in/a.md"), dir.path("out/b.md"));
                },
                [&](const TempFolder& dir, std::uint64_t) {
                    // A crashed move returns no status, so the files alone are judged.
                    auto src = file_bytes(dir.path("in/a.md"));
                    auto dst = file_bytes(dir.path("out/b.md"));
                    if (target_exists) {
                        EXPECT_EQ(dst, kThere);
                        EXPECT_EQ(src, kMoved);
                    } else {
                        // Both names may hold the content at once, for example when the hard link
                        // was made and the source not yet removed.
                        EXPECT_TRUE(src == kMoved || dst == kMoved);
                        // If the target name exists it must show the full content, not a part of
                        // it.
                        if (dst) {
                            EXPECT_EQ(dst, kMoved);
                        }
                    }
                });
        }
    }
}

TEST(PlaceNew, WithoutFaultsMovesOrRefuses) {
    for (const Branch& branch : place_branches()) {
        SCOPED_TRACE(branch.name);
        {
            TempFolder dir;
            make_layout(dir, false);
            // Declared after `dir`, so it ends first: the usual calls are back before the
            // temporary folder is destroyed.
            fs::CallsScope scope(branch.calls);
            ASSERT_TRUE(fs::place_new(dir.path("in/a.md"), dir.path("out/b.md")));
            // The exact list also shows that no hidden withdrawal folder is left after a move that
            // worked.
            EXPECT_EQ(entries(dir.root()), (std::vector<std::string>{"in", "out", "out/b.md"}));
        }
        {
            TempFolder dir;
            make_layout(dir, true);
            fs::CallsScope scope(branch.calls);
            auto r = fs::place_new(dir.path("in/a.md"), dir.path("out/b.md"));
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
            EXPECT_EQ(file_bytes(dir.path("out/b.md")), kThere);
            EXPECT_EQ(file_bytes(dir.path("in/a.md")), kMoved);
        }
    }
}

// Threads racing to place their files at one target: exactly one wins, every other file stays at its source.
// (The last-resort branch without hard links is not race-free and is left out.)
TEST(PlaceNew, RacingPlacementsLeaveOneWinnerAndLoseNothing) {
    constexpr int kThreads = 8;
    for (const Branch& branch : {place_branches()[0], place_branches()[1]}) {
        SCOPED_TRACE(branch.name);
        // The scope outlives the threads, which are joined inside each round, so the table does
        // not change under a running move.
        fs::CallsScope scope(branch.calls);
        // Who wins depends on timing, so the race is run ten times, each time in a new folder.
        for (int round = 0; round < 10; ++round) {
            TempFolder dir;
            for (int i = 0; i < kThreads; ++i)
                put_file(dir.path("s" + std::to_string(i)), "from " + std::to_string(i));
            // Threads write to their own elements without a lock. This works with int;
            // `std::vector<bool>` packs several flags into one word, and neighbouring writes would
            // then be a data race.
            std::vector<int> won(kThreads, 0);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                // `i` is captured by value because the loop goes on counting while the thread
                // runs.
                threads.emplace_back([&, i] {
                    auto r = fs::place_new(dir.path("s" + std::to_string(i)), dir.path("target"));
                    // 1 is the winner, 0 an orderly refusal because the target exists, -1 any
                    // other error. With 8 threads the counts must be one 1, seven 0 and no -1.
                    won[i] = r ? 1 : (r.error().kind() == ErrorKind::AlreadyExists ? 0 : -1);
                });
            }
            for (auto& t : threads) t.join();
            ASSERT_EQ(std::count(won.begin(), won.end(), 1), 1);
            ASSERT_EQ(std::count(won.begin(), won.end(), -1), 0);
            std::vector<std::string> expected = {"target"};
            for (int i = 0; i < kThreads; ++i) {
                if (won[i]) {
                    EXPECT_EQ(file_bytes(dir.path("target")), "from " + std::to_string(i));
                } else {
                    EXPECT_EQ(file_bytes(dir.path("s" + std::to_string(i))), "from " + std::to_string(i));
                    expected.push_back("s" + std::to_string(i));
                }
            }
            // "target" was put in first but sorts after "s0" to "s7", so the list needs sorting
            // before it is compared.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(entries(dir.root()), expected);
        }
    }
}

// Another program puts its own file at the target right after the hard link was made: its file wins and
// the source goes back to its place.
TEST(PlaceNew, TargetReplacedDuringTheLinkFallbackKeepsBothFiles) {
    TempFolder dir;
    make_layout(dir, false);
    // The replacement for `link` captures nothing and reaches the paths through statics. They are
    // assigned separately, since an initializer would run only once and keep the old folder if the
    // test is repeated in one process.
    static std::string target;
    static std::string other;
    target = dir.path("out/b.md").bytes();
    other = dir.path("out/other").bytes();
    put_file(Path(other), kThere);
    fs::Calls calls = without_exclusive_rename();
    calls.link = [](const char* a, const char* b) {
        int r = fs::real_calls().link(a, b);
        // The rename comes after the link succeeded, so it swaps the new link at the target for
        // the other file in one step. `place_new` sees a link that worked and a target that is no
        // longer its own.
        if (r == 0) ::rename(other.c_str(), target.c_str());
        return r;
    };
    fs::CallsScope scope(calls);
    auto r = fs::place_new(dir.path("in/a.md"), dir.path("out/b.md"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(file_bytes(dir.path("in/a.md")), kMoved);
    EXPECT_EQ(file_bytes(dir.path("out/b.md")), kThere);
    // `out/other` is missing from the list because it became `out/b.md`.
    EXPECT_EQ(entries(dir.root()), (std::vector<std::string>{"in", "in/a.md", "out", "out/b.md"}));
}

TEST(RenameNew, NeverReplacesAndPassesErrorsOn) {
    TempFolder dir;
    make_layout(dir, true);
    auto r = fs::rename_new(dir.path("in/a.md"), dir.path("out/b.md"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(file_bytes(dir.path("out/b.md")), kThere);

    // The target is free here, so the error can only come from the missing source.
    r = fs::rename_new(dir.path("in/missing"), dir.path("out/c.md"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);

    // The path is 6 bytes long with a NUL inside. A system call would read just "in/a", so it must
    // be refused as invalid input.
    r = fs::rename_new(Path(std::string("in/a\0b", 6)), dir.path("out/c.md"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);

    // A folder moves as a whole when the new name is free.
    ASSERT_TRUE(fs::rename_new(dir.path("in"), dir.path("moved")));
    EXPECT_EQ(file_bytes(dir.path("moved/a.md")), kMoved);
}

// move_new between two volumes: the copy path.
struct Volumes {
    // Given the path of `out`, which stands for the second volume. The object has to live as long
    // as the move that should see two volumes.
    TwoVolumes volumes;
    explicit Volumes(const TempFolder& dir) : volumes(dir.path("out").bytes()) {}
};

TEST(MoveNew, AcrossVolumesKeepsTheContentUnderOneNameWhateverCallFails) {
    for (bool target_exists : {false, true}) {
        SCOPED_TRACE(target_exists ? "target exists" : "no target");
        for_each_fault(
            TwoVolumes::calls(), [&](const TempFolder& dir) { make_layout(dir, target_exists); },
            [](const TempFolder& dir) {
                // Made in the step that moves and not once outside the loop, because `out` has a
                // different path in each temporary folder.
                Volumes v(dir);
                return fs::move_new(dir.path("in/a.md"), dir.path("out/b.md"));
            },
            [&](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
                expect_one_name(dir, target_exists, r, run);
            });
    }
}

TEST(MoveNew, OnOneVolumeKeepsTheContentUnderOneNameWhateverCallFails) {
    for_each_fault(
        fs::real_calls(), [&](const TempFolder& dir) { make_layout(dir, false); },
        [](const TempFolder& dir) { return fs::move_new(dir.path("in/a.md"), dir.path("out/b.md")); },
        [&](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
            expect_one_name(dir, false, r, run);
        });
}

TEST(MoveNew, AcrossVolumesKeepsThePermissionBits) {
    TempFolder dir;
    make_layout(dir, false);
    ::chmod(dir.path("in/a.md").bytes().c_str(), 0640);
    Volumes v(dir);
    fs::CallsScope scope(TwoVolumes::calls());
    ASSERT_TRUE(fs::move_new(dir.path("in/a.md"), dir.path("out/b.md")));
    EXPECT_EQ(file_bytes(dir.path("out/b.md")), kMoved);
    // A copy is a new file whose mode comes from its creation, so the bits must be carried over on
    // purpose. A rename would have kept them anyway.
    EXPECT_EQ(mode_of(dir.path("out/b.md")), 0640u);
    EXPECT_FALSE(exists_entry(dir.path("in/a.md")));
}

// Another program appends to the source right after it was copied: the source stays at its place with its
// new content and no copy is left at the target.
TEST(MoveNew, SourceChangedDuringTheCopyStaysAndLeavesNoCopy) {
    TempFolder dir;
    make_layout(dir, false);
    static std::string source;
    static bool appended;
    source = dir.path("in/a.md").bytes();
    // Reset by hand, since a static keeps its value if the test runs again in the same process.
    appended = false;
    Volumes v(dir);
    fs::Calls calls = TwoVolumes::calls();
    calls.pread = [](int fd, void* buf, size_t n, off_t at) {
        ssize_t r = fs::real_calls().pread(fd, buf, n, at);
        // A `pread` of 0 bytes marks the end of the file, so the copy already has the old content
        // when the new line arrives. The flag lets this happen once; appending at an earlier read
        // could put the line into the copy and hide the change.
        if (r == 0 && !appended) {
            appended = true;
            int w = ::open(source.c_str(), O_WRONLY | O_APPEND);
            (void)!::write(w, "more\n", 5);
            ::close(w);
        }
        return r;
    };
    fs::CallsScope scope(calls);
    auto r = fs::move_new(dir.path("in/a.md"), dir.path("out/b.md"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "it was changed while it was being moved");
    EXPECT_EQ(r.error().kind(), ErrorKind::Other);
    EXPECT_EQ(file_bytes(dir.path("in/a.md")), std::string(kMoved) + "more\n");
    // `out` must be empty: neither the copy nor a temporary file for it may stay.
    EXPECT_EQ(entries(dir.root()), (std::vector<std::string>{"in", "in/a.md", "out"}));
}

TEST(MoveNew, AFolderCannotCrossVolumes) {
    TempFolder dir;
    make_layout(dir, false);
    Volumes v(dir);
    fs::CallsScope scope(TwoVolumes::calls());
    // A rename cannot cross volumes, and the copy that replaces it takes regular files only, so
    // the folder is refused before anything appears in `out`.
    auto r = fs::move_new(dir.path("in"), dir.path("out/in"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "it is not a regular file");
    EXPECT_EQ(file_bytes(dir.path("in/a.md")), kMoved);
    EXPECT_FALSE(exists_entry(dir.path("out/in")));
}

}  // namespace place_test
