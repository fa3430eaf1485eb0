// A fetch, a pull and a push killed while git holds their lock of a reference they write for the remote
// (git's copy of the remote's branch, FETCH_HEAD). The next start removes that lock, being the very file the
// cut-off step held, says so once, and the next run goes through; a lock another program made at the same
// name since is named and left, and the run names it until it is gone. As root and as nobody.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/push.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "support/as_user.hpp"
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
    const char* named;  // how the start names another program's lock there
    const char* again;  // what the next run says once the lock is gone
};

constexpr const char* kFetchCut =
    "The app ended while it brought git's copies of the remote's branches up to date after a fetch. Those it "
    "had not written yet are as they were: fetch again to bring them up to date.";
constexpr const char* kRemoteBranchNamed =
    "The file “.git/refs/remotes/origin/main.lock” is there: git's copy of a branch of a remote is locked by "
    "another program, which may still be running or may have ended without removing it. Once no git program "
    "runs, delete that file.";
constexpr const char* kFetchHeadNamed =
    "The file “.git/FETCH_HEAD.lock” is there: a file of git is locked by another program, which may still "
    "be "
    "running or may have ended without removing it. Once no git program runs, delete that file.";
// Every lock each run takes, in the order it takes them.
const Case kCases[] = {
    {"a fetch, at git's copy of the remote's branch", "fetch", 1, "refs/remotes/origin/main.lock",
     "A fetch was cut off.", kFetchCut, kRemoteBranchNamed, "Fetched"},
    {"a fetch, at FETCH_HEAD", "fetch", 2, "FETCH_HEAD.lock", "A fetch was cut off.", kFetchCut,
     kFetchHeadNamed, "Fetched"},
    {"a pull, at git's copy of the remote's branch", "pull", 1, "refs/remotes/origin/main.lock",
     "A fetch was cut off.", kFetchCut, kRemoteBranchNamed, "Pulled the commit"},
    {"a pull, at FETCH_HEAD", "pull", 2, "FETCH_HEAD.lock", "A fetch was cut off.", kFetchCut,
     kFetchHeadNamed, "Pulled the commit"},
    {"a push, at git's copy of the remote's branch", "push", 1, "refs/remotes/origin/main.lock",
     "A push was cut off.",
     "The app ended right after a push, while it noted the commit sent in git's copy of the remote's branch. "
     "That copy may still show the branch as before: fetch to bring it up to date.",
     kRemoteBranchNamed, "NothingToPush"},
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

// What the case's run says; a pull names the commit it brought as "the commit" when it is `id`.
std::string run(Remote& r, const Case& c, const std::string& id) {
    const std::string_view what = c.run;
    if (what == "fetch") return said(net::fetch(r.f.path("w"), r.wire()));
    if (what == "pull") {
        const std::string told = said(net::pull(r.f.path("w"), r.wire()));
        return told == "Pulled " + id ? "Pulled the commit" : told;
    }
    return said(net::push(r.f.path("w"), r.wire()));
}

// The case from a fresh remote: the run killed while it held the lock (which another program then replaced
// with one of its own, when `replaced`), the next start, and the runs after; what each left and said, a line
// each.
std::string transcript(const Case& c, bool replaced) {
    Remote r;
    std::string out;
    const auto note = [&](std::string_view what, const std::string& value) {
        out += std::string(what) + ": " + value + "\n";
    };
    const auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
    const std::string id = prepare(r, c);
    note("killed holding the lock", yes(killed_at(c.nth, [&] { (void)run(r, c, id); })));
    const fs::path lock = r.f.root() / "w/.git" / c.lock;
    note("lock left", yes(fs::exists(lock)));
    note("step left", yes(r.f.step_left("w/.git")));
    if (replaced) {
        // Made beside it first, so that it is another file for certain, not the old one's inode again.
        const fs::path other = lock.string() + ".other";
        std::ofstream(other, std::ios::binary) << "another program's\n";
        fs::rename(other, lock);
    }
    const repo::Read read = repo::state(r.f.path("w"));
    note("title", read.settled ? read.settled->title : "<none>");
    note("body", read.settled ? read.settled->body : "<none>");
    note("kept", yes(read.settled && read.settled->kept));
    note("lock", yes(fs::exists(lock)));
    note("step", yes(r.f.step_left("w/.git")));
    note("told again", yes(repo::state(r.f.path("w")).settled.has_value()));
    if (replaced) {
        const std::string told = run(r, c, id);
        note("run",
             told.find(std::string(c.lock) + "” is there:") != std::string::npos ? "names the lock" : told);
        note("lock", yes(fs::exists(lock)));
        fs::remove(lock);
    }
    note("run", run(r, c, id));
    const std::string remote_branch = r.f.git("w", "rev-parse refs/remotes/origin/main");
    note("remote branch", remote_branch == id ? "the commit" : remote_branch);
    note("fsck", r.f.git("w", "fsck --no-dangling"));
    return out;
}

// What `transcript` gives where all goes as it should.
std::string expected(const Case& c, bool replaced) {
    const std::string t = c.title;
    const std::string head =
        "killed holding the lock: yes\nlock left: yes\nstep left: yes\ntitle: " + t + "\n";
    if (!replaced)
        return head + "body: " + c.body + "\nkept: no\nlock: no\nstep: no\ntold again: no\nrun: " + c.again +
               "\nremote branch: the commit\nfsck: \n";
    return head + "body: " + c.body + " " + c.named +
           "\nkept: no\nlock: yes\nstep: no\ntold again: no\nrun: names the lock\nlock: yes\nrun: " +
           c.again + "\nremote branch: the commit\nfsck: \n";
}

class CutOffRefs : public testing::TestWithParam<ostrel_test::User> {};

// Killed while it held the lock: the next start removes that very lock and tells once; the run then goes
// through, and git's copy of the remote's branch holds the commit.
TEST_P(CutOffRefs, TheNextStartRemovesTheLockItsOwnStepHeld) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ostrel_test::as_user(GetParam(), [&] { return transcript(c, false); }), expected(c, false));
    }
    // The cases hold every lock of each run: none is taken after the last (seen once, as the own user).
    if (GetParam() != ostrel_test::User::own) return;
    for (const Case& c : kCases) {
        if (&c != std::end(kCases) - 1 && std::string_view((&c + 1)->run) == c.run) continue;
        SCOPED_TRACE(std::string(c.run) + ", after its last lock");
        EXPECT_EQ(ostrel_test::as_user(GetParam(),
                                       [&] {
                                           Remote r;
                                           const std::string id = prepare(r, c);
                                           const bool killed =
                                               killed_at(c.nth + 1, [&] { (void)run(r, c, id); });
                                           return std::string(killed ? "killed" : "ran to its end");
                                       }),
                  "ran to its end");
    }
}

