/*
 * Checks when saving a note writes a snapshot, what the file is called, and which older ones are
 * deleted afterwards. The fixture holds the state that successive saves share: a data folder, a
 * clock that moves only when told, the recovery folders, the rules and the remembered times. Tests
 * call save, move the clock and read the result back with kept, newest first. The last test runs
 * without the fixture and repeats one save with failing file system calls.
 */
#include "ostrel_core/snapshots/keeping.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ostrel_core/snapshots/names.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "support/data_home.hpp"
#include "support/fault_loop.hpp"
#include "support/wall_clock.hpp"

namespace keeping_test {

using ostrel_core::paths::Path;
namespace snapshots = ostrel_core::snapshots;
namespace vaults = ostrel_core::vaults;
using namespace ostrel_test;
using namespace std::chrono_literals;

constexpr std::int64_t kStart = 1'700'000'000;

// Two vault paths give two recovery folders: places_.all[0] is the own one, where saves write, and
// places_.all[1] belongs to "/other/Notes".
class Keeping : public ::testing::Test {
  protected:
    // Needs a places_ with an own folder; a test that sets places_ from std::nullopt must not call
    // this or folder.
    Path own() const { return *places_.own; }
    Path folder(const Path& note) const { return own() / snapshots::snap_key(note.bytes()).name; }
    void save(const Path& note, std::string_view text) {
        snapshots::take_snapshot(places_, rules_, times_, note, text);
    }
    // The snapshot files of the note in the own folder as (seconds after the start, text).
    std::vector<std::pair<std::int64_t, std::string>> kept(const Path& note) const {
        std::vector<std::pair<std::int64_t, std::string>> out;
        // Looks through the recovery folders of both vault paths, so a snapshot in the other one
        // is counted too.
        for (const auto& snap : snapshots::note_snaps(places_.all, note)) {
            out.emplace_back(snap.time - kStart, *snapshots::read_snap(snap.path));
        }
        return out;
    }

    // Members are initialised in this order, and places_of works out its folders from the data
    // home, so home_ has to come before places_.
    DataHome home_;
    FixedClock clock_{kStart};
    snapshots::SnapPlaces places_ = snapshots::places_of(Path("/vaults/Notes"), {Path("/other/Notes")});
    snapshots::SnapRules rules_;
    // Remembers the time of each note's newest snapshot from one save to the next; a test that
    // shares it between saves also tests that memory.
    snapshots::SnapTimes times_;
};

TEST_F(Keeping, RecoveryFoldersOwnFirstEachOnce) {
    // "/v/" is the same vault as "/v" and must not add a second entry.
    auto places = snapshots::places_of(Path("/v"), {Path("/w"), Path("/v/"), Path("/x")});
    EXPECT_EQ(places.own, vaults::kept_of(Path("/v")));
    EXPECT_EQ(places.all, (std::vector<Path>{*vaults::kept_of(Path("/v")), *vaults::kept_of(Path("/w")),
                                             *vaults::kept_of(Path("/x"))}));
    // Without an own vault the list stays empty, even though another path is given.
    EXPECT_EQ(snapshots::places_of(std::nullopt, {Path("/w")}).all, std::vector<Path>{});
}

TEST_F(Keeping, OneSnapshotPerIntervalAndOnlyOfChangedText) {
    const Path note("Daily/2024-01-01.md");
    // Saved every minute; at minute 5 the text is back to that of the newest snapshot.
    for (int minute = 0; minute <= 11; ++minute) {
        save(note, minute == 5 ? "v0" : "v" + std::to_string(minute));
        clock_.wall.advance(60s);
    }
    EXPECT_EQ(kept(note),
              (std::vector<std::pair<std::int64_t, std::string>>{{660, "v11"}, {360, "v6"}, {0, "v0"}}));
    EXPECT_TRUE(std::filesystem::is_directory(folder(note).fs()));
    // The separator becomes "%00", followed directly by the "2024" of the file name.
    EXPECT_EQ(folder(note).file_name(), "Daily%002024-01-01.md");
}

TEST_F(Keeping, UnchangedTextGetsNoNewSnapshot) {
    const Path note("a.md");
    // With no interval, only the comparison of the texts can hold a snapshot back.
    rules_.minutes = 0;
    save(note, "same");
    clock_.wall.advance(10s);
    save(note, "same");
    save(note, "other");
    EXPECT_EQ(kept(note), (std::vector<std::pair<std::int64_t, std::string>>{{10, "other"}, {0, "same"}}));
}

// The newest snapshot is compared with the saved text as it is read: only a file of exactly that text, and
// a text that reads as UTF-8, spares a new one.
TEST_F(Keeping, OnlyTheSameBytesSpareANewSnapshot) {
    struct Case {
        const char* what;
        std::string saved;
        std::string newest;  // the newest snapshot's bytes when the text is saved
        bool new_one;
    };
    // More than 3 MiB, so that a difference in the last byte shows only after everything before it
    // was read and found equal.
    const std::string text = "# Note\n\n" + std::string(3 << 20, 'x') + "\nend\n";
    const Case cases[] = {
        {"the same bytes", text, text, false},
        {"another last byte", text, text.substr(0, text.size() - 1) + "!", true},
        {"a byte more", text, text + "\n", true},
        {"a byte less", text, text.substr(0, text.size() - 1), true},
        {"empty, the text too", "", "", false},
        {"the same bytes, not UTF-8", "bad \xff\n", "bad \xff\n", true},
    };
    rules_.minutes = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // Each case has its own note, so that neither the files nor the remembered time of one
        // case affect the next.
        const Path note("n" + std::to_string(i) + ".md");
        save(note, "first\n");
        const auto first = snapshots::note_snaps(places_.all, note);
        ASSERT_EQ(first.size(), 1u);
        // The first save only creates the file; its bytes are then replaced by those the case
        // wants as the newest snapshot.
        put_file(first.front().path, c.newest);
        clock_.wall.advance(10s);
        save(note, c.saved);
        EXPECT_EQ(snapshots::note_snaps(places_.all, note).size(), c.new_one ? 2u : 1u);
    }
}

