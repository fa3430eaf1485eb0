/*
 * Takes write_settings through a lock held elsewhere, repeated failures, a success after them and
 * a missing store. Writing carries the state from call to call, such as since when a write has
 * been waiting and the last problem, while the WriteReport tells the caller whether to show a
 * notice, clear it or come back after a delay. The current time is an argument, so the tests let
 * seconds go by without sleeping.
 */
#include "ostrel_core/settings/writing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/held_lock.hpp"
#include "support/temp_folder.hpp"

namespace writing_test {

using ostrel_core::settings::Settings;
using ostrel_core::settings::Store;
using ostrel_core::settings::write_settings;
using ostrel_core::settings::WriteReport;
using ostrel_core::settings::Writing;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The reason in parentheses is the text that Writing keeps as its problem, there without the
// sentence before it.
const std::string kBusyNotice = "The settings could not be saved. (another program is writing the settings)";

// Another n gives another text, so a save has something to write.
Settings changed(int n) {
    Settings s;
    s.snapshot_minutes = static_cast<std::uint32_t>(n);
    return s;
}

TEST(SettingsWriting, ABusyLockPutsTheWriteOff) {
    ostrel_test::TempFolder t;
    ::mkdir(t.path("Quondel").bytes().c_str(), 0755);
    Store store(t.path("Quondel"));
    (void)store.load();
    Writing w;
    const auto start = std::chrono::steady_clock::now();
    {
        // Lives only to the end of this block, so the write after it finds the lock free.
        ostrel_test::HeldLock other(store.dir);
        ASSERT_TRUE(other.held());
        WriteReport r = write_settings(w, &store, changed(1), true, std::nullopt, start);
        EXPECT_EQ(r.wake_after, milliseconds(20));
        EXPECT_FALSE(r.notice);
        // Holds the time at which the write was first put off; the limit of ten seconds is counted
        // from it.
        EXPECT_EQ(w.due, start);
        EXPECT_TRUE(w.keep);
        // The tick's retries, 3 s later: still waiting, nothing told.
        r = write_settings(w, &store, changed(1), false, std::nullopt, start + seconds(3));
        EXPECT_EQ(r.wake_after, milliseconds(20));
        EXPECT_FALSE(r.notice);
    }
    // The same time and settings as in the retry before, so only the released lock makes the
    // difference. No notice was shown, so there is none to clear.
    WriteReport r = write_settings(w, &store, changed(1), false, std::nullopt, start + seconds(3));
    EXPECT_FALSE(r.notice);
    EXPECT_FALSE(r.clear_notice);
    EXPECT_FALSE(r.wake_after);
    EXPECT_FALSE(w.due);
    EXPECT_FALSE(w.problem);
    EXPECT_EQ(ostrel_test::file_bytes(store.dir / ostrel_core::paths::Path("settings.json")),
              changed(1).to_json());
}

TEST(SettingsWriting, AfterTenSecondsTheWaitingWriteGivesUpAndTells) {
    ostrel_test::TempFolder t;
    ::mkdir(t.path("Quondel").bytes().c_str(), 0755);
    Store store(t.path("Quondel"));
    (void)store.load();
    ostrel_test::HeldLock other(store.dir);
    ASSERT_TRUE(other.held());
    Writing w;
    const auto start = std::chrono::steady_clock::now();
    (void)write_settings(w, &store, changed(1), true, std::nullopt, start);
    // Exactly ten seconds after the first try is already enough to give up.
    WriteReport r = write_settings(w, &store, changed(1), false, std::nullopt, start + seconds(10));
    EXPECT_EQ(r.notice, kBusyNotice);
    EXPECT_FALSE(r.wake_after);
    EXPECT_FALSE(w.due);
    EXPECT_EQ(w.problem, "another program is writing the settings");
    // With a budget of its own the caller hears at once.
    Writing budgeted;
    // A write with a budget waits that long for the lock and is then not put off, so due stays
    // empty.
    r = write_settings(budgeted, &store, changed(2), true, milliseconds(10), start);
    EXPECT_EQ(r.notice, kBusyNotice);
    EXPECT_FALSE(budgeted.due);
}

TEST(SettingsWriting, ARepeatedFailureIsToldOnceUnlessAskedAndASuccessClearsIt) {
    ostrel_test::TempFolder t;
    ::mkdir(t.path("Quondel").bytes().c_str(), 0755);
    // A file of a newer format is not written over, so each save of a change fails with the same
    // problem.
    ostrel_test::put_file(t.path("Quondel/settings.json"), R"({"version": 3})");
    Store store(t.path("Quondel"));
    (void)store.load();
    Writing w;
    const auto now = std::chrono::steady_clock::now();
    struct Step {
        bool telling;
        bool told;
    };
    // The first failure is told even without telling, the same one again is not, telling brings it
    // back once, and after that it is silent again.
    const Step steps[] = {{false, true}, {false, false}, {true, true}, {false, false}};
    for (const Step& s : steps) {
        WriteReport r = write_settings(w, &store, changed(9), s.telling, std::nullopt, now);
        EXPECT_EQ(r.notice.has_value(), s.told);
        EXPECT_TRUE(w.problem.has_value());
        EXPECT_FALSE(r.clear_notice);
    }
    EXPECT_TRUE(w.problem->starts_with("settings.json was written by a newer version of Quondel (format 3"));
    ostrel_test::put_file(t.path("Quondel/settings.json"), "{}");
    // The store was not loaded again, so the save itself has to notice that the file can now be
    // written. Its success takes back the notice.
    WriteReport r = write_settings(w, &store, changed(9), false, std::nullopt, now);
    EXPECT_TRUE(r.clear_notice);
    EXPECT_FALSE(r.notice);
    EXPECT_FALSE(w.problem);
}

TEST(SettingsWriting, WithoutAStoreNothingIsWritten) {
    Writing w;
    // Both are left over from an earlier write. With no store there is nothing to retry, so the
    // call has to drop them and have the old notice cleared.
    w.problem = "old";
    w.due = std::chrono::steady_clock::now();
    WriteReport r =
        write_settings(w, nullptr, Settings{}, true, std::nullopt, std::chrono::steady_clock::now());
    EXPECT_TRUE(r.clear_notice);
    EXPECT_FALSE(r.notice);
    EXPECT_FALSE(w.due);
    EXPECT_FALSE(w.problem);
}

}  // namespace writing_test
