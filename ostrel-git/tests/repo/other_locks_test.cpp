// A step of the app cut off, met by other programs: git itself holding one of its locks while the next start
// reads the repository, and another app in the middle of its own step, in this PID namespace or in another
// one. A start removes only the very lock files the app's own cut-off step left; each other lock is named for
// what it locks, by its file, and left alone, and so is the record of a step whose writer still runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "ostrel_core/git/state.hpp"
#include "ostrel_git/repo/commit.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/setup.hpp"
#include "support/git_fixture.hpp"

namespace other_locks_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;
using Fixture = ostrel_git_test::GitFixture;

constexpr std::int64_t kTime = 1'700'000'000;

// The vault's repository "w": main with a.md, and a change of b.md to commit.
std::unique_ptr<Fixture> changed() {
    auto f = std::make_unique<Fixture>();
    f->repo("w");
    f->identity("w");
    f->write("w/b.md", "first\n");
    f->commit("w", "b");
    f->write("w/b.md", "changed\n");
    return f;
}

// The branch lock `lock` (a path) as a kill inside git's write of it leaves it: made when git has not made it
// yet, written into when it has.
void lock_left(const std::string& lock) {
    std::ofstream(lock, std::ios::binary | std::ios::app) << "";
}

// Another app, forked: it runs `work` and stops at `at` (first calling `there`), tells the test so, and waits
// until it is let go or killed. `exit` tells how `work` went (0: it succeeded).
class OtherApp {
  public:
    OtherApp(hooks::At at, const std::function<void()>& there, const std::function<bool()>& work) {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            hooks::hook() = [ready = ready_[1], go = go_[0], at, there](hooks::At a) {
                if (a != at) return;
                there();
                (void)!::write(ready, "r", 1);
                char c = 0;
                (void)!::read(go, &c, 1);
            };
            ::_exit(work() ? 0 : 1);
        }
        ::close(ready_[1]);
        ::close(go_[0]);
    }
    ~OtherApp() {
        if (pid_ > 0) kill();
        ::close(ready_[0]);
        ::close(go_[1]);
    }
    OtherApp(const OtherApp&) = delete;
    OtherApp& operator=(const OtherApp&) = delete;
    // Whether it reached its point.
    bool there() {
        char r = 0;
        return pid_ > 0 && ::read(ready_[0], &r, 1) == 1 && r == 'r';
    }
    // Lets it go on; its exit status.
    int go() {
        const char g = 'g';
        (void)!::write(go_[1], &g, 1);
        return wait();
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        (void)wait();
    }

  private:
    int wait() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int ready_[2]{-1, -1};
    int go_[2]{-1, -1};
    pid_t pid_ = -1;
};

