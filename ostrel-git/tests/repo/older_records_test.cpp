// Steps of another version of the app: a record of the one name all apps shared, whose writer (an app of an
// older version) may still run, here or in another PID namespace, is left to it and named; a record this
// version cannot read is left to the version that wrote it; a record that cannot be settled is dropped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/settle.hpp"
#include "ostrel_git/repo/update.hpp"
#include "support/git_fixture.hpp"
#include "support/upstream_pushed.hpp"

namespace older_records_test {

using namespace ostrel_git::repo;
using Fixture = ostrel_git_test::GitFixture;
using CutOffUpdate = ostrel_git_test::CutOffUpdate;

// Whether this process runs in the system's first PID namespace, where every process is seen.
bool in_first_pid_namespace() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/ns/pid", ec).string() == "pid:[4026531836]";
}

// A child that only waits (to be killed): a process the test makes stand for a record's writer.
pid_t waiting_child() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    return child;
}

// A record of the one name all apps shared, whose writer (an app of an older version, which holds no lock
// of the record) still runs, is left to it and named; once that process is gone, the step is settled. A whole
// record this version cannot read is left to the version that wrote it, and named.
TEST_F(CutOffUpdate, ARecordOfAnotherVersionIsLeftToIt) {
    Fixture f;
    f.copy_of(base());
    const std::string head = f.git("w", "rev-parse main");
    const std::string theirs = f.git("w", "rev-parse origin/main");
    const std::string files = f.files("w");
    const pid_t older = waiting_child();
    ASSERT_GT(older, 0);
    WorkUpdate step{
        "refs/heads/main", head, theirs, WorkUpdate::Kind::Forward, "merge origin/main: Fast-forward", older};
    step.start = started_at(older);
    ASSERT_NE(step.start, 0u);
    f.write("w/.git/quondel-update", record_of(step));
    const std::optional<Settled> running = state(f.path("w")).settled;
    EXPECT_TRUE(running.has_value()) << "the running step was not named";
    if (running) {
        EXPECT_EQ(running->title, "A step of an older version of the app is under way.");
        EXPECT_TRUE(running->kept);
    }
    EXPECT_TRUE(f.step_left("w/.git"));
    EXPECT_EQ(f.files("w"), files);
    ::kill(older, SIGKILL);
    ::waitpid(older, nullptr, 0);
    const std::optional<Settled> settled = state(f.path("w")).settled;
    ASSERT_TRUE(settled.has_value());
    if (in_first_pid_namespace()) {
        EXPECT_EQ(settled->title, "A pull or merge was cut off.");
        EXPECT_FALSE(f.step_left("w/.git"));
    } else {
        // Where not every process is seen, a writer no longer seen may still run elsewhere.
        EXPECT_EQ(settled->title, "A step of an older version of the app is under way.");
        EXPECT_TRUE(f.step_left("w/.git"));
        std::filesystem::remove(f.root() / "w/.git/quondel-update");
    }

    const std::string unknown = "w/.git/quondel-update-7-00ff";
    f.write(unknown, "quondel update 9\nkind rebase\n");
    for (int reading = 0; reading < 2; ++reading) {
        const std::optional<Settled> named = state(f.path("w")).settled;
        ASSERT_TRUE(named.has_value());
        EXPECT_EQ(named->title, "A step of another version of the app was found.");
        EXPECT_NE(
            named->body.find("“.git/quondel-update-7-00ff” notes a step of a version of the app that this "
                             "one cannot read"),
            std::string::npos)
            << named->body;
        EXPECT_TRUE(named->kept);
        EXPECT_TRUE(std::filesystem::exists(f.root() / unknown));
    }
}

// A child that waits to be killed: ended whatever the checks find, so that none outlives the test.
struct Paused {
    explicit Paused(pid_t child) : pid(child) {}
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;
    ~Paused() { end(); }
    void end() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    pid_t pid;
};

