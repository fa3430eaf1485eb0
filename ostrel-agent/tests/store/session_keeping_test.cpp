/*
 * Tests keep_one, which saves a session under the stamp it expects and falls back to a copy when
 * the store refuses, and Keeping, which decides when a failed keep is tried again. Two stores over
 * one data folder play two running apps. The session, its stamp and the notices are passed by
 * reference and carry the state from one keep to the next. A fake clock fixes the copy's id and
 * moves the retry time, and a held lock makes saves fail.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ostrel_agent/store/keeping.hpp"
#include "support/fake_clock.hpp"
#include "support/held_lock.hpp"
#include "support/temp_folder.hpp"

namespace session_keeping_test {

using namespace ostrel_agent;
using namespace ostrel_agent::store;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_test::file_bytes;

const Path kJournal("/home/a/Journal");

// The stores differ only in their program number, which goes into the stamps. `temp` has to stay
// the first member, since both stores take their path from it while they are built.
struct TwoApps {
    ostrel_test::TempFolder temp;
    Store mine{temp.path("data"), 111};
    Store theirs{temp.path("data"), 222};

    Path at(std::string_view id) const { return *mine.file(kJournal, id); }
};

Saved chat(std::string id, std::string title) {
    Saved s;
    s.id = std::move(id);
    s.title = std::move(title);
    s.items = {item::User{"hello"}, item::Text{"hi"}};
    return s;
}

TEST(SessionKeeping, KeepOneSavesAndFollowsTheStamp) {
    TwoApps apps;
    Saved s = chat("s", "Trip");
    std::optional<Stamp> stamp;
    std::vector<std::string> notices;
    ASSERT_TRUE(keep_one(apps.mine, kJournal, s, stamp, notices));
    ASSERT_TRUE(stamp);
    // keep_one puts the new stamp into the record and into `stamp` alike, so the next call can
    // pass both on as they are.
    EXPECT_EQ(*stamp, s.stamp());
    s.items.push_back(item::Text{"more"});
    ASSERT_TRUE(keep_one(apps.mine, kJournal, s, stamp, notices));
    EXPECT_EQ(*stamp, s.stamp());
    EXPECT_EQ(s.id, "s");
    EXPECT_TRUE(notices.empty());
}

TEST(SessionKeeping, ARefusedSaveIsKeptAsACopy) {
    // Two running apps saving one session interleaved: the second is refused and kept under a new id with
    // the notice; the first one's file stays as it wrote it.
    TwoApps apps;
    Saved start = chat("s", "Trip");
    std::optional<Stamp> first;
    std::vector<std::string> notices;
    ASSERT_TRUE(keep_one(apps.mine, kJournal, start, first, notices));
    // Both sides start from the same record and the same stamp, so whichever saves second expects
    // a stamp the file no longer has.
    Saved mine = start;
    Saved theirs = start;
    std::optional<Stamp> my_stamp = first;
    std::optional<Stamp> their_stamp = first;

    theirs.items.push_back(item::Text{"theirs"});
    ASSERT_TRUE(keep_one(apps.theirs, kJournal, theirs, their_stamp, notices));
    const auto their_file = file_bytes(apps.at("s"));

    ostrel_test::FakeClock clock;  // the copy's id: 20261213-000000-0
    mine.items.push_back(item::Text{"mine"});
    ASSERT_TRUE(keep_one(apps.mine, kJournal, mine, my_stamp, notices));
    // The record itself is changed to the new id and title, so later keeps of it go to the copy
    // and not back to the other app's file.
    EXPECT_EQ(mine.id, "20261213-000000-0");
    EXPECT_EQ(mine.title, "Trip (copy)");
    ASSERT_TRUE(my_stamp);
    EXPECT_EQ(*my_stamp, mine.stamp());
    EXPECT_EQ(notices,
              (std::vector<std::string>{
                  "Another running app changed or deleted the session “Trip” of the agent meanwhile. What "
                  "was said here is kept as a session of its own, “Trip (copy)”."}));
    EXPECT_EQ(file_bytes(apps.at("s")), their_file);
    EXPECT_EQ(apps.mine.load(kJournal, mine.id), mine);
    EXPECT_EQ(apps.mine.list(kJournal).size(), 2u);

    // The copy's name taken as well: an error, the stamp as it was, nothing written over.
    Saved again = chat("s", "Trip");
    // The file now carries the other app's stamp, so this save is refused too. The clock has not
    // moved since the first copy, so the new id comes out the same and is already in use.
    std::optional<Stamp> stale = first;
    notices.clear();
    const auto copy_file = file_bytes(apps.at(mine.id));
    auto kept = keep_one(apps.mine, kJournal, again, stale, notices);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().text(), "no free name to keep the session under");
    EXPECT_FALSE(stale);
    EXPECT_EQ(file_bytes(apps.at(mine.id)), copy_file);
    // The notice is there even though no copy could be written.
    EXPECT_EQ(notices.size(), 1u);
}

TEST(SessionKeeping, AFailedKeepIsToldOnceAndRetriedEvery15Seconds) {
    TwoApps apps;
    ostrel_test::FakeClock clock;
    Saved s = chat("s", "Trip");
    std::optional<Stamp> stamp;
    std::vector<std::string> notices;
    ASSERT_TRUE(keep_one(apps.mine, kJournal, s, stamp, notices));
    Store waiting = apps.mine;
    // Each failing attempt waits out the lock in real time, which the fake clock does not shorten,
    // so the wait is kept small.
    waiting.lock_wait = std::chrono::milliseconds(20);
    auto keep_all = [&]() { return keep_one(waiting, kJournal, s, stamp, notices); };

    Keeping keeping;
    int notices_shown = 0;
    int wakes = 0;
    int attempts = 0;
    // Runs one step at the clock's present time, counts what comes out, and checks the wording of
    // each notice and the 15 seconds of each wake.
    auto step = [&] {
        Effects out;
        keeping.step(
            true, clock.instant(),
            [&] {
                ++attempts;
                return keep_all();
            },
            out);
        for (const Effect& e : out) {
            if (const auto* f = e.as<ostrel_core::effects::Failed>()) {
                ++notices_shown;
                EXPECT_FALSE(f->path);
                EXPECT_EQ(f->text,
                          "The session of the agent could not be kept (another program is writing the "
                          "settings). It is tried again every few seconds.");
            }
            if (const auto* w = e.as<ostrel_core::effects::Wake>()) {
                ++wakes;
                EXPECT_EQ(w->wait, std::chrono::seconds(15));
            }
        }
    };
    {
        ostrel_test::HeldLock other(*apps.mine.dir(kJournal));
        ASSERT_TRUE(other.held());
        // Steps fall at 0, 14, 15, 29, 30 and 44 seconds. Those at 0, 15 and 30 try and fail, each
        // asking for a wake; the others do nothing. That gives three attempts and three wakes, but
        // one notice, as the failures form one run.
        for (int failure = 0; failure < 3; ++failure) {
            step();
            clock.advance(std::chrono::seconds(14));
            step();  // not yet due
            clock.advance(std::chrono::seconds(1));
        }
    }
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(notices_shown, 1);
    EXPECT_EQ(wakes, 3);
    // The loop has left the clock at 45 seconds, 15 after the last failure, so this step is due.
    step();  // the lock is free again
    EXPECT_EQ(attempts, 4);
    EXPECT_FALSE(keeping.keep_again);
    // A later failure begins a new run and is told again.
    Effects out;
    // Hands the result of a keep over directly, without a save. The success before it ended the
    // first run, so a notice comes out again.
    keeping.after(
        std::unexpected(ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Other, "full")),
        clock.instant(), out);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[0].kind(), Effect::Failed);
    EXPECT_EQ(out[0].as<ostrel_core::effects::Failed>()->text,
              "The session of the agent could not be kept (full). It is tried again every few seconds.");
    // With false as its first argument nothing is due, however long ago the failure was.
    EXPECT_FALSE(keeping.due(false, clock.instant() + std::chrono::hours(1)));
}

}  // namespace session_keeping_test