TEST_F(Keeping, TwoSnapshotsInOneSecondGetConsecutiveNumbers) {
    const Path note("a.md");
    rules_.minutes = 0;
    save(note, "one");
    // The name for second 0 is taken, so this snapshot is filed under second 1.
    save(note, "two");
    EXPECT_EQ(kept(note), (std::vector<std::pair<std::int64_t, std::string>>{{1, "two"}, {0, "one"}}));
    // The remembered time is the number in the file name, not what the clock said.
    EXPECT_EQ(times_.at(note), static_cast<std::uint64_t>(kStart + 1));
    // The newest snapshot now lies a second ahead of the clock: nothing more within this second.
    save(note, "three");
    EXPECT_EQ(kept(note).size(), 2u);
}

TEST_F(Keeping, ClockSetBackWaitsForTheNewestPlusTheInterval) {
    const Path note("a.md");
    save(note, "one");
    // The next snapshot is due at newest + 300 = kStart + 300. An hour before the start and at
    // second 299 that has not come yet; at second 300 it has.
    clock_.wall.set_unix(kStart - 3600);
    save(note, "two");
    clock_.wall.set_unix(kStart + 299);
    save(note, "three");
    EXPECT_EQ(kept(note).size(), 1u);
    clock_.wall.set_unix(kStart + 300);
    save(note, "four");
    EXPECT_EQ(kept(note).front(), (std::pair<std::int64_t, std::string>{300, "four"}));
}

TEST_F(Keeping, KnownTimeSkipsTheListing) {
    const Path note("a.md");
    save(note, "one");
    // A snapshot of a later moment written by someone else is not looked for within the interval.
    clock_.wall.advance(60s);
    // With the folder gone, a save that listed it would find no snapshot and write one. That
    // nothing appears shows that the remembered time alone decided.
    std::filesystem::remove_all(folder(note).fs());
    save(note, "two");
    EXPECT_FALSE(std::filesystem::exists(folder(note).fs()));
}

TEST_F(Keeping, RetentionOnlyAfterANewSnapshotAndOnlyInTheOwnFolder) {
    const Path note("a.md");
    rules_.minutes = 0;
    rules_.days = 1;
    save(note, "old");
    // The same note's snapshot in the recovery folder of the vault's other path.
    Path other_folder = places_.all[1] / snapshots::snap_key(note.bytes()).name;
    std::filesystem::create_directories(other_folder.fs());
    put_file(other_folder / (std::to_string(kStart - 1) + ".md"), "foreign");

    clock_.wall.advance(86400s);
    save(note, "day later");  // "old" is exactly one day old: kept
    EXPECT_EQ(kept(note).size(), 3u);
    // "old" is now 86401 seconds old, one more than the day allowed, so the next new snapshot
    // removes it.
    clock_.wall.advance(1s);
    save(note, "newest");
    EXPECT_EQ(kept(note), (std::vector<std::pair<std::int64_t, std::string>>{
                              {86401, "newest"}, {86400, "day later"}, {-1, "foreign"}}));
}

TEST_F(Keeping, DaysZeroDeletesEveryEarlierSnapshot) {
    const Path note("a.md");
    rules_.minutes = 0;
    rules_.days = 0;
    save(note, "a");
    save(note, "b");  // same second on the clock: "a" is not older than zero seconds
    clock_.wall.advance(5s);
    // At second 5 both earlier snapshots, filed under 0 and 1, are older than zero seconds, so
    // only the new one stays.
    save(note, "c");
    EXPECT_EQ(kept(note), (std::vector<std::pair<std::int64_t, std::string>>{{5, "c"}}));
}