// A record of the one name all apps shared in its first form, which notes its writer by the process id alone
// (no start): while a process of that id runs that started before the record was written, it may be the
// older app making the step, and the step is left to it and named, the files and the branch as they are. A
// process of that id that started after the record was last written cannot have written it, and neither can
// a process that has ended: the step was cut off, and is settled.
TEST_F(CutOffUpdate, ARecordOfTheFirstFormWhoseWriterRunsIsLeftToIt) {
    struct Case {
        const char* name;
        bool backdated;  // the record was last written an hour before the process of its id started
        bool ended;      // that process has ended
        const char* title;
    };
    constexpr const char* kUnderWay = "A step of an older version of the app is under way.";
    constexpr const char* kCut = "A pull or merge was cut off.";
    for (const Case c : {Case{"its writer runs", false, false, kUnderWay},
                         Case{"the process of its id started after it was written", true, false, kCut},
                         Case{"its writer has ended", false, true, kCut}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.copy_of(base());
        const std::string head = f.git("w", "rev-parse main");
        const std::string theirs = f.git("w", "rev-parse origin/main");
        const std::string files = f.files("w");
        const pid_t older = waiting_child();
        ASSERT_GT(older, 0);
        Paused child{older};
        const WorkUpdate step{"refs/heads/main",
                              head,
                              theirs,
                              WorkUpdate::Kind::Forward,
                              "merge origin/main: Fast-forward",
                              older};
        const std::string record = record_of(step);
        ASSERT_EQ(record.find("\nstart "), std::string::npos) << "not the first form";
        f.write("w/.git/quondel-update", record);
        if (c.backdated) {
            const timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (f.root() / "w/.git/quondel-update").c_str(), an_hour_ago, 0), 0);
        }
        if (c.ended) child.end();
        const bool under_way = std::string_view(c.title) == kUnderWay;
        for (int reading = 0; reading < (under_way ? 2 : 1); ++reading) {
            const std::optional<Settled> told = state(f.path("w")).settled;
            ASSERT_TRUE(told.has_value()) << "nothing was said of the step";
            EXPECT_EQ(told->title, c.title) << told->body;
            if (!under_way) continue;
            EXPECT_NE(told->body.find("The file “.git/quondel-update” notes a step that an app of an older "
                                      "version is making now."),
                      std::string::npos)
                << told->body;
            EXPECT_TRUE(told->kept);
            EXPECT_FALSE(told->files);
        }
        if (under_way) {
            EXPECT_TRUE(f.step_left("w/.git"));
            EXPECT_EQ(f.files("w"), files) << "the files were written under the running step";
            EXPECT_EQ(f.git("w", "rev-parse main"), head);
        } else {
            EXPECT_FALSE(f.step_left("w/.git"));
            EXPECT_EQ(f.git("w", "rev-parse main"), theirs);
        }
    }
}

// Runs `work` in a child as the first process (pid 1) of a new PID namespace with its own /proc, as
// `unshare -p -f --mount-proc` does, or (`apart` false) in a plain child. `work` is given a pipe end to say
// it is ready on (one byte), and one to wait on until it is let go. Returns the outer child's id and the
// pipe ends the test says "go" on and hears "ready" from; none when no such namespace can be made here.
struct Apart {
    pid_t child = -1;
    int go = -1;
};
std::optional<Apart> run_apart(bool apart, const std::function<int(int ready, int go)>& work) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return std::nullopt;
    const pid_t outer = ::fork();
    if (outer < 0) return std::nullopt;
    if (outer == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        if (!apart) ::_exit(work(ready[1], go[0]));
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(100);
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::getpid() != 1 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(100);
            ::_exit(work(ready[1], go[0]));
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 101);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    const bool ran = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (!ran) {
        ::close(go[1]);
        ::waitpid(outer, nullptr, 0);
        return std::nullopt;
    }
    return Apart{outer, go[1]};
}