// Killed while it held the lock, which another program then replaced with a lock of its own (removed, and
// made again): the next start names that lock and leaves it, and so does the run until the lock is gone. A
// push finds the remote has the branch already while it still shows ahead here: it names the lock too,
// rather than saying there is nothing to push.
TEST_P(CutOffRefs, ALockAnotherProgramMadeAtTheSameNameIsNamedAndLeft) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ostrel_test::as_user(GetParam(), [&] { return transcript(c, true); }), expected(c, true));
    }
}

// A process that dies the moment FETCH_HEAD's lock is there, whoever made it and however: checked after each
// file made or linked through the app's calls, and at each point the app reaches where it writes a reference.
struct DieAtFetchHeadLock {
    static inline std::string lock;
    static void check() {
        struct stat st;
        if (::lstat(lock.c_str(), &st) == 0) ::_exit(0);
    }
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls c = ostrel_core::fs::real_calls();
        c.open = [](const char* p, int f, mode_t m) {
            const int fd = ostrel_core::fs::real_calls().open(p, f, m);
            return check(), fd;
        };
        c.link = [](const char* a, const char* b) {
            const int rc = ostrel_core::fs::real_calls().link(a, b);
            return check(), rc;
        };
        return c;
    }
};

// A fetch and a pull killed the moment git's lock of FETCH_HEAD is there: the lock is the step's own, noted
// before it was there, so the next start removes it, says once that the fetch was cut off and names no other
// program; the next run goes through.
TEST_P(CutOffRefs, AFetchKilledAsFetchHeadsLockAppearsLeavesNoLockBehind) {
    for (const char* what : {"fetch", "pull"}) {
        SCOPED_TRACE(what);
        const std::string told = ostrel_test::as_user(GetParam(), [&] {
            Remote r;
            const Case c{what, what, 0, "FETCH_HEAD.lock", "", "", "", ""};
            const std::string id = prepare(r, c);
            DieAtFetchHeadLock::lock = (r.f.root() / "w/.git/FETCH_HEAD.lock").string();
            std::string out;
            const pid_t child = ::fork();
            if (child == 0) {
                repo::hooks::hook() = [](repo::hooks::At) { DieAtFetchHeadLock::check(); };
                const ostrel_core::fs::CallsScope scope(DieAtFetchHeadLock::table());
                (void)run(r, c, id);
                ::_exit(3);
            }
            int status = 0;
            const bool killed = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                                WEXITSTATUS(status) == 0;
            out += std::string("killed with the lock there: ") + (killed ? "yes" : "no") + "\n";
            const repo::Read read = repo::state(r.f.path("w"));
            out += "title: " + (read.settled ? read.settled->title : "<none>") + "\n";
            out += "body: " + (read.settled ? read.settled->body : "<none>") + "\n";
            out += std::string("lock: ") + (fs::exists(DieAtFetchHeadLock::lock) ? "yes" : "no") + "\n";
            out += std::string("step: ") + (r.f.step_left("w/.git") ? "yes" : "no") + "\n";
            out += "run: " + run(r, c, id) + "\n";
            out += "fsck: " + r.f.git("w", "fsck --no-dangling") + "\n";
            return out;
        });
        EXPECT_EQ(told, std::string("killed with the lock there: yes\ntitle: A fetch was cut off.\nbody: ") +
                            kFetchCut + "\nlock: no\nstep: no\nrun: " +
                            (std::string_view(what) == "fetch" ? "Fetched" : "Pulled the commit") +
                            "\nfsck: \n");
    }
}

