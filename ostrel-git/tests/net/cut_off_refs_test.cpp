// A fetch, a pull and a push killed while git holds their lock of a reference they write for the remote
// (git's copy of the remote's branch, FETCH_HEAD). The next start removes that lock, being the very file the
// cut-off step held, says so once, and the next run goes through; a lock another program made at the same
// name since is named and left, and the run names it until it is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/push.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "support/git_fixture.hpp"

namespace cut_off_refs_test {

using namespace ostrel_git;
namespace fs = std::filesystem;

// The end of a run as a text: the Problem's sentence, or the outcome's name (and what a pull brought).
std::string said(const net::Ended& e) {
    if (const auto* p = std::get_if<net::Problem>(&e)) return p->text();
    if (std::holds_alternative<net::Fetched>(e)) return "Fetched";
    if (std::holds_alternative<net::NothingToPush>(e)) return "NothingToPush";
    if (std::holds_alternative<net::Pushed>(e)) return "Pushed";
    return "<other>";
}
std::string said(const std::variant<repo::Pulled, net::Cancelled, net::Problem>& e) {
    if (const auto* p = std::get_if<net::Problem>(&e)) return p->text();
    if (const auto* p = std::get_if<repo::Pulled>(&e)) return "Pulled " + p->upstream_id;
    return "<other>";
}

// Runs `run` in a forked app that is killed (SIGKILL) at the `nth` reference it holds git's lock of; whether
// it was killed there.
bool killed_at(int nth, const std::function<void()>& run) {
    const pid_t child = ::fork();
    if (child == 0) {
        repo::hooks::hook() = [nth, count = 0](repo::hooks::At at) mutable {
            if (at == repo::hooks::At::WritingRef && ++count == nth) ::kill(::getpid(), SIGKILL);
        };
        run();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

// A repository "w" on main that follows main of the bare remote "r.git", and "o", a second clone of it.
struct Remote {
    Remote() {
        f.repo("w");
        f.bare_remote("w", "r.git");
        f.git("", "clone -q r.git o");
    }
    net::Wire& wire() {
        wire_.emplace(f.path("w"), cancel, net::steady(), nullptr, net::Signs{});
        return *wire_;
    }

    ostrel_git_test::GitFixture f;
    std::atomic<bool> cancel{false};
    std::optional<net::Wire> wire_;
};

struct Case {
    const char* name;
    const char* run;  // "fetch", "pull" or "push"
    int nth;          // the lock it is killed holding, in the order the run takes them
    const char* lock;
    const char* title;
    const char* body;
    const char* again;  // what the next run says once the lock is gone (a pull: and the commit it brought)
};

constexpr const char* kFetchCut =
    "The app ended while it brought git's copies of the remote's branches up to date after a fetch. Those it "
    "had not written yet are as they were: fetch again to bring them up to date.";
const Case kCases[] = {
    {"a fetch, at git's copy of the remote's branch", "fetch", 1, "refs/remotes/origin/main.lock",
     "A fetch was cut off.", kFetchCut, "Fetched"},
    {"a pull, at FETCH_HEAD", "pull", 2, "FETCH_HEAD.lock", "A fetch was cut off.", kFetchCut, "Pulled "},
    {"a push, at git's copy of the remote's branch", "push", 1, "refs/remotes/origin/main.lock",
     "A push was cut off.",
     "The app ended right after a push, while it noted the commit sent in git's copy of the remote's branch. "
     "That copy may still show the branch as before: fetch to bring it up to date.",
     "NothingToPush"},
};

// The commit the case's run brings or sends: "w" made one to push, or "o" pushed one for "w" to fetch.
std::string prepare(const Remote& r, const Case& c) {
    if (std::string_view(c.run) == "push") {
        r.f.write("w/n.md", "new\n");
        return r.f.commit("w", "n");
    }
    r.f.write("o/o.md", "from o\n");
    const std::string id = r.f.commit("o", "o");
    r.f.git("o", "push -q origin main");
    return id;
}

std::string run(Remote& r, const Case& c) {
    const std::string_view what = c.run;
    if (what == "fetch") return said(net::fetch(r.f.path("w"), r.wire()));
    if (what == "pull") return said(net::pull(r.f.path("w"), r.wire()));
    return said(net::push(r.f.path("w"), r.wire()));
}

// What the next run said once the lock is gone, as the case expects it.
std::string expected_again(const Case& c, const std::string& id) {
    return std::string_view(c.run) == "pull" ? std::string(c.again) + id : std::string(c.again);
}

// Killed while it held the lock: the next start removes that very lock and tells once; the run then goes
// through, and git's copy of the remote's branch holds the commit.
TEST(CutOffRefs, TheNextStartRemovesTheLockItsOwnStepHeld) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Remote r;
        const std::string id = prepare(r, c);
        ASSERT_TRUE(killed_at(c.nth, [&] { (void)run(r, c); })) << "the run never held that lock";
        const fs::path lock = r.f.root() / "w/.git" / c.lock;
        ASSERT_TRUE(fs::exists(lock));
        ASSERT_TRUE(r.f.step_left("w/.git"));

        const repo::Read read = repo::state(r.f.path("w"));
        ASSERT_TRUE(read.settled.has_value());
        EXPECT_EQ(read.settled->title, c.title);
        EXPECT_EQ(read.settled->body, c.body);
        EXPECT_FALSE(read.settled->kept);
        EXPECT_FALSE(fs::exists(lock)) << "the run's own lock is left";
        EXPECT_FALSE(r.f.step_left("w/.git"));
        EXPECT_FALSE(repo::state(r.f.path("w")).settled.has_value()) << "told twice";

        EXPECT_EQ(run(r, c), expected_again(c, id));
        EXPECT_EQ(r.f.git("w", "rev-parse refs/remotes/origin/main"), id);
        EXPECT_EQ(r.f.git("w", "fsck --no-dangling"), "");
    }
}

// Killed while it held the lock, which another program then replaced with a lock of its own (removed, and
// made again): the next start names that lock and leaves it, and so does every run until it is gone.
TEST(CutOffRefs, ALockAnotherProgramMadeAtTheSameNameIsNamedAndLeft) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Remote r;
        const std::string id = prepare(r, c);
        ASSERT_TRUE(killed_at(c.nth, [&] { (void)run(r, c); })) << "the run never held that lock";
        const fs::path lock = r.f.root() / "w/.git" / c.lock;
        // Made beside it first, so that it is another file for certain, not the old one's inode again.
        const fs::path other = lock.string() + ".other";
        std::ofstream(other, std::ios::binary) << "another program's\n";
        fs::rename(other, lock);

