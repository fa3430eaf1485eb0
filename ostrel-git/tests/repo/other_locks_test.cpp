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

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ostrel_core/git/state.hpp"
#include "ostrel_git/net/fetch.hpp"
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

// Runs `work` as the first process (pid 1) of a new PID namespace with its own /proc, as `unshare -p -f
// --mount-proc` does: its exit code; none when such a namespace cannot be made here.
std::optional<int> as_pid_one(const std::function<int()>& work) {
    int told[2];
    if (::pipe(told) != 0) return std::nullopt;
    const pid_t outer = ::fork();
    if (outer < 0) return std::nullopt;
    if (outer == 0) {
        ::close(told[0]);
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(100);
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::getpid() != 1 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(100);
            (void)!::write(told[1], "1", 1);
            ::_exit(work());
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
    }
    ::close(told[1]);
    char c = 0;
    const bool ran = ::read(told[0], &c, 1) == 1;
    ::close(told[0]);
    int status = 0;
    if (::waitpid(outer, &status, 0) != outer || !WIFEXITED(status) || !ran) return std::nullopt;
    return WEXITSTATUS(status);
}

// Apps in fresh PID namespaces are each pid 1. A side file of an index write that such an app left when it
// was killed (`index.quondel-1.lock`, as the name was when it held the process id alone) is no file of the
// next such app: its start says nothing of a cut-off step or of another git program, and its commits go
// through with git's index as the branch (nothing staged, nothing changed).
TEST(OtherLocks, AppsThatArePidOneInTheirNamespacesShareNoFileOfTheirSteps) {
    const std::unique_ptr<Fixture> made = changed();
    const Fixture& f = *made;
    f.write("w/.git/index.quondel-1.lock", "");
    for (int app = 1; app <= 2; ++app) {
        SCOPED_TRACE("app " + std::to_string(app));
        f.write("w/b.md", "changed by app " + std::to_string(app) + "\n");
        const std::optional<int> ran = as_pid_one([&] {
            const Read read = state(f.path("w"));
            if (read.settled) {
                std::fprintf(stderr, "told: %s %s\n", read.settled->title.c_str(),
                             read.settled->body.c_str());
                return 2;
            }
            const std::expected<Committed, Problem> done =
                commit(f.path("w"), "app " + std::to_string(app), kTime);
            if (!done) std::fprintf(stderr, "refused: %s\n", done.error().text().c_str());
            return done ? 0 : 1;
        });
        if (!ran)
            GTEST_SKIP() << "a new PID namespace with its own /proc cannot be made here (it needs root)";
        EXPECT_EQ(*ran, 0);
        EXPECT_EQ(f.git("w", "log -1 --format=%s"), "app " + std::to_string(app));
        EXPECT_EQ(f.git("w", "status --porcelain"), "");
        EXPECT_EQ(f.git("w", "diff --cached --stat"), "");
        EXPECT_FALSE(f.step_left("w/.git"));
    }
    EXPECT_FALSE(state(f.path("w")).settled.has_value());
    EXPECT_EQ(f.git("w", "fsck --no-dangling"), "");
}

