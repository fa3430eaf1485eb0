/*
 * Checks that the writing functions leave either the whole new content or what was there before,
 * with the right permission bits and no stray files. Most tests hand three steps to a driver:
 * prepare a fresh folder, do one write, judge the folder and the returned status; the driver
 * repeats them with failing calls or with crashes. Others replace single entries of the call table
 * through a CallsScope, or use the real calls on prepared links and folders. The umask, the
 * durable switch and the static call log outlive a single call, so tests set them back or clear
 * them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/fault_loop.hpp"
#include "support/faulty_calls.hpp"
#include "support/temp_folder.hpp"

namespace write_test {

namespace fs = ostrel_core::fs;
using fs::ErrorKind;
using ostrel_core::paths::Path;
using namespace ostrel_test;

constexpr std::string_view kNew = "# New\n\nwritten whole\n";
constexpr std::string_view kOld = "# Old\n";

// Modes of new files depend on the umask of the whole process, so each test starts from 022 and
// the former mask returns afterwards. With it a new shared file gets 0666 without 022, which is
// 0644. A test may change the mask itself, as TearDown restores the value saved before it.
class Write : public ::testing::Test {
  protected:
    void SetUp() override { old_mask_ = ::umask(022); }
    void TearDown() override { ::umask(old_mask_); }

  private:
    mode_t old_mask_ = 0;
};

// Four combinations of private or shared and target present or absent, each run through all the
// faults the driver injects. The outcome is judged by the returned status: success must mean the
// whole text, failure an unchanged folder.
TEST_F(Write, WriteWholeWritesAllOrNothingWhateverCallFails) {
    for (bool is_private : {false, true}) {
        for (bool target_exists : {false, true}) {
            SCOPED_TRACE(std::string(is_private ? "private" : "shared") +
                         (target_exists ? ", target exists" : ""));
            for_each_fault(
                fs::real_calls(),
                [&](const TempFolder& dir) {
                    if (target_exists) put_file(dir.path("n.md"), kOld);
                },
                [&](const TempFolder& dir) { return fs::write_whole(dir.path("n.md"), kNew, is_private); },
                [&](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
                    auto now = file_bytes(dir.path("n.md"));
                    if (target_exists) {
                        // Success is never right here, as write_whole does not replace. The kind
                        // of error is checked only when no call was made to fail, since an
                        // injected error may be reported before the existing file is noticed.
                        ASSERT_FALSE(r);
                        if (run.failed_call.empty()) {
                            EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
                        }
                        EXPECT_EQ(now, kOld);
                    } else if (r) {
                        EXPECT_EQ(now, kNew);
                        // Private files get 0600; shared ones get what the umask of 022 leaves of
                        // 0666.
                        EXPECT_EQ(mode_of(dir.path("n.md")), is_private ? 0600u : 0644u);
                    } else {
                        EXPECT_FALSE(exists_entry(dir.path("n.md")));
                    }
                    // The listing shows leftover temporary files as well. It is skipped when the
                    // removal itself was made to fail, because then a leftover cannot be avoided.
                    if (!run.removal_failed) {
                        bool there = target_exists || r.has_value();
                        EXPECT_EQ(entries(dir.root()),
                                  there ? std::vector<std::string>{"n.md"} : std::vector<std::string>{});
                    }
                });
        }
    }
}

TEST_F(Write, WriteWholeOnAFileSystemWithoutExclusiveRename) {
    // Each table takes away a different means of putting a file in place without replacing
    // another, so both ways around have to keep the promise.
    for (const fs::Calls& calls : {without_exclusive_rename(), without_links()}) {
        TempFolder dir;
        fs::CallsScope scope(calls);
        ASSERT_TRUE(fs::write_new(dir.path("n.md"), kNew));
        EXPECT_EQ(file_bytes(dir.path("n.md")), kNew);
        // A plain rename would silently replace the first text, so the second write must be
        // refused even where the exclusive rename is missing.
        EXPECT_FALSE(fs::write_new(dir.path("n.md"), kOld));
        EXPECT_EQ(file_bytes(dir.path("n.md")), kNew);
        EXPECT_EQ(entries(dir.root()), std::vector<std::string>{"n.md"});
    }
}

// Durable writes flush the file before it is renamed into place and the folder after.
TEST_F(Write, DurableWritesFlushFileThenFolder) {
    // Static so that the lambdas can log without captures. It keeps its content between runs of
    // the test in one process, hence the clear.
    static std::vector<std::string> seen;
    seen.clear();
    fs::Calls calls = fs::real_calls();
    calls.fsync = [](int fd) {
        seen.push_back("fsync");
        return fs::real_calls().fsync(fd);
    };
    // Both kinds of rename are logged under one word, so the order is checked whichever of them a
    // write uses.
    calls.rename_noreplace = [](const char* a, const char* b) {
        seen.push_back("rename");
        return fs::real_calls().rename_noreplace(a, b);
    };
    calls.rename = [](const char* a, const char* b) {
        seen.push_back("rename");
        return fs::real_calls().rename(a, b);
    };
    TempFolder dir;
    put_file(dir.path("settings.json"), "{}");
    fs::CallsScope scope(calls);
    ASSERT_TRUE(fs::write_new(dir.path("n.md"), kNew));
    // If the name reached the disk before the text, a crash could leave an empty or partial n.md.
    // The flush after the rename makes the new name itself last.
    EXPECT_EQ(seen, (std::vector<std::string>{"fsync", "rename", "fsync"}));
    seen.clear();
    ASSERT_TRUE(fs::write_replacing(dir.path("settings.json"), "{\"a\":1}"));
    EXPECT_EQ(seen, (std::vector<std::string>{"fsync", "rename", "fsync"}));

    seen.clear();
    fs::set_durable(false);
    ASSERT_TRUE(fs::write_new(dir.path("m.md"), kNew));
    // The switch outlives the write, so it is turned on again for the tests that follow.
    fs::set_durable(true);
    // Without durability both flushes go, but the rename stays: readers still never meet a
    // half-written file.
    EXPECT_EQ(seen, std::vector<std::string>{"rename"});
}

TEST_F(Write, TempBesideNamesAndModes) {
    TempFolder dir;
    // The path is not shortened to n.md by its text alone. The part "sub/.." needs a real folder
    // "sub", as it would for the system.
    auto shared = fs::temp_beside(dir.path("sub/../n.md"), false);
    ASSERT_FALSE(shared) << "the folder sub does not exist";
    EXPECT_EQ(shared.error().kind(), ErrorKind::NotFound);

    auto a = fs::temp_beside(dir.path("n.md"), false);
    auto b = fs::temp_beside(dir.path("n.md"), true);
    ASSERT_TRUE(a && b);
    std::string prefix = ".qd-" + std::to_string(::getpid()) + "-";
    // The temporary file has to lie in the target's own folder, because a rename works only within
    // one file system.
    EXPECT_EQ(a->path.parent(), dir.path());
    EXPECT_TRUE(std::string(a->path.file_name()).starts_with(prefix));
    EXPECT_TRUE(std::string(a->path.file_name()).ends_with(".tmp"));
    // Two writers of the same target must not share a temporary file, so each call gets a name of
    // its own.
    EXPECT_NE(a->path, b->path);
    EXPECT_EQ(mode_of(a->path), 0644u);
    EXPECT_EQ(mode_of(b->path), 0600u);
}

TEST_F(Write, TempBesideSkipsNamesThatExist) {
    TempFolder dir;
    auto first = fs::temp_beside(dir.path("n.md"), false);
    ASSERT_TRUE(first);
    // The next two names of the counter are taken by someone else.
    std::string name(first->path.file_name());
    // The number stands between the last dash and ".tmp", and stoull stops at the dot: a name
    // ending in "-12.tmp" gives 12.
    std::uint64_t n = std::stoull(name.substr(name.rfind('-') + 1));
    std::string prefix = ".qd-" + std::to_string(::getpid()) + "-";
    put_file(dir.path(prefix + std::to_string(n + 1) + ".tmp"), "someone else's");
    put_file(dir.path(prefix + std::to_string(n + 2) + ".tmp"), "someone else's");
    auto next = fs::temp_beside(dir.path("n.md"), false);
    ASSERT_TRUE(next);
    // If the first number was 12, then 13 and 14 are taken and 15 is expected. This holds as long
    // as nothing else in the process draws from the counter in between.
    EXPECT_EQ(next->path.file_name(), prefix + std::to_string(n + 3) + ".tmp");
    // The taken file keeps its content, so a name in use is passed over and not opened for
    // writing.
    EXPECT_EQ(file_bytes(dir.path(prefix + std::to_string(n + 1) + ".tmp")), "someone else's");
}

TEST_F(Write, WriteReplacingReplacesAllOrNothingAndKeepsTheModeWhateverCallFails) {
    for (bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a symbolic link" : "the file itself");
        const char* name = through_link ? "link.json" : "settings.json";
        for_each_fault(
            fs::real_calls(),
            [&](const TempFolder& dir) {
                // A new file would get 0644 under this umask, so 0640 shows that the mode was
                // really carried over.
                put_file(dir.path("settings.json"), kOld, 0640);
                if (through_link) std::filesystem::create_symlink("settings.json", dir.root() / "link.json");
            },
            [&](const TempFolder& dir) { return fs::write_replacing(dir.path(name), kNew); },
            [&](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
                // The name of the real file is checked in both rounds: a write through the link
                // has to change the file it points to.
                EXPECT_EQ(file_bytes(dir.path("settings.json")), r ? kNew : kOld);
                EXPECT_EQ(mode_of(dir.path("settings.json")), 0640u);
                if (!run.removal_failed) {
                    std::vector<std::string> expected = {"settings.json"};
                    // The listing is compared in order, and "link.json" sorts before
                    // "settings.json".
                    if (through_link) expected.insert(expected.begin(), "link.json");
                    EXPECT_EQ(entries(dir.root()), expected);
                }
            });
    }
}

TEST_F(Write, CopyInCopiesWholeOrNotAtAllWhateverCallFails) {
    const std::string big(150000, 'b');
    for_each_fault(
        fs::real_calls(), [&](const TempFolder& dir) { put_file(dir.path("src"), big, 0640); },
        [](const TempFolder& dir) { return fs::copy_in(dir.path("src"), dir.path("copy")); },
        [&](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
            // The source must stay as it was in each run, including those where the copy fails.
            EXPECT_EQ(file_bytes(dir.path("src")), big);
            if (r) {
                EXPECT_EQ(file_bytes(dir.path("copy")), big);
                EXPECT_EQ(mode_of(dir.path("copy")), 0640u);
            } else {
                EXPECT_FALSE(exists_entry(dir.path("copy")));
            }
            if (!run.removal_failed) {
                std::vector<std::string> expected = {"src"};
                if (r) expected.insert(expected.begin(), "copy");
                EXPECT_EQ(entries(dir.root()), expected);
            }
        });
}

// A long copy is written past the page cache, in pieces of 4 MiB from 1 MiB on, the unaligned tail the
// usual way; a refused or short piece hands the rest to the usual way too. The copy is whole or not there.
TEST_F(Write, WriteCopyOfALongTextIsWholeOrNotThereWhateverCallFails) {
    // A byte of every value, so that a piece written twice or out of place shows.
    auto text_of = [](std::size_t size) {
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
        return text;
    };
    // Compared whole, without printing megabytes when they differ.
    auto holds = [](const TempFolder& dir, const std::string& text) {
        // A missing file gives an empty optional, which counts as not holding the text instead of
        // being read.
        auto now = file_bytes(dir.path("copy.md"));
        return now && *now == text;
    };
    // One byte below the border of 1 MiB, exactly on it, and 9 MiB + 4099: two pieces of 4 MiB, 1
    // MiB more, one block of 4096 and a tail of 3 bytes.
    const std::size_t sizes[] = {(1u << 20) - 1, 1u << 20, (9u << 20) + 4099};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string text = text_of(size);
        TempFolder dir;
        ASSERT_TRUE(fs::write_copy(dir.path("copy.md"), text, 0640));
        EXPECT_TRUE(holds(dir, text));
        EXPECT_EQ(mode_of(dir.path("copy.md")), 0640u);
    }
    // Just past the border, with one block of 4096 and an unaligned tail of 5 bytes, so the long
    // way and the usual way both run. It is kept small because the write is repeated for each
    // fault.
    const std::string text = text_of((1u << 20) + 4096 + 5);
    for_each_fault(
        fs::real_calls(), [](const TempFolder&) {},
        [&](const TempFolder& dir) { return fs::write_copy(dir.path("copy.md"), text, 0640); },
        [&](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
            if (r) {
                EXPECT_TRUE(holds(dir, text));
            } else {
                EXPECT_FALSE(exists_entry(dir.path("copy.md")));
            }
            if (!run.removal_failed) {
                EXPECT_EQ(entries(dir.root()),
                          r ? std::vector<std::string>{"copy.md"} : std::vector<std::string>{});
            }
        });
}

// A crash anywhere leaves the old or the new text, whole.
TEST_F(Write, ACrashAtAnyCallLeavesOldOrNewText) {
    // Unlike the fault tests, these do not look at the listing: after a crash no code is left to
    // remove a temporary file. A missing settings.json equals neither text and fails the check.
    for_each_crash(
        fs::real_calls(), [](const TempFolder& dir) { put_file(dir.path("settings.json"), kOld, 0640); },
        [](const TempFolder& dir) { return fs::write_replacing(dir.path("settings.json"), kNew); },
        [](const TempFolder& dir, std::uint64_t) {
            auto now = file_bytes(dir.path("settings.json"));
            EXPECT_TRUE(now == kOld || now == kNew) << ::testing::PrintToString(now);
            EXPECT_EQ(mode_of(dir.path("settings.json")), 0640u);
        });
    // With the target present, write_new may not change it at any moment, so only the old text is
    // accepted.
    for_each_crash(
        fs::real_calls(), [](const TempFolder& dir) { put_file(dir.path("n.md"), kOld); },
        [](const TempFolder& dir) { return fs::write_new(dir.path("n.md"), kNew); },
        [](const TempFolder& dir, std::uint64_t) { EXPECT_EQ(file_bytes(dir.path("n.md")), kOld); });
    for_each_crash(
        fs::real_calls(), [](const TempFolder&) {},
        [](const TempFolder& dir) { return fs::write_new(dir.path("n.md"), kNew); },
        [](const TempFolder& dir, std::uint64_t) {
            auto now = file_bytes(dir.path("n.md"));
            // No file is right if the crash came before the name was put in place, the whole new
            // text if it came after.
            EXPECT_TRUE(!now || now == kNew) << ::testing::PrintToString(now);
        });
}

TEST_F(Write, WriteReplacingKeepsPermissionBitsOrTakesTheUmask) {
    TempFolder dir;
    put_file(dir.path("private.json"), kOld, 0600);
    ASSERT_TRUE(fs::write_replacing(dir.path("private.json"), kNew));
    EXPECT_EQ(mode_of(dir.path("private.json")), 0600u);
    EXPECT_EQ(file_bytes(dir.path("private.json")), kNew);

    ::umask(027);
    ASSERT_TRUE(fs::write_replacing(dir.path("fresh.json"), kNew));
    // No earlier file means no mode to keep, so the umask just set decides: 0666 without 027 is
    // 0640.
    EXPECT_EQ(mode_of(dir.path("fresh.json")), 0640u);
}

TEST_F(Write, WriteReplacingFollowsLinksByHandUpTo40Levels) {
    struct Case {
        int links;
        bool relative;
        bool writes;
    };
    // 40 links are the last chain that works, 41 the first that is refused. Relative and absolute
    // targets both get the full 40.
    const Case cases[] = {{1, true, true}, {40, true, true}, {40, false, true}, {41, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.links) + (c.relative ? " relative" : " absolute") + " links");
        TempFolder dir;
        std::filesystem::create_directory(dir.root() / "real");
        put_file(dir.path("real/final.json"), kOld, 0604);
        // l0 -> l1 -> ... -> l<links-1> -> real/final.json
        for (int i = 0; i < c.links; ++i) {
            // With three links this makes l0 -> l1, l1 -> l2 and l2 -> real/final.json. Relative
            // targets count from the folder the link lies in, which is the root for all of them.
            std::string to = i + 1 < c.links ? "l" + std::to_string(i + 1) : "real/final.json";
            if (!c.relative) to = dir.path(to).bytes();
            std::filesystem::create_symlink(to, dir.root() / ("l" + std::to_string(i)));
        }
        auto r = fs::write_replacing(dir.path("l0"), kNew);
        if (c.writes) {
            ASSERT_TRUE(r) << r.error().text();
            EXPECT_EQ(file_bytes(dir.path("real/final.json")), kNew);
            EXPECT_EQ(mode_of(dir.path("real/final.json")), 0604u);
            // Had the new file been renamed onto the first name, l0 would now be a regular file
            // and the real one still old.
            EXPECT_TRUE(std::filesystem::is_symlink(dir.root() / "l0"));
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text(), "too many levels of symbolic links");
            EXPECT_EQ(r.error().kind(), ErrorKind::Other);
            EXPECT_EQ(file_bytes(dir.path("real/final.json")), kOld);
        }
    }
}

TEST_F(Write, WriteReplacingEndsASymbolicLinkLoop) {
    TempFolder dir;
    std::filesystem::create_symlink("b", dir.root() / "a");
    std::filesystem::create_symlink("a", dir.root() / "b");
    auto r = fs::write_replacing(dir.path("a"), kNew);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "too many levels of symbolic links");
    // Both links survive and no temporary file stays beside them.
    EXPECT_EQ(entries(dir.root()), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Write, WriteReplacingRefusesAFolder) {
    TempFolder dir;
    std::filesystem::create_directory(dir.root() / "d");
    auto r = fs::write_replacing(dir.path("d"), kNew);
    ASSERT_FALSE(r);
    // The folder is refused with the system's own code, and the listing below shows that nothing
    // was left next to it.
    EXPECT_EQ(r.error().code(), EISDIR);
    EXPECT_EQ(entries(dir.root()), std::vector<std::string>{"d"});
}

// The refused chmod is harmless exactly when the target shows nobody more than the source does.
TEST_F(Write, KeepPermissionsPassesOverHarmlessRefusals) {
    struct Case {
        mode_t source;
        mode_t target;
        bool ok;
    };
    // 0644 onto 0600 leaves the target stricter than its source, which is harmless. 0600 onto 0644
    // would let everyone read it, and 0640 onto 0660 would add writing for the group, so there the
    // refusal has to be reported.
    const Case cases[] = {
        {0644, 0600, true}, {0600, 0600, true}, {0600, 0644, false}, {0640, 0660, false}, {0666, 0666, true}};
    for (const Case& c : cases) {
        // The modes are printed in decimal here: 0644 appears as 420 and 0600 as 384.
        SCOPED_TRACE(std::to_string(c.source) + " onto " + std::to_string(c.target));
        TempFolder dir;
        put_file(dir.path("s"), "s", c.source);
        put_file(dir.path("t"), "t", c.target);
        auto s = fs::open_read(dir.path("s"));
        auto t = fs::open_read(dir.path("t"));
        ASSERT_TRUE(s && t);
        fs::Calls calls = fs::real_calls();
        // Acts as the system does when the caller does not own the file: each change of mode is
        // refused.
        calls.fchmod = [](int, mode_t) {
            errno = EPERM;
            return -1;
        };
        fs::CallsScope scope(calls);
        auto r = fs::keep_permissions(*s, *t);
        EXPECT_EQ(r.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.error().code(), EPERM);
        }
    }
}

TEST_F(Write, CopyInCopiesWithoutReplacing) {
    TempFolder dir;
    std::string big(200000, 'x');
    // A single odd byte well inside the text shows content that was shifted or repeated, which
    // equal bytes alone would hide.
    big[123456] = 'y';
    put_file(dir.path("src"), big, 0640);
    ASSERT_TRUE(fs::copy_in(dir.path("src"), dir.path("copy")));
    EXPECT_EQ(file_bytes(dir.path("copy")), big);
    EXPECT_EQ(mode_of(dir.path("copy")), 0640u);

    put_file(dir.path("other"), kOld);
    auto r = fs::copy_in(dir.path("src"), dir.path("other"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(file_bytes(dir.path("other")), kOld);
    // The full listing also proves that the refused copy left no temporary file.
    EXPECT_EQ(entries(dir.root()), (std::vector<std::string>{"copy", "other", "src"}));
}

}  // namespace write_test

namespace write_test {

// A new file in a folder below a root, made from the root's descriptor: the whole text or no file at all.
TEST_F(Write, WriteNewAtWritesAllOrNothingWhateverCallFails) {
    for_each_fault(
        fs::real_calls(), [](const TempFolder&) {},
        [](const TempFolder& dir) -> fs::Status {
            // Nothing is prepared, so "a" and "a/b" are made here and the calls for that can fail
            // too. Such an error is handed on as the status of the run and judged like a failed
            // write.
            auto folder = fs::folder_below(dir.path(), Path("a/b"), true);
            if (!folder) return std::unexpected(folder.error());
            return fs::write_new_at(folder->fd(), "n.pdf", kNew);
        },
        [](const TempFolder& dir, const fs::Status& r, const FaultRun& run) {
            const auto now = file_bytes(dir.path("a/b/n.pdf"));
            if (r) {
                EXPECT_EQ(now, kNew);
            } else if (!run.removal_failed) {
                EXPECT_FALSE(exists_entry(dir.path("a/b/n.pdf")));
            }
        });
}

TEST_F(Write, FolderBelowFollowsNoLinkAndWriteNewAtReplacesNothing) {
    TempFolder dir;
    TempFolder outside;
    std::filesystem::create_directory(dir.root() / "in");
    // "out" leads outside the root and "alias" to a folder within it. Both must be refused, so it
    // is the link that counts and not where it ends.
    std::filesystem::create_directory_symlink(outside.root(), dir.root() / "out");
    std::filesystem::create_directory_symlink(dir.root() / "in", dir.root() / "alias");
    std::filesystem::create_symlink("/nowhere/at/all", dir.root() / "in" / "broken.pdf");
    put_file(dir.path("in/old.pdf"), kOld);
    struct Case {
        const char* below;
        bool opens;
    };
    // An empty path opens the root itself. "in/../out" arrives at a link by a detour, and
    // "missing" fails because the last argument does not allow folders to be made.
    const Case cases[] = {{"in", true},     {"", true},           {"out", false},    {"out/x", false},
                          {"alias", false}, {"in/../out", false}, {"missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.below);
        EXPECT_EQ(fs::folder_below(dir.path(), Path(c.below), false).has_value(), c.opens);
    }
    // Making folders is allowed here, yet none may appear behind the link; the next check looks at
    // the real folder outside.
    EXPECT_FALSE(fs::folder_below(dir.path(), Path("out/made"), true));
    EXPECT_TRUE(std::filesystem::is_empty(outside.root()));
    auto in = fs::folder_below(dir.path(), Path("in"), false);
    ASSERT_TRUE(in);
    // A link whose target does not exist still takes its name, so broken.pdf counts as existing
    // just like old.pdf.
    for (const char* taken : {"old.pdf", "broken.pdf"}) {
        SCOPED_TRACE(taken);
        auto r = fs::write_new_at(in->fd(), taken, kNew);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), ErrorKind::AlreadyExists);
    }
    EXPECT_EQ(file_bytes(dir.path("in/old.pdf")), kOld);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/nowhere/at/all")));
}

}  // namespace write_test