// The app's step cut off where it held no lock: a commit once its branch moved, a change of the settings once
// they were written. Meanwhile another program holds git's lock of the index (a `git commit` with its
// editor open) or of the settings (a writer of them, renaming its lock into place when done). The next start
// names that lock and leaves it, and keeps the step for a later reading; the other program's write stands;
// once it is done the step is settled.
TEST(OtherLocks, ALockOfAnotherProgramIsNamedAndLeftWhileItWorks) {
    struct Case {
        const char* name;
        hooks::At cut;                             // where the app's step is cut off
        std::function<bool(const Fixture&)> step;  // the app's step
        const char* lock;                          // the other program's lock, in the git folder
        const char* named;                         // how the start names it
    };
    const Case cases[] = {
        {"a commit, and git's commit", hooks::At::Published,
         [](const Fixture& f) { return commit(f.path("w"), "more", kTime).has_value(); }, "index.lock",
         "The file “.git/index.lock” is there: git's index is locked by another program"},
        {"a change of the remote, and a writer of the settings", hooks::At::WroteSettings,
         [](const Fixture& f) { return !set_remote(f.path("w"), "https://a.example/one.git"); },
         "config.lock", "The file “.git/config.lock” is there: git's settings are locked by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Fixture> made = changed();
        const Fixture& f = *made;
        const std::string git = (f.root() / "w/.git").string();
        {
            OtherApp app(
                c.cut, [] {}, [&] { return c.step(f); });
            ASSERT_TRUE(app.there());
            app.kill();
        }
        ASSERT_TRUE(f.step_left("w/.git"));
        ASSERT_FALSE(fsys::exists(git + "/" + c.lock)) << "the cut-off step left no lock";
        const std::string head = f.git("w", "rev-parse HEAD");

        // The other program takes its lock.
        std::future<std::string> other;
        if (std::string_view(c.lock) == "index.lock") {
            f.write("editor.sh", "#!/bin/sh\necho ready > '" + (f.root() / "ready").string() + "'\ncat '" +
                                     (f.root() / "go").string() + "' >/dev/null\necho 'by git' > \"$1\"\n");
            fsys::permissions(f.root() / "editor.sh", fsys::perms::owner_all);
            ASSERT_EQ(::mkfifo((f.root() / "ready").c_str(), 0600), 0);
            ASSERT_EQ(::mkfifo((f.root() / "go").c_str(), 0600), 0);
            // `git commit -a` holds git's lock of the index while its editor is open.
            f.write("w/b.md", "by git\n");
            other = std::async(std::launch::async, [&] {
                return f.git("w", "commit -q -a", "GIT_EDITOR='" + (f.root() / "editor.sh").string() + "'");
            });
            const int ready = ::open((f.root() / "ready").c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(ready, 0);
            pollfd p{ready, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 120'000), 1) << "git's commit never opened its editor";
            ::close(ready);
        } else {
            std::ifstream in(git + "/config", std::ios::binary);
            const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const int fd = ::open((git + "/config.lock").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            const std::string after = before + "[user]\n\tname = Other\n";
            ASSERT_EQ(::write(fd, after.data(), after.size()), static_cast<ssize_t>(after.size()));
            ::close(fd);
        }
        // Whatever fails below, git's commit is let go in the end, not left waiting for ever.
        const std::unique_ptr<const Fixture, void (*)(const Fixture*)> let_go(&f, [](const Fixture* fx) {
            const int go = ::open((fx->root() / "go").c_str(), O_WRONLY | O_NONBLOCK);
            if (go >= 0) ::close(go);
        });
        ASSERT_TRUE(fsys::exists(git + "/" + c.lock));

        for (int time = 0; time < 2; ++time) {
            const Read read = state(f.path("w"));
            EXPECT_TRUE(fsys::exists(git + "/" + c.lock)) << "another program's lock was removed";
            ASSERT_TRUE(read.settled.has_value());
            EXPECT_TRUE(read.settled->kept);
            EXPECT_NE(read.settled->body.find(c.named), std::string::npos) << read.settled->body;
            EXPECT_TRUE(f.step_left("w/.git"));
        }

        // The other program ends its write as git does: its lock renamed into place.
        if (other.valid()) {
            const int go = ::open((f.root() / "go").c_str(), O_WRONLY);
            ASSERT_GE(go, 0);
            ::close(go);
            EXPECT_NE(other.get(), "<failed>") << "git's commit failed";
            EXPECT_EQ(f.git("w", "log -1 --format=%s"), "by git");
            EXPECT_EQ(f.git("w", "rev-parse HEAD^"), head);
        } else {
            ASSERT_EQ(::rename((git + "/config.lock").c_str(), (git + "/config").c_str()), 0)
                << "the other program's lock is gone";
            EXPECT_EQ(f.git("w", "config user.name"), "Other");
        }
        EXPECT_FALSE(fsys::exists(git + "/" + c.lock));
        const Read read = state(f.path("w"));
        ASSERT_TRUE(read.settled.has_value());
        EXPECT_FALSE(read.settled->kept) << read.settled->body;
        EXPECT_FALSE(f.step_left("w/.git"));
        EXPECT_FALSE(state(f.path("w")).settled.has_value());
        EXPECT_EQ(f.git("w", "fsck --no-dangling"), "");
    }
}

// Two apps on one repository: while app B's commit holds git's lock of the branch, app A changes the remote
// and tries a commit of its own (refused, naming B's lock). A's steps never touch B's record, nor does A's
// reading while B runs. B killed there: A's next reading removes the lock B's step left, takes the commit
// back, and A's commit then goes through.
TEST(OtherLocks, EachAppsStepHasItsOwnRecord) {
    const std::unique_ptr<Fixture> made = changed();
    const Fixture& f = *made;
    const std::string lock = (f.root() / "w/.git/refs/heads/main.lock").string();
    const std::string head = f.git("w", "rev-parse HEAD");
    OtherApp b(
        hooks::At::Publishing, [&] { lock_left(lock); },
        [&] { return commit(f.path("w"), "by B", kTime).has_value(); });
    ASSERT_TRUE(b.there());
    ASSERT_TRUE(fsys::exists(lock));
    ASSERT_TRUE(f.step_left("w/.git"));

    EXPECT_FALSE(set_remote(f.path("w"), "https://a.example/one.git").has_value());
    f.write("w/c.md", "by A\n");
    const auto refused = commit(f.path("w"), "by A", kTime);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error().text(),
        "The file “.git/refs/heads/main.lock” is there: a branch of git is locked by another program, which "
        "may still be running or may have ended without removing it. Once no git program runs, delete that "
        "file.");
    EXPECT_FALSE(state(f.path("w")).settled.has_value()) << "B's step was settled while B runs";
    EXPECT_TRUE(fsys::exists(lock));
    EXPECT_TRUE(f.step_left("w/.git")) << "B's record is gone";

    b.kill();
    const Read read = state(f.path("w"));
    ASSERT_TRUE(read.settled.has_value());
    EXPECT_EQ(read.settled->title, "A commit was cut off.");
    EXPECT_EQ(
        read.settled->body,
        "The app ended while it made a commit, before the branch moved. Nothing was committed: the changes "
        "are still there to commit.");
    EXPECT_FALSE(fsys::exists(lock));
    EXPECT_FALSE(f.step_left("w/.git"));
    EXPECT_EQ(f.git("w", "rev-parse HEAD"), head);
    EXPECT_TRUE(commit(f.path("w"), "by A", kTime).has_value());
    EXPECT_EQ(f.git("w", "log -1 --format=%s"), "by A");
    EXPECT_EQ(f.git("w", "fsck --no-dangling"), "");
}

// App B runs in a PID namespace of its own, where its process id names another process (or none) of the
// namespace the reading runs in. While B's commit holds its branch's lock, the reading leaves B's step and
// its lock alone; let go, B's commit goes through, and the branch and its log agree.
TEST(OtherLocks, AnAppInAnotherPidNamespaceIsSeenRunning) {
    const std::unique_ptr<Fixture> made = changed();
    const Fixture& f = *made;
    const std::string lock = (f.root() / "w/.git/refs/heads/main.lock").string();
    const std::string head = f.git("w", "rev-parse HEAD");
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t outer = ::fork();
    ASSERT_GE(outer, 0);
    if (outer == 0) {
        // As `unshare -p -f --mount-proc`: a new PID namespace, its first process with its own /proc.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
            (void)!::write(ready[1], "s", 1);
            ::_exit(0);
        }
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                (void)!::write(ready[1], "s", 1);
                ::_exit(0);
            }
            hooks::hook() = [tell = ready[1], wait_for = go[0], &lock](hooks::At a) {
                if (a != hooks::At::Publishing) return;
                lock_left(lock);
                (void)!::write(tell, "r", 1);
                char c = 0;
                (void)!::read(wait_for, &c, 1);
            };
            ::_exit(commit(f.path("w"), "in a namespace", kTime).has_value() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char said = 0;
    ASSERT_EQ(::read(ready[0], &said, 1), 1);
    ::close(ready[0]);
    if (said == 's') {
        ::close(go[1]);
        ::waitpid(outer, nullptr, 0);
        GTEST_SKIP() << "a new PID namespace with its own /proc cannot be made here (it needs root)";
    }
    ASSERT_EQ(said, 'r');

    for (int time = 0; time < 2; ++time) {
        EXPECT_FALSE(state(f.path("w")).settled.has_value()) << "B's step was settled while B runs";
        EXPECT_TRUE(fsys::exists(lock));
        EXPECT_TRUE(f.step_left("w/.git"));
    }
    (void)!::write(go[1], "g", 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(outer, &status, 0), outer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "B's commit failed";
    EXPECT_EQ(f.git("w", "log -1 --format=%s"), "in a namespace");
    EXPECT_EQ(f.git("w", "rev-parse HEAD^"), head);
    EXPECT_EQ(f.git("w", "reflog -1 --format=%H main"), f.git("w", "rev-parse main"));
    EXPECT_FALSE(fsys::exists(lock));
    EXPECT_FALSE(f.step_left("w/.git"));
    EXPECT_FALSE(state(f.path("w")).settled.has_value());
    EXPECT_EQ(f.git("w", "fsck --no-dangling"), "");
}

// A branch's lock is named as what it is, by its file. In a linked work tree, a commit killed inside git's
// write of its branch left that lock in the common git folder, where branches live: the next start removes it
// there and says so, and the commit can be made.
TEST(OtherLocks, ABranchLockIsNamedAndLookedForWhereBranchesLive) {
    const std::unique_ptr<Fixture> made = changed();
    const Fixture& f = *made;
    f.git("w", "worktree add -q ../lt -b side");
    f.write("lt/b.md", "changed in lt\n");
    const std::string lock = (f.root() / "w/.git/refs/heads/side.lock").string();
    const std::string head = f.git("lt", "rev-parse HEAD");
    {
        OtherApp killed(
            hooks::At::Publishing, [&] { lock_left(lock); },
            [&] { return commit(f.path("lt"), "in lt", kTime).has_value(); });
        ASSERT_TRUE(killed.there());
        killed.kill();
    }
    ASSERT_TRUE(fsys::exists(lock));
    const Read read = state(f.path("lt"));
    ASSERT_TRUE(read.settled.has_value());
    EXPECT_EQ(read.settled->title, "A commit was cut off.");
    EXPECT_FALSE(read.settled->kept) << read.settled->body;
    EXPECT_FALSE(fsys::exists(lock));
    EXPECT_FALSE(f.step_left("w/.git/worktrees/lt"));
    EXPECT_EQ(f.git("lt", "rev-parse HEAD"), head);
    EXPECT_TRUE(commit(f.path("lt"), "in lt", kTime).has_value());
    EXPECT_EQ(f.git("lt", "log -1 --format=%s"), "in lt");

    // A lock no step of the app left: named by its file, in every work tree.
    f.write("w/.git/refs/heads/main.lock", "");
    f.write("w/d.md", "more\n");
    const auto refused = commit(f.path("w"), "more", kTime);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error().text(),
        "The file “.git/refs/heads/main.lock” is there: a branch of git is locked by another program, which "
        "may still be running or may have ended without removing it. Once no git program runs, delete that "
        "file.");
    EXPECT_FALSE(state(f.path("w")).settled.has_value());
    EXPECT_TRUE(fsys::exists(f.root() / "w/.git/refs/heads/main.lock"));
    fsys::remove(f.root() / "w/.git/refs/heads/main.lock");
    EXPECT_EQ(f.git("w", "fsck --no-dangling"), "");
}

}  // namespace other_locks_test
