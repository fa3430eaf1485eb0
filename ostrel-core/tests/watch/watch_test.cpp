/*
 * Drives a Watch through two routes and checks what take makes of the reports. Some tests change
 * real files and poll until the reader thread has recorded the change; others hand events to
 * deliver themselves, which leaves thread timing out of it. Either way take sorts what was
 * recorded: a path stays in settling until 300 ms pass without a new report, then comes out once
 * in ready. An empty result from take means the watch lost track. Quiet time runs on a fake clock,
 * so a path becomes ready only after a test advances that clock and calls take again.
 */
#include "ostrel_core/watch/watch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/fake_clock.hpp"
#include "support/temp_folder.hpp"

namespace watch_test {

using namespace std::chrono_literals;
using ostrel_core::paths::Path;
using ostrel_core::watch::Event;
using ostrel_core::watch::Taken;
using ostrel_core::watch::Watch;

// Sorted, so that comparisons do not depend on the order in which take lists the paths.
std::vector<std::string> texts(std::vector<Path> ps) {
    std::vector<std::string> out;
    for (const Path& p : ps) out.push_back(p.bytes());
    std::sort(out.begin(), out.end());
    return out;
}

class WatchTest : public ::testing::Test {
  protected:
    // Not passed to Watch::create, yet advancing it is what ages the settling paths. Waiting for
    // the reader thread uses the real steady_clock instead.
    ostrel_test::FakeClock clock;
    ostrel_test::TempFolder dir;
    // Atomic because the callback can run on the reader thread while the test thread reads the
    // count.
    std::atomic<int> wakes{0};

    // Throws on failure because ASSERT macros cannot be used in a function that returns a value;
    // gtest reports the exception as a failed test. The callback holds `this`, so the Watch must
    // not outlive the fixture. Each test keeps it as a local, which goes first.
    Watch start() {
        auto w = Watch::create(dir.path(), [this] { wakes.fetch_add(1); });
        if (!w) throw std::runtime_error(w.error().text());
        return std::move(*w);
    }