        const std::string named = "“.git/" + std::string(c.lock) + "” is there:";
        const repo::Read read = repo::state(r.f.path("w"));
        ASSERT_TRUE(read.settled.has_value());
        EXPECT_EQ(read.settled->title, c.title);
        EXPECT_EQ(read.settled->body.rfind(c.body, 0), 0u) << read.settled->body;
        EXPECT_NE(read.settled->body.find(named), std::string::npos) << read.settled->body;
        EXPECT_TRUE(fs::exists(lock)) << "another program's lock was removed";
        EXPECT_FALSE(r.f.step_left("w/.git"));
        EXPECT_FALSE(repo::state(r.f.path("w")).settled.has_value()) << "told twice";
        // A push finds the remote has the branch already, and the branch still shows ahead of git's copy
        // of it: it names the lock rather than saying there is nothing to push.
        const std::string told = run(r, c);
        EXPECT_NE(told.find(std::string(c.lock) + "” is there:"), std::string::npos) << told;
        EXPECT_TRUE(fs::exists(lock));

        fs::remove(lock);
        EXPECT_EQ(run(r, c), expected_again(c, id));
        EXPECT_EQ(r.f.git("w", "rev-parse refs/remotes/origin/main"), id);
        EXPECT_EQ(r.f.git("w", "fsck --no-dangling"), "");
    }
}

}  // namespace cut_off_refs_test