// A fetch and a push write git's copy of the remote's branch and its reflog as git's library writes them:
// the file holds the id, the reflog's last line the move from the id before, by the repository's identity.
TEST(WrittenRefs, AFetchAndAPushWriteGitsCopyOfTheRemotesBranchAsGitDoes) {
    for (const char* what : {"fetch", "push"}) {
        SCOPED_TRACE(what);
        Remote r;
        r.f.identity("w");
        const Case c{what, what, 0, "", "", "", "", ""};
        const std::string before = r.f.git("w", "rev-parse refs/remotes/origin/main");
        const std::string id = prepare(r, c);
        ASSERT_EQ(run(r, c, id), std::string_view(what) == "fetch" ? "Fetched" : "Pushed");
        std::ifstream in(r.f.root() / "w/.git/refs/remotes/origin/main", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  id + "\n");
        const std::string message = std::string_view(what) == "fetch"
                                        ? "fetch " + (r.f.root() / "w/../r.git").string()
                                        : "update by push";
        EXPECT_EQ(r.f.git("w", "reflog -1 --format=%H%n%gs%n%gn%n%ge refs/remotes/origin/main"),
                  id + "\n" + message + "\nAnn\nann@example.org");
        std::ifstream log(r.f.root() / "w/.git/logs/refs/remotes/origin/main", std::ios::binary);
        const std::string lines(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>{});
        const std::string last = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
        EXPECT_TRUE(std::regex_match(
            last,
            std::regex(before + " " + id + " Ann <ann@example.org> [0-9]+ [+-][0-9]{4}\t" + message + "\n")))
            << last;
        EXPECT_EQ(r.f.git("w", "rev-parse refs/remotes/origin/main@{1}"), before);
        EXPECT_FALSE(r.f.step_left("w/.git"));
    }
}

INSTANTIATE_TEST_SUITE_P(Users, CutOffRefs,
                         testing::Values(ostrel_test::User::own, ostrel_test::User::nobody),
                         ostrel_test::user_name);

}  // namespace cut_off_refs_test