    // Takes reports at the fixed fake instant until `rel` is settling (the reader thread delivers them a
    // moment after the change); false when it did not arrive within 500 ms.
    bool arrives(Watch& w, std::string_view rel) {
        // The deadline needs the real clock: the fake one stands still here, which also keeps an
        // early arrival from turning ready while a later one is awaited.
        auto until = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < until) {
            auto t = w.take(dir.path(), dir.path());
            if (t && w.settling().contains(Path(rel))) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    std::vector<std::string> ready_after_quiet(Watch& w) {
        clock.advance(300ms);
        auto t = w.take(dir.path(), dir.path());
        // "<lost>" keeps a lost watch distinct from one that merely has nothing ready, so the
        // comparison in the test shows which of the two happened.
        return t ? texts(t->ready) : std::vector<std::string>{"<lost>"};
    }
};

TEST_F(WatchTest, ReportsChangedFilesOnceQuiet) {
    // Made before the watch starts, so only the second write to it counts as a change.
    ostrel_test::put_file(dir.path("old.md"), "a");
    Watch w = start();
    ostrel_test::put_file(dir.path("new.md"), "b");
    ostrel_test::put_file(dir.path("old.md"), "changed");
    ASSERT_TRUE(arrives(w, "new.md"));
    ASSERT_TRUE(arrives(w, "old.md"));
    // The reader wakes the loop right after recording a change, so the change can be taken a moment
    // before the wake is counted.
    for (int i = 0; i < 250 && wakes.load() == 0; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_GT(wakes.load(), 0);
    EXPECT_TRUE(w.touched);

    // One millisecond short of the 300 needed: both paths must still be settling.
    clock.advance(299ms);
    auto early = w.take(dir.path(), dir.path());
    ASSERT_TRUE(early);
    EXPECT_TRUE(early->ready.empty());
    EXPECT_TRUE(early->settling);

    // Both paths come out in the same take and leave settling with it, so they are not handed out
    // again.
    EXPECT_EQ(ready_after_quiet(w), (std::vector<std::string>{"new.md", "old.md"}));
    EXPECT_TRUE(w.settling().empty());
}

TEST_F(WatchTest, FoldersMadeAfterTheStartAreWatched) {
    Watch w = start();
    ASSERT_EQ(::mkdir(dir.path("sub").bytes().c_str(), 0755), 0);
    ASSERT_TRUE(arrives(w, "sub"));
    // Once "sub" is reported its own watch is in place.
    ASSERT_EQ(::mkdir(dir.path("sub/deeper").bytes().c_str(), 0755), 0);
    ASSERT_TRUE(arrives(w, "sub/deeper"));
    // Two levels below the start folder, so this is seen only if a watch was added for each new
    // folder in turn. Waiting for "sub/deeper" first keeps the file from being written before that
    // watch exists.
    ostrel_test::put_file(dir.path("sub/deeper/n.md"), "x");
    ASSERT_TRUE(arrives(w, "sub/deeper/n.md"));
}

TEST_F(WatchTest, FoldersLeftOutAreNotWatchedThoughMadeLater) {
    std::filesystem::create_directories(dir.root() / "objects/ab");
    std::filesystem::create_directories(dir.root() / "refs/heads");
    std::filesystem::create_directories(dir.root() / "sub/objects");
    // The names left out cover one folder that exists already and one, "lfs", that is made only
    // after the start.
    auto made = Watch::create(dir.path(), [] {}, {"objects", "lfs"});
    ASSERT_TRUE(made) << made.error().text();
    Watch& w = *made;
    ASSERT_EQ(::mkdir(dir.path("lfs").bytes().c_str(), 0755), 0);
    // The left-out folder itself is still reported; only what lies in it is not.
    ASSERT_TRUE(arrives(w, "lfs"));
    ostrel_test::put_file(dir.path("objects/ab/cdef"), "x");
    ostrel_test::put_file(dir.path("lfs/big"), "x");
    // Only right inside the watched folder: a deeper folder of the same name is watched.
    ostrel_test::put_file(dir.path("sub/objects/n.md"), "x");
    ostrel_test::put_file(dir.path("refs/heads/main"), "x");
    // The left-out files were written first, so waiting for these two gives an unwanted report
    // time to show up before its absence is checked.
    ASSERT_TRUE(arrives(w, "sub/objects/n.md"));
    ASSERT_TRUE(arrives(w, "refs/heads/main"));
    EXPECT_FALSE(w.settling().contains(Path("objects/ab/cdef")));
    EXPECT_FALSE(w.settling().contains(Path("lfs/big")));
}

TEST_F(WatchTest, FolderMovedInsideReportsUnderItsNewName) {
    std::filesystem::create_directories(dir.root() / "a/inner");
    std::filesystem::create_directories(dir.root() / "out");
    Watch w = start();
    std::filesystem::rename(dir.root() / "a", dir.root() / "b");
    // Waiting for the new name makes sure the rename has been handled before the file is written.
    // "inner" was already there at the start, so its reports must now be built from "b" and not
    // from "a".
    ASSERT_TRUE(arrives(w, "b"));
    ostrel_test::put_file(dir.path("b/inner/n.md"), "x");
    ASSERT_TRUE(arrives(w, "b/inner/n.md"));
    EXPECT_FALSE(w.settling().contains(Path("a/inner/n.md")));
}

TEST_F(WatchTest, HiddenPathsAreSkippedButTouch) {
    std::filesystem::create_directories(dir.root() / ".trash");
    Watch w = start();
    ostrel_test::put_file(dir.path(".trash/gone.md"), "x");
    ostrel_test::put_file(dir.path(".qd-1-1.tmp"), "x");
    auto until = std::chrono::steady_clock::now() + 500ms;
    // take has to run in the loop because touched is decided there, once the folder and root are
    // known. The assertion also shows that hidden paths do not make the watch lose track.
    while (!w.touched && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(w.take(dir.path(), dir.path()));
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(w.touched);
    EXPECT_TRUE(w.settling().empty());
}

TEST_F(WatchTest, PathReportedEvery100msWaitsFor300msOfQuiet) {
    Watch w = start();
    Path abs = dir.path("busy.md");
    // Reports come at 0, 100, ... 500 ms. From the fourth on, 300 ms or more have passed since the
    // first report and the path is still not ready, so the quiet time counts from the latest one.
    // The loop ends at 600 ms, 100 ms after the last report.
    for (int i = 0; i < 6; ++i) {
        w.deliver(Event{false, false, {abs}});
        auto t = w.take(dir.path(), dir.path());
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->ready.empty()) << i;
        EXPECT_TRUE(t->settling) << i;
        clock.advance(100ms);
    }
    clock.advance(100ms);  // 200 ms since the last report
    EXPECT_TRUE(w.take(dir.path(), dir.path())->ready.empty());
    // Now at 800 ms, exactly 300 after the report at 500: the limit itself is enough.
    clock.advance(100ms);
    auto t = w.take(dir.path(), dir.path());
    EXPECT_EQ(texts(t->ready), std::vector<std::string>{"busy.md"});
    EXPECT_FALSE(t->settling);
}

TEST_F(WatchTest, WhatMakesItLoseTrack) {
    // `lost` means take returns nothing, `wakes` that deliver ran the callback. In an Event the
    // first flag marks a mere access and the second asks for a rescan; the rescan wins when both
    // are set.
    struct Case {
        const char* name;
        ostrel_core::errors::Result<Event> event;
        bool lost;
        bool wakes;
    };
    Path inside = dir.path("a.md");
    const Case cases[] = {
        {"overflow", Event{false, true, {}}, true, true},
        {"no path", Event{false, false, {}}, true, true},
        {"error",
         std::unexpected(
             ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Other, "read failed")),
         true, true},
        {"the folder itself", Event{false, false, {dir.path()}}, true, true},
        {"access", Event{true, false, {inside}}, false, false},
        {"access with rescan", Event{true, true, {inside}}, true, true},
        {"a file", Event{false, false, {inside}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watch w = start();
        // Puts a path into settling first, so that a case that loses track has something to clear.
        w.deliver(Event{false, false, {dir.path("earlier.md")}});
        ASSERT_TRUE(w.take(dir.path(), dir.path()));
        int before = wakes.load();
        w.deliver(c.event);
        // Read right after deliver, so the callback has to run within that call.
        EXPECT_EQ(wakes.load() > before, c.wakes);
        auto t = w.take(dir.path(), dir.path());
        EXPECT_EQ(!t, c.lost);
        if (c.lost) {
            EXPECT_TRUE(w.settling().empty());
        }
        EXPECT_TRUE(w.touched);
    }
}

TEST_F(WatchTest, PathsRelativeToTheFolderElseTheRoot) {
    Watch w = start();
    // "/real/v" is tried as the folder and "/link/v" as the root, giving "a.md" and "b.md". The
    // third path lies below neither and is dropped without losing track.
    w.deliver(Event{false, false, {Path("/real/v/a.md"), Path("/link/v/b.md"), Path("/elsewhere/c.md")}});
    auto t = w.take(Path("/real/v"), Path("/link/v"));
    ASSERT_TRUE(t);
    EXPECT_TRUE(w.touched);
    EXPECT_EQ(w.settling().size(), 2u);
    EXPECT_TRUE(w.settling().contains(Path("a.md")));
    EXPECT_TRUE(w.settling().contains(Path("b.md")));

    // A fresh watch, because touched is already set on the first one: a path outside both folders
    // must not set it.
    Watch other = start();
    other.deliver(Event{false, false, {Path("/elsewhere/c.md")}});
    ASSERT_TRUE(other.take(Path("/real/v"), Path("/link/v")));
    EXPECT_FALSE(other.touched);
}

TEST_F(WatchTest, AnErrorIsToldOnce) {
    Watch w = start();
    w.deliver(
        std::unexpected(ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Other, "first")));
    w.deliver(
        std::unexpected(ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Other, "second")));
    // The first error is kept and the second dropped. Reading the text clears it, but the watch
    // stays lost, as the last check shows.
    EXPECT_EQ(w.take_failure(), "first");
    EXPECT_EQ(w.take_failure(), std::nullopt);
    EXPECT_FALSE(w.take(dir.path(), dir.path()));
}

TEST_F(WatchTest, TheWatchedFolderGoingAwayLosesTrack) {
    std::filesystem::create_directories(dir.root() / "v");
    auto w = Watch::create(dir.path("v"), [] {});
    ASSERT_TRUE(w);
    // The watched folder is a subfolder, so it can be renamed away while the temporary folder
    // around it stays in place.
    std::filesystem::rename(dir.root() / "v", dir.root() / "w");
    auto until = std::chrono::steady_clock::now() + 500ms;
    bool lost = false;
    while (!lost && std::chrono::steady_clock::now() < until) {
        lost = !w->take(dir.path("v"), dir.path("v"));
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(lost);
}

TEST_F(WatchTest, AFolderThatCannotBeWatchedIsAnError) {
    auto missing = Watch::create(dir.path("missing"), [] {});
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().text().empty());
    ostrel_test::put_file(dir.path("file"), "x");
    EXPECT_FALSE(Watch::create(dir.path("file"), [] {}));
}

TEST(WatchBelow, CutsWholeComponents) {
    struct Case {
        const char* path;
        const char* prefix;
        // An empty string means the path is the prefix itself; nullopt means it is not below it.
        // "/vault/a.md" begins with the bytes "/v" but has another first component, so it gives
        // nullopt.
        std::optional<std::string> rel;
    };
    const Case cases[] = {
        {"/v/a/b.md", "/v", "a/b.md"},       {"/v//a/./b.md", "/v/", "a/b.md"}, {"/v", "/v", ""},
        {"/vault/a.md", "/v", std::nullopt}, {"/w/a.md", "/v", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto rel = ostrel_core::watch::below(Path(c.path), Path(c.prefix));
        // Must stop here on a mismatch, since *c.rel below needs a value.
        ASSERT_EQ(rel.has_value(), c.rel.has_value());
        if (rel) {
            EXPECT_EQ(rel->bytes(), *c.rel);
        }
    }
}

}  // namespace watch_test