TEST_F(Keeping, OffOrWithoutRecoveryFolderNothingIsWritten) {
    rules_.on = false;
    save(Path("a.md"), "x");
    // Switched on again, so that only the lack of a recovery folder can stop the second save.
    rules_.on = true;
    places_ = snapshots::places_of(std::nullopt, {});
    save(Path("a.md"), "x");
    EXPECT_FALSE(exists_entry(home_.recovery()));
}

TEST_F(Keeping, LinkedSnapshotFolderIsRefused) {
    const Path note("a.md");
    std::filesystem::create_directories(own().fs());
    std::filesystem::create_directories(home_.temp().root() / "elsewhere");
    // The link sits exactly where the note's snapshot folder belongs and leads to a real, empty
    // folder; a save that followed it would leave files there.
    ASSERT_EQ(::symlink((home_.temp().root() / "elsewhere").c_str(), folder(note).bytes().c_str()), 0);
    save(note, "x");
    EXPECT_TRUE(entries(home_.temp().root() / "elsewhere").empty());
}

TEST_F(Keeping, LongNamesKeepAPathFileAndRefuseAnotherNote) {
    // Encoded, the name has 120 + 3 + 140 + 3 = 266 bytes, as "/" becomes "%00"; that is over the
    // 255 a folder name may have.
    const Path note(std::string(120, 'a') + "/" + std::string(140, 'b') + ".md");
    rules_.minutes = 0;
    save(note, "x");
    auto [name, shortened] = snapshots::snap_key(note.bytes());
    ASSERT_TRUE(shortened);
    EXPECT_EQ(file_bytes(own() / name / "path"), note.bytes());
    EXPECT_EQ(kept(note).size(), 1u);

    // A "path" file naming another note makes the folder unusable for this one.
    put_file(own() / name / "path", "someone/else.md");
    clock_.wall.advance(1s);
    save(note, "y");
    EXPECT_EQ(file_bytes(own() / name / "path"), "someone/else.md");
    // Reading refuses the folder as well, although the first snapshot is still in it.
    EXPECT_TRUE(kept(note).empty());
    EXPECT_EQ(entries((own() / name).fs()),
              (std::vector<std::string>{std::to_string(kStart) + ".md", "path"}));
}

TEST(KeepingFaults, AFailedCallLeavesAWholeSnapshotOrNoneAndTheOldOnesAlone) {
    EnvVar data("XDG_DATA_HOME", nullptr);
    FixedClock clock(kStart);
    const Path note("a.md");
    // Sets the data home to the folder of the current run before working out the paths, so it has
    // to be called anew for each folder.
    auto places = [](const TempFolder& dir) {
        ::setenv("XDG_DATA_HOME", dir.root().c_str(), 1);
        return snapshots::places_of(dir.path("vault"), {});
    };
    // "a.md" holds nothing that needs encoding, so the snapshot folder has the note's own name.
    auto note_folder = [&](const TempFolder& dir) { return *places(dir).own / "a.md"; };
    for_each_fault(
        ostrel_core::fs::real_calls(),
        [&](const TempFolder& dir) {
            std::filesystem::create_directories(note_folder(dir).fs());
            // At 1000 seconds this snapshot is far younger than the seven days allowed, so no run
            // may delete it.
            put_file(note_folder(dir) / (std::to_string(kStart - 1000) + ".md"), "old");
        },
        [&](const TempFolder& dir) {
            // Fresh for each run; a time remembered from an earlier run could make this one skip
            // its save.
            snapshots::SnapTimes times;
            snapshots::take_snapshot(places(dir), {true, 0, 7}, times, note, "new");
            return 0;
        },
        [&](const TempFolder& dir, int, const FaultRun& run) {
            Path folder = note_folder(dir);
            const std::string old_name = std::to_string(kStart - 1000) + ".md";
            EXPECT_EQ(file_bytes(folder / old_name), "old");
            // A name found taken (a failure that reads as "exists") moves the snapshot to a later second.
            int made = 0;
            for (const std::string& name : entries(folder.fs())) {
                if (name == old_name) continue;
                // A name that is no snapshot name is a leftover of an unfinished write, accepted
                // only if removing it was what failed.
                auto time = snapshots::snap_time(name);
                if (!time) {
                    EXPECT_TRUE(run.removal_failed) << "left behind: " << name;
                    continue;
                }
                EXPECT_GE(*time, kStart);
                EXPECT_EQ(file_bytes(folder / name), "new");
                ++made;
            }
            EXPECT_LE(made, 1);
            // The run in which no call failed must write its snapshot, or the limit of one above
            // would also pass for a save that does nothing.
            if (run.failed_call.empty()) {
                EXPECT_EQ(made, 1);
            }
        });
}

}  // namespace keeping_test
