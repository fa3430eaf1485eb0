/*
 * Checks how snapshot files are recognised, listed and read on disk. A name has to be a canonical
 * number with ".md", and the file and its folder have to be real ones, not links. The tests build
 * small folders with good files next to near misses and expect the near misses to be passed over
 * or refused. The last test does the same for the "path" file of a folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ostrel_core/snapshots/files.hpp"
#include "support/temp_folder.hpp"

namespace snapshot_files_test {

using ostrel_core::paths::Path;
namespace snapshots = ostrel_core::snapshots;
using namespace ostrel_test;

TEST(SnapTime, OnlyCanonicalNumbersAreSnapshotNames) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> time;
    };
    // Leading zeros and signs are refused, so a time has exactly one file name. INT64_MAX is the
    // largest number taken; one more does not fit and is refused instead of wrapping round.
    const Case cases[] = {
        {"12.md", 12},    {"0.md", 0},    {"9223372036854775807.md", INT64_MAX},
        {"007.md", {}},   {"+7.md", {}},  {"-0.md", {}},
        {"-5.md", {}},    {"12.MD", {}},  {".md", {}},
        {"12.md.md", {}}, {"1 2.md", {}}, {"9223372036854775808.md", {}},
        {"12", {}},       {"path", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapshots::snap_time(c.name), c.time);
    }
}

TEST(SnapsIn, ListsRegularSnapshotFilesNewestFirst) {
    TempFolder dir;
    std::filesystem::create_directories(dir.root() / "one");
    std::filesystem::create_directories(dir.root() / "two/13.md");  // a folder is no snapshot
    put_file(dir.path("one/12.md"), "a");
    put_file(dir.path("one/12.MD"), "b");
    put_file(dir.path("one/30.md"), "c");
    put_file(dir.path("two/12.md"), "d");
    put_file(dir.path("elsewhere.md"), "e");
    // The name is a good one and the link leads to a regular file, so only its being a link keeps
    // it out.
    ASSERT_EQ(::symlink(dir.path("elsewhere.md").bytes().c_str(), dir.path("two/14.md").bytes().c_str()), 0);
    // A folder reached through a link is not listed.
    ASSERT_EQ(::symlink(dir.path("one").bytes().c_str(), dir.path("link").bytes().c_str()), 0);

    // The linked and the missing folder add nothing and do not stop the others from being listed.
    auto snaps =
        snapshots::snaps_in({dir.path("one"), dir.path("two"), dir.path("link"), dir.path("missing")});
    ASSERT_EQ(snaps.size(), 3u);
    EXPECT_EQ(snaps[0], (snapshots::Snap{dir.path("one/30.md"), 30}));
    // Equal times keep the order of the folders.
    EXPECT_EQ(snaps[1], (snapshots::Snap{dir.path("one/12.md"), 12}));
    EXPECT_EQ(snaps[2], (snapshots::Snap{dir.path("two/12.md"), 12}));
}

TEST(ReadSnap, ReadsOnlyRegularFilesInRealFolders) {
    TempFolder dir;
    std::filesystem::create_directories(dir.root() / "f");
    put_file(dir.path("f/1.md"), "text\n");
    put_file(dir.path("f/2.md"), "bad \xff");
    ASSERT_EQ(::symlink(dir.path("f/1.md").bytes().c_str(), dir.path("f/3.md").bytes().c_str()), 0);
    ASSERT_EQ(::symlink(dir.path("f").bytes().c_str(), dir.path("g").bytes().c_str()), 0);

    EXPECT_EQ(snapshots::read_snap(dir.path("f/1.md")), "text\n");
    EXPECT_TRUE(snapshots::snapshot_meta(dir.path("f/1.md")));
    // A link to a snapshot, a snapshot reached through a linked folder, a folder and a missing
    // file all get the same answer.
    for (const char* refused : {"f/3.md", "g/1.md", "f", "f/missing.md"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(snapshots::snapshot_meta(dir.path(refused)));
        auto read = snapshots::read_snap(dir.path(refused));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text(), "not a snapshot file");
    }
    // This is a regular snapshot file, so it passes that check and fails only on its bytes, which
    // are not UTF-8; the error kind differs for that reason.
    auto bad = snapshots::read_snap(dir.path("f/2.md"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), ostrel_core::fs::ErrorKind::InvalidData);
}

TEST(SnapSaid, PathFileUpToItsLimit) {
    TempFolder dir;
    put_file(dir.path("path"), std::string(65536, 'p'));
    // 65536 bytes is the last size read. One byte more gives no path at all, not a shortened one
    // that would name another note.
    EXPECT_EQ(snapshots::snap_said(dir.path()), std::string(65536, 'p'));
    put_file(dir.path("path"), std::string(65537, 'p'));
    EXPECT_EQ(snapshots::snap_said(dir.path()), std::nullopt);
    ::unlink(dir.path("path").bytes().c_str());
    // The old file was removed first, since symlink fails on a name that exists. The text behind
    // the link is short and valid, so the link itself is what is refused.
    put_file(dir.path("real"), "a.md");
    ASSERT_EQ(::symlink(dir.path("real").bytes().c_str(), dir.path("path").bytes().c_str()), 0);
    EXPECT_EQ(snapshots::snap_said(dir.path()), std::nullopt);
}

}  // namespace snapshot_files_test
