/*
 * Checks how the folders inside the recovery folders become a list of notes with snapshots. Each
 * test makes folders with chosen names under two recovery folders and compares what entries_in
 * returns through list. Folders of the same name are joined into one entry, names that do not
 * belong to a note are left out, and names in the older encoding can stand for several notes. The
 * last test covers how such an older name is read.
 */
#include "ostrel_core/snapshots/listing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ostrel_core/snapshots/names.hpp"
#include "support/temp_folder.hpp"

namespace listing_test {

using ostrel_core::paths::Path;
namespace snapshots = ostrel_core::snapshots;
using namespace ostrel_test;

class Listing : public ::testing::Test {
  protected:
    Path own() const { return dir_.path("own"); }
    Path other() const { return dir_.path("other"); }
    Path make(const Path& recovery, std::string_view name) const {
        Path folder = recovery / Path(name);
        std::filesystem::create_directories(folder.fs());
        return folder;
    }
    // Without a name everything is listed, with one only that entry. The callback reads older
    // names with the help of vault_paths_, which it looks up at the time of the call.
    std::vector<snapshots::SnapEntry> list(std::optional<std::string> name = std::nullopt) const {
        return snapshots::entries_in({own(), other()}, name, [this](std::string_view text) {
            return snapshots::legacy_readings_of(text, vault_paths_);
        });
    }

    TempFolder dir_;
    std::vector<Path> vault_paths_{Path("a/b.md"), Path("x.md")};
};

TEST_F(Listing, OneEntryPerNoteAcrossRecoveryFolders) {
    Path f1 = make(own(), "Daily%002024-01-01.md");
    Path f2 = make(other(), "Daily%002024-01-01.md");
    Path f3 = make(own(), "x.md");
    auto listed = list();
    ASSERT_EQ(listed.size(), 2u);
    // The order of the two entries is not part of what is tested, so the wanted one is picked by
    // its key.
    const auto& daily = listed[0].key == "x.md" ? listed[1] : listed[0];
    EXPECT_EQ(
        daily,
        (snapshots::SnapEntry{
            "Daily%002024-01-01.md", "Daily/2024-01-01.md", {Path("Daily/2024-01-01.md")}, {f1, f2}, false}));
    EXPECT_EQ(list("x.md"),
              (std::vector<snapshots::SnapEntry>{{"x.md", "x.md", {Path("x.md")}, {f3}, false}}));
}

TEST_F(Listing, HostileAndForeignNamesAreNotListed) {
    // These have lower-case hex digits, an escape for a plain letter, a decoded path that starts
    // with "/" or "../", or an escape that is cut off or not hexadecimal.
    for (const char* name : {"a%2fb.md", "a%41.md", "%00x.md", "..%00x.md", "%", "%zz", "a%ZZb"}) {
        make(own(), name);
    }
    put_file(own() / "plain-file.md", "not a folder");
    std::filesystem::create_directories(dir_.root() / "target");
    // The link has a good name and leads to a real folder, so only its being a link keeps it out.
    ASSERT_EQ(::symlink((dir_.root() / "target").c_str(), (own() / "linked.md").bytes().c_str()), 0);
    make(own(), "bad\xff");
    // A shortened name without its "path" file.
    make(own(), std::string(230, 'a') + "~0123456789abcdef");
    EXPECT_EQ(list(), std::vector<snapshots::SnapEntry>{});
}

TEST_F(Listing, LegacyFoldersFormOneUnclearEntry) {
    Path f1 = make(own(), "a%2Fb.md");
    Path f2 = make(other(), "a%2Fb.md");
    auto listed = list();
    ASSERT_EQ(listed.size(), 1u);
    // The older naming wrote both "/" and "\\" as "%2F", so two notes fit this name; the one that
    // is in the vault comes first.
    EXPECT_EQ(listed[0], (snapshots::SnapEntry{"a%2Fb.md",
                                               "a/b.md (kept by an earlier version)",
                                               {Path("a/b.md"), Path("a\\b.md")},
                                               {f1, f2},
                                               true}));
    // A legacy name that no note can have (six parts, one of them "..") is skipped.
    make(own(), "a%2F..%2Fb%2Fc%2Fd%2Fe");
    EXPECT_EQ(list().size(), 1u);
}

TEST_F(Listing, ShortenedFoldersByTheirPathFiles) {
    // Encoded this is 150 + 3 + 150 + 3 = 306 bytes, so the folder name is cut and only the "path"
    // file still tells the whole note path.
    const Path note(std::string(150, 'n') + "/" + std::string(150, 'm') + ".md");
    auto [name, shortened] = snapshots::snap_key(note.bytes());
    ASSERT_TRUE(shortened);
    Path folder = make(own(), name);
    put_file(folder / "path", note.bytes());
    auto listed = list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].notes, std::vector<Path>{note});
    EXPECT_FALSE(listed[0].unclear);

    // The same "path" under a name that does not belong to it is skipped.
    Path wrong = make(other(), std::string(230, 'q') + "~0123456789abcdef");
    put_file(wrong / "path", note.bytes());
    EXPECT_EQ(list().size(), 1u);
    // A "path" file counts only in the folder whose name is the one made from that path, so the
    // entry keeps its single folder.
    EXPECT_EQ(list()[0].folders, std::vector<Path>{folder});
}

TEST(LegacyReadings, VaultPathsFirstThenEverySeparatorReading) {
    // The first two fit "p/q/r.md" and lead the result in the vault's order; the other two of the
    // four readings follow without repeats.
    const std::vector<Path> vault{Path("p\\q/r.md"), Path("p/q/r.md"), Path("other.md")};
    EXPECT_EQ(
        snapshots::legacy_readings_of("p/q/r.md", vault),
        (std::vector<Path>{Path("p\\q/r.md"), Path("p/q/r.md"), Path("p/q\\r.md"), Path("p\\q\\r.md")}));
    EXPECT_EQ(snapshots::legacy_readings_of("one.md", vault), std::vector<Path>{Path("one.md")});
    // Five separators are not expanded, and just the text itself is returned; the four below still
    // give 2 * 2 * 2 * 2 = 16 readings.
    EXPECT_EQ(snapshots::legacy_readings_of("a/b/c/d/e/f", vault), std::vector<Path>{Path("a/b/c/d/e/f")});
    EXPECT_EQ(snapshots::legacy_readings_of("a/b/c/d/e", vault).size(), 16u);
    // Read with "/" the first part would be "..", which no note path may have, so only the reading
    // with "\\" is left.
    EXPECT_EQ(snapshots::legacy_readings_of("../x", vault), std::vector<Path>{Path("..\\x")});
    EXPECT_EQ(snapshots::legacy_readings_of("", vault), std::vector<Path>{});
}

}  // namespace listing_test