// The child let go; its exit code.
int let_go(const Apart& a) {
    (void)!::write(a.go, "g", 1);
    ::close(a.go);
    int status = 0;
    ::waitpid(a.child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A step of the one record all apps shared, whose writer (an app of an older version, which holds no lock of
// the record and knows itself by its own namespace's process id) still runs in another PID namespace, is left
// to it and named: whether the writer runs in a namespace the reading sees into (it is pid 1 there), or the
// reading runs in one of its own and cannot see the writer. Once the writer is gone, a reading that sees
// every process settles the step.
TEST_F(CutOffUpdate, AStepOfAnOlderVersionInAnotherPidNamespaceIsLeftToIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "a new PID namespace with its own /proc needs root";
    for (const bool writer_apart : {true, false}) {
        SCOPED_TRACE(writer_apart ? "the older app in a namespace of its own"
                                  : "the reading in one of its own");
        Fixture f;
        f.copy_of(base());
        const std::string head = f.git("w", "rev-parse main");
        const std::string theirs = f.git("w", "rev-parse origin/main");
        const std::string files = f.files("w");
        const std::optional<Apart> older = run_apart(writer_apart, [&](int ready, int go) {
            WorkUpdate step{
                "refs/heads/main", head, theirs, WorkUpdate::Kind::Forward, "merge origin/main: Fast-forward",
                ::getpid()};
            step.start = started_at(step.pid);
            f.write("w/.git/quondel-update", record_of(step));
            (void)!::write(ready, "r", 1);
            char c = 0;
            (void)!::read(go, &c, 1);
            return 0;
        });
        if (!older) GTEST_SKIP() << "a new PID namespace with its own /proc cannot be made here";
        const auto told = [&](const std::optional<Settled>& s) {
            ASSERT_TRUE(s.has_value()) << "the older app's step was not named";
            EXPECT_EQ(s->title, "A step of an older version of the app is under way.");
            EXPECT_NE(s->body.find("The file “.git/quondel-update” notes a step"), std::string::npos)
                << s->body;
            EXPECT_TRUE(s->kept);
            EXPECT_FALSE(s->files);
        };
        if (writer_apart) {
            for (int reading = 0; reading < 2; ++reading) told(state(f.path("w")).settled);
        } else {
            std::optional<Settled> inside;
            const std::optional<Apart> reading = run_apart(true, [&](int ready, int) {
                const std::optional<Settled> s = state(f.path("w")).settled;
                const bool named =
                    s && s->kept && s->title == "A step of an older version of the app is under way.";
                if (!named && s) std::fprintf(stderr, "told: %s %s\n", s->title.c_str(), s->body.c_str());
                (void)!::write(ready, named ? "n" : "x", 1);
                return named ? 0 : 1;
            });
            ASSERT_TRUE(reading.has_value());
            EXPECT_EQ(let_go(*reading), 0) << "the step was settled while its writer ran unseen";
        }
        EXPECT_TRUE(f.step_left("w/.git"));
        EXPECT_EQ(f.files("w"), files);
        EXPECT_EQ(f.git("w", "rev-parse main"), head);
        EXPECT_EQ(let_go(*older), 0);
        const std::optional<Settled> after = state(f.path("w")).settled;
        if (!in_first_pid_namespace()) continue;  // no reading here sees every process
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->title, "A pull or merge was cut off.");
        EXPECT_FALSE(f.step_left("w/.git"));
    }
}

// A record whose branch another program moved meanwhile is dropped and the files are left alone; a record
// cut short is dropped without a word.
TEST_F(CutOffUpdate, RecordsThatCannotBeSettled) {
    Fixture f;
    f.copy_of(base());
    const std::string head = f.git("w", "rev-parse main");
    const std::string theirs = f.git("w", "rev-parse origin/main");
    // Its writer has ended.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const WorkUpdate moved{"refs/heads/main",
                           theirs,
                           theirs,
                           WorkUpdate::Kind::Forward,
                           "merge origin/main: Fast-forward",
                           gone};
    EXPECT_EQ(update_in(record_of(moved)), moved);
    const WorkUpdate aborting{"refs/heads/main", head, theirs, WorkUpdate::Kind::Abort, {}, 7};
    EXPECT_EQ(update_in(record_of(aborting)), aborting);
    const std::string files = f.files("w");

    f.write("w/.git/quondel-update", record_of(moved));
    const std::optional<Settled> left = state(f.path("w")).settled;
    ASSERT_TRUE(left.has_value());
    EXPECT_FALSE(left->files);
    EXPECT_EQ(f.files("w"), files);
    EXPECT_EQ(f.git("w", "rev-parse main"), head);

    const std::string record = record_of(moved);
    f.write("w/.git/quondel-update", record.substr(0, record.size() - 3));
    EXPECT_FALSE(state(f.path("w")).settled.has_value());
    EXPECT_FALSE(f.step_left("w/.git"));
}

}  // namespace older_records_test
