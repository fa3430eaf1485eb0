// What a save of the settings leaves on disk when a system call fails or the process dies at any point, and
// when two processes save at the same time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/settings/store.hpp"
#include "support/fault_loop.hpp"
#include "support/temp_folder.hpp"

namespace store_crash_test {

using ostrel_core::paths::Path;
using ostrel_core::settings::Saved;
using ostrel_core::settings::Settings;
using ostrel_core::settings::Store;
using ostrel_test::FaultRun;
using ostrel_test::file_bytes;
using ostrel_test::TempFolder;
using std::chrono::milliseconds;

Path dir_of(const TempFolder& t) {
    return t.path("Quondel");
}

// Another program turned "readable" off; this one turns "dark" off.
Settings theirs() {
    // Differs from the defaults in one member only, so in a merged file this member shows whether
    // the other program's change lived on.
    Settings s;
    s.readable = false;
    return s;
}

Settings mine() {
    Settings s;
    s.dark = false;
    return s;
}

std::string merged_text() {
    // What a merge of the two programs' changes has to give: dark off from mine() and readable off
    // from theirs(), with the other members at their defaults.
    Settings s = mine();
    s.readable = false;
    return s.to_json();
}

// The state each run starts from: the folder holds only the other program's file, with no lock
// file yet.
void setup(const TempFolder& t) {
    ::mkdir(dir_of(t).bytes().c_str(), 0755);
    ostrel_test::put_file(dir_of(t) / Path("settings.json"), theirs().to_json(), 0600);
}

// The base is set by hand to the defaults and nothing is loaded, so the system calls of a load
// take no part. Against that base this program has changed dark and the file has changed readable,
// so a save that succeeds has to write merged_text().
auto save(const TempFolder& t) {
    Store store(dir_of(t));
    store.base = Settings{}.to_json();
    store.in_step = true;
    return store.save_within(mine(), milliseconds(0));
}

// Names in the folder other than the settings and the lock file.
std::vector<std::string> others(const TempFolder& t) {
    std::vector<std::string> out;
    for (const std::string& name : ostrel_test::entries(t.root() / "Quondel")) {
        // The lock file is still there after a save, so it does not count as something left
        // behind.
        if (name != "settings.json" && name != "settings.json.lock") out.push_back(name);
    }
    return out;
}

TEST(SettingsStoreFaults, AFailedCallLeavesTheOldOrTheNewFile) {
    ostrel_test::for_each_fault(ostrel_core::fs::real_calls(), setup, save,
                                [](const TempFolder& t, const auto& result, const FaultRun& run) {
                                    auto bytes = file_bytes(dir_of(t) / Path("settings.json"));
                                    ASSERT_TRUE(bytes.has_value());
                                    // Written is the one success accepted here. Busy or Unchanged
                                    // would go to the other branch and fail there, because a save
                                    // that wrote nothing has to return an error.
                                    if (result && *result == Saved::Written) {
                                        EXPECT_EQ(*bytes, merged_text());
                                    } else {
                                        EXPECT_FALSE(result.has_value())
                                            << "a save that did not write says so";
                                        EXPECT_EQ(*bytes, theirs().to_json());
                                    }
                                    // When the failing call was the removal itself, a leftover
                                    // name is accepted; after other faults the folder has to be
                                    // clean.
                                    if (!run.removal_failed) {
                                        EXPECT_EQ(others(t), std::vector<std::string>{});
                                    }
                                });
}

TEST(SettingsStoreFaults, ADeathAtAnyCallLeavesAReadableFile) {
    ostrel_test::for_each_crash(
        ostrel_core::fs::real_calls(), setup, save, [](const TempFolder& t, std::uint64_t) {
            auto bytes = file_bytes(dir_of(t) / Path("settings.json"));
            ASSERT_TRUE(bytes.has_value());
            // Both texts are complete, so a cut-off or mixed file fails here wherever the death
            // came.
            EXPECT_TRUE(*bytes == theirs().to_json() || *bytes == merged_text()) << *bytes;
            // The next save clears what the dead writer left.
            Store next(dir_of(t));
            (void)next.load();
            Settings s = mine();
            // Neither theirs() nor merged_text() sets smart_quotes, so this save has something to
            // write whichever of the two texts is on disk.
            s.smart_quotes = true;
            ASSERT_TRUE(next.save_within(s, milliseconds(0)).has_value());
            EXPECT_EQ(others(t), std::vector<std::string>{});
        });
}

// Two children each toggle a preference of their own in the same file while the parent keeps
// reading it. A save that wrote its whole text without merging would put the other child's
// preference back to an old value.
TEST(SettingsStoreTwoProcesses, DifferentPreferencesBothSurvive) {
    TempFolder t;
    const Path dir = dir_of(t);
    const Path file = dir / Path("settings.json");
    // Set before the forks so that both children inherit it; the parent has to set it back below,
    // since later tests run in the same process.
    ostrel_core::fs::set_durable(false);
    constexpr int kRounds = 200;
    auto toggler = [&](bool Settings::*field) {
        pid_t child = ::fork();
        // The parent leaves here with the child's id, or with -1 when the fork failed, which the
        // ASSERT_GT checks catch. The child goes on and ends in _exit, so it neither returns into
        // the test nor runs the destructor of the parent's TempFolder.
        if (child != 0) return child;
        Store store(dir);
        Settings s = store.load().settings;
        int failures = 0;
        for (int i = 0; i < kRounds; ++i) {
            // The last i is 199, which is odd, so each child ends on true.
            s.*field = i % 2 == 1;  // true after the last round
            auto saved = store.save_within(s, milliseconds(10000));
            if (!saved || *saved == Saved::Busy) ++failures;
        }
        ::_exit(failures == 0 ? 0 : 1);
    };
    pid_t a = toggler(&Settings::diff_split);
    pid_t b = toggler(&Settings::smart_quotes);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    int reads = 0;
    for (int done = 0; done < 2;) {
        int status = 0;
        // WNOHANG returns 0 while both children still run, so the loop goes on to read the file,
        // without taking the lock, between their saves.
        pid_t ended = ::waitpid(-1, &status, WNOHANG);
        if (ended == a || ended == b) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ++done;
            continue;
        }
        // Before the first save there is no file, and that round is skipped. Once it exists, each
        // read has to give a whole text that parses.
        if (auto bytes = file_bytes(file)) {
            ++reads;
            EXPECT_TRUE(ostrel_core::settings::read_text(*bytes).has_value()) << *bytes;
        }
        ::usleep(200);
    }
    ostrel_core::fs::set_durable(true);
    // Without a single read the check inside the loop would have shown nothing.
    EXPECT_GT(reads, 0);
    auto final_read = ostrel_core::settings::read_text(*file_bytes(file));
    ASSERT_TRUE(final_read.has_value());
    EXPECT_TRUE(final_read->settings.diff_split);
    EXPECT_TRUE(final_read->settings.smart_quotes);
    EXPECT_EQ(others(t), std::vector<std::string>{});
}

}  // namespace store_crash_test