// A small ext2 file system (128-byte inodes: no file's birth time is kept) mounted from an image file for
// the test's life; `mounted` is false where that cannot be done (not root, no mkfs.ext2, no loop device).
class Ext2Disk {
  public:
    Ext2Disk() {
        std::string pattern = (fsys::temp_directory_path() / "ostrel-ext2-XXXXXX").string();
        if (::geteuid() != 0 || ::mkdtemp(pattern.data()) == nullptr) return;
        dir_ = pattern;
        fsys::create_directories(dir_ + "/mnt");
        const std::string image = dir_ + "/image";
        mounted =
            std::system(("truncate -s 16M '" + image + "' && mkfs.ext2 -q -F -I 128 '" + image +
                         "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + dir_ + "/mnt' 2>/dev/null")
                            .c_str()) == 0;
    }
    ~Ext2Disk() {
        if (mounted) (void)std::system(("umount '" + dir_ + "/mnt'").c_str());
        std::error_code ignored;
        if (!dir_.empty()) fsys::remove_all(dir_, ignored);
    }
    Ext2Disk(const Ext2Disk&) = delete;
    Ext2Disk& operator=(const Ext2Disk&) = delete;
    std::string place() const { return dir_ + "/mnt"; }
    bool mounted = false;

  private:
    std::string dir_;
};

// `changed`, made on `disk`.
std::unique_ptr<Fixture> changed_on(const Ext2Disk& disk) {
    const char* const was = std::getenv("TMPDIR");
    const std::string before = was != nullptr ? was : "";
    ::setenv("TMPDIR", disk.place().c_str(), 1);
    std::unique_ptr<Fixture> made = changed();
    if (was != nullptr) {
        ::setenv("TMPDIR", before.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    return made;
}

// On a file system that keeps no birth time, a file made on the inode a gone file had is told from it all
// the same. An app's commit is killed right after git's rename of the index lock it held, before it noted
// that; git's command line then replaces the index and holds its own index lock (made as git makes it) while
// the next start reads the repository: that lock is another program's, named by its file and left.
TEST(OtherLocks, OnAFileSystemWithoutBirthTimesAGitLockOnAUsedInodeIsLeft) {
    const Ext2Disk disk;
    if (!disk.mounted) GTEST_SKIP() << "an ext2 image cannot be made and mounted here (it needs root)";
    const std::unique_ptr<Fixture> made = changed_on(disk);
    const Fixture& f = *made;
    ASSERT_TRUE(f.root().string().starts_with(disk.place()));
    const pid_t app = ::fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        hooks::hook() = [](hooks::At at) {
            if (at == hooks::At::WroteIndex) ::_exit(0);
        };
        (void)commit(f.path("w"), "b changed", kTime);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(app, &status, 0), app);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the commit was not killed";
    ASSERT_TRUE(f.step_left("w/.git"));
    f.write("w/c.md", "staged by git\n");
    ASSERT_EQ(f.git("w", "add c.md"), "");
    const std::string lock = (f.root() / "w/.git/index.lock").string();
    const int held = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    (void)!::write(held, "DIRC", 4);

    const Read read = state(f.path("w"));
    EXPECT_TRUE(fsys::exists(lock)) << "git's lock was removed while git works";
    ASSERT_TRUE(read.settled.has_value());
    EXPECT_TRUE(read.settled->kept) << read.settled->body;
    EXPECT_NE(read.settled->body.find(".git/index.lock"), std::string::npos) << read.settled->body;
    ::close(held);
    ::unlink(lock.c_str());
    // With git done, the commit's step is finished, and what git staged stays staged.
    const Read later = state(f.path("w"));
    ASSERT_TRUE(later.settled.has_value());
    EXPECT_FALSE(later.settled->kept) << later.settled->body;
    EXPECT_EQ(f.git("w", "log -1 --format=%s"), "b changed");
    EXPECT_EQ(f.git("w", "status --porcelain"), "A  c.md");
    EXPECT_FALSE(f.step_left("w/.git"));
}

// A fetch in "w" of the commit "o" (a clone of the bare remote "r.git" of "w") pushed there; whether it went
// through.
bool fetched(const Fixture& f) {
    const std::atomic<bool> cancel{false};
    ostrel_git::net::Wire wire(f.path("w"), cancel, ostrel_git::net::steady(), nullptr,
                               ostrel_git::net::Signs{});
    return std::holds_alternative<ostrel_git::net::Fetched>(ostrel_git::net::fetch(f.path("w"), wire));
}

// On a file system that keeps no birth time, the locks of a branch, of the settings, of git's copy of a
// remote's branch and of FETCH_HEAD that the app's step held are its own files for as long as its record
// notes them: no other file can be made on their inodes. A step killed while it held one; the lock was then
// removed by hand, and another program makes its own in its place (as many times as it takes to be given the
// inode the step's lock had, each file before kept aside). The next start leaves that lock and names it by
// its file.
TEST(OtherLocks, OnAFileSystemWithoutBirthTimesALockInPlaceOfTheStepsOwnIsLeft) {
    const Ext2Disk disk;
    if (!disk.mounted) GTEST_SKIP() << "an ext2 image cannot be made and mounted here (it needs root)";
    struct Case {
        const char* name;
        hooks::At at;
        const char* lock;
        std::function<bool(const Fixture&)> run;
        const char* title;
    };
    const Case cases[] = {
        {"a commit", hooks::At::Publishing, "w/.git/refs/heads/main.lock",
         [](const Fixture& f) { return commit(f.path("w"), "b changed", kTime).has_value(); },
         "A commit was cut off."},
        {"a change of the settings", hooks::At::WritingSettings, "w/.git/config.lock",
         [](const Fixture& f) { return !identify(f.path("w"), "Bo", "bo@example.org").has_value(); },
         "Changing the repository's settings was cut off."},
        {"a fetch", hooks::At::WritingRef, "w/.git/refs/remotes/origin/main.lock", fetched,
         "A fetch was cut off."},
        // git's copy of the remote's branch is up to date: the fetch's first lock is FETCH_HEAD's.
        {"a fetch, at FETCH_HEAD", hooks::At::WritingRef, "w/.git/FETCH_HEAD.lock",
         [](const Fixture& f) {
             f.git("w", "fetch -q origin");
             return fetched(f);
         },
         "A fetch was cut off."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Fixture> made = changed_on(disk);
        const Fixture& f = *made;
        ASSERT_TRUE(f.root().string().starts_with(disk.place()));
        f.bare_remote("w", "r.git");
        f.git("", "clone -q r.git o");
        f.write("o/o.md", "from o\n");
        (void)f.commit("o", "o");
        f.git("o", "push -q origin main");
        const std::string lock = (f.root() / c.lock).string();
        {
            OtherApp killed(
                c.at, [] {}, [&] { return c.run(f); });
            ASSERT_TRUE(killed.there());
            killed.kill();
        }
        ASSERT_TRUE(f.step_left("w/.git"));
        struct stat st;
        ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
        const ino_t used = st.st_ino;
        ASSERT_EQ(::unlink(lock.c_str()), 0);
        for (int tries = 0;; ++tries) {
            const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            ASSERT_GE(fd, 0);
            (void)!::write(fd, "theirs", 6);
            ASSERT_EQ(::fstat(fd, &st), 0);
            ::close(fd);
            if (st.st_ino == used || tries == 64) break;
            ASSERT_EQ(::rename(lock.c_str(), (f.root() / ("w/.git/aside-" + std::to_string(tries))).c_str()),
                      0);
        }

        const Read read = state(f.path("w"));
        EXPECT_TRUE(fsys::exists(lock)) << "another program's lock was removed";
        ASSERT_TRUE(read.settled.has_value());
        EXPECT_EQ(read.settled->title, c.title);
        EXPECT_NE(read.settled->body.find(c.lock + 2), std::string::npos) << read.settled->body;
        std::ifstream in(lock, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                  "theirs");
        EXPECT_EQ(f.git("w", "log -1 --format=%s"), "b");
    }
}

// A commit killed while it held its branch's lock; since, the lock was removed and another program made its
// own in its place. The next start leaves that lock, and says so by its file beside what became of the
// commit.
TEST(OtherLocks, ALockMadeInPlaceOfACutOffStepsLockIsNamed) {
    const std::unique_ptr<Fixture> made = changed();
    const Fixture& f = *made;
    const std::string lock = (f.root() / "w/.git/refs/heads/main.lock").string();
    const pid_t app = ::fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        hooks::hook() = [](hooks::At at) {
            if (at == hooks::At::Publishing) ::_exit(0);
        };
        (void)commit(f.path("w"), "b changed", kTime);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(app, &status, 0), app);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the commit was not killed";
    ASSERT_TRUE(fsys::exists(lock));
    fsys::remove(lock);
    // Another program's lock, made later: a file of its own (its birth or change time tells it apart).
    struct timespec pause {
        0, 20'000'000
    };
    ::nanosleep(&pause, nullptr);
    f.write("w/.git/refs/heads/main.lock", "");

    const Read read = state(f.path("w"));
    ASSERT_TRUE(read.settled.has_value());
    EXPECT_EQ(read.settled->title, "A commit was cut off.");
    EXPECT_NE(read.settled->body.find("Nothing was committed"), std::string::npos) << read.settled->body;
    EXPECT_NE(read.settled->body.find(".git/refs/heads/main.lock"), std::string::npos) << read.settled->body;
    EXPECT_TRUE(fsys::exists(lock));
    EXPECT_FALSE(f.step_left("w/.git"));
}

// A commit killed while it held its branch's lock; since, its record was made a link (to the record, moved
// away). The next start does not settle a link: it leaves it and the lock, and names both, the lock as the
// step's own; so does the next commit's refusal. No text calls that lock another program's.
TEST(OtherLocks, ARecordMadeALinkIsLeftAndItsStepsLockNamedAsItsOwn) {
    const std::unique_ptr<Fixture> made = changed();
    const Fixture& f = *made;
    const std::string lock = (f.root() / "w/.git/refs/heads/main.lock").string();
    {
        OtherApp killed(
            hooks::At::Publishing, [] {},
            [&] { return commit(f.path("w"), "b changed", kTime).has_value(); });
        ASSERT_TRUE(killed.there());
        killed.kill();
    }
    ASSERT_TRUE(fsys::exists(lock));
    std::string record;
    for (const auto& e : fsys::directory_iterator(f.root() / "w/.git"))
        if (e.path().filename().string().starts_with("quondel-update-")) record = e.path().string();
    ASSERT_FALSE(record.empty());
    const std::string name = fsys::path(record).filename().string();
    fsys::rename(record, f.root() / "moved-record");
    fsys::create_symlink(f.root() / "moved-record", record);

    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE("reading " + std::to_string(reading + 1));
        const Read read = state(f.path("w"));
        ASSERT_TRUE(read.settled.has_value());
        EXPECT_EQ(read.settled->title, "The record of a step of the app is a link.");
        EXPECT_TRUE(read.settled->kept);
        EXPECT_EQ(
            read.settled->body,
            "The file “.git/" + name +
                "” stands where the app keeps the record of a step, but it is a link, which the app does "
                "not settle. It is left as it is. The file “.git/refs/heads/main.lock” is there: a step "
                "of the app made it as its own lock, and the record of that step is a link, which the app "
                "does not settle. Once no app runs, delete that file and the link “.git/" +
                name + "”.");
        EXPECT_TRUE(fsys::is_symlink(record));
        EXPECT_TRUE(fsys::exists(lock));
    }
    const auto refused = commit(f.path("w"), "b changed", kTime);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text().find("another program"), std::string::npos) << refused.error().text();
    EXPECT_NE(refused.error().text().find("a step of the app made it as its own lock"), std::string::npos)
        << refused.error().text();
    EXPECT_EQ(f.git("w", "log -1 --format=%s"), "b");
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
