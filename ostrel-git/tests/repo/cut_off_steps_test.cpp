// The app's own writes to a repository killed at each of their steps: a file marked resolved, a commit, a
// merge's conclusion, the abort of a merge on a branch or on a detached HEAD, and a change of the
// repository's settings (the name and e-mail address, the remote). Each point of the matrix is the writing
// of the step's record, its removal, git's write of the index, of the branch or of the settings (dying there
// leaves git's lock of that file behind, as a kill inside git's write does), the branch's move and each file
// put back. After each kill the next reading (the app's restart) leaves no lock of the app's, finds
// the step finished or taken back and says so once, and the operation can run again: nothing blocks, and a
// merge is never concluded twice. The matrix runs as the test's own user and as nobody (every third point).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "ostrel_core/git/state.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/commit.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/remote.hpp"
#include "ostrel_git/repo/settle.hpp"
#include "ostrel_git/repo/setup.hpp"
#include "ostrel_git/repo/update.hpp"
#include "support/die_at_change.hpp"
#include "support/git_fixture.hpp"
#include "support/users_matrix.hpp"

namespace cut_off_steps_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;
using Fixture = ostrel_git_test::GitFixture;

constexpr std::int64_t kTime = 1'700'000'000;

// The git folder of the repository the child works on, for the locks a kill inside git's write leaves.
std::string git_folder;

// Each change of the disk is a point to die at; dying inside git's write of the index, of the branch or of
// the settings leaves git's lock file, half written, as a kill there does.
void die_at_each_step() {
    hooks::hook() = [](hooks::At at) {
        using A = hooks::At;
        const bool writing = at == A::WritingIndex || at == A::Publishing || at == A::WritingSettings;
        if (writing && ostrel_test::DieAtChange::count + 1 == ostrel_test::DieAtChange::k) {
            const char* lock = at == A::WritingIndex ? "index.lock"
                               : at == A::Publishing ? "refs/heads/main.lock"
                                                     : "config.lock";
            std::ofstream(git_folder + "/" + lock, std::ios::binary)
                << (at == A::WritingSettings ? "[user]\n\tna" : "DIRC\0\0");
        }
        if (writing || at == A::WroteIndex || at == A::Published || at == A::WroteFile ||
            at == A::WroteSettings)
            ostrel_test::DieAtChange::step();
    };
}

// A process that holds the lock of the record at `path`, as a running writer does, until it is killed; its
// id once it holds it (-1: it could not).
pid_t hold_record(const fsys::path& path) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char held = 'n';
    (void)!::read(ready[0], &held, 1);
    ::close(ready[0]);
    if (held != 'y') {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

constexpr std::string_view kSettingsCut = "Changing the repository's settings was cut off.";

// What the repository's own settings hold for `keys` now: each key's values joined by ",", the keys' by
// " " ("-" for a key that is not set); "<failed>" when git cannot read the settings at all.
std::string settings_of(const Fixture& f, std::initializer_list<const char*> keys) {
    if (f.git("w", "config --local --list") == "<failed>") return "<failed>";
    std::string out;
    for (const char* key : keys) {
        std::string values = f.git("w", std::string("config --local --get-all ") + key);
        if (values == "<failed>") values = "-";
        std::replace(values.begin(), values.end(), '\n', ',');
        out += (out.empty() ? "" : " ") + values;
    }
    return out;
}

std::string slurp(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The vault's repository "w": main with a.md, and a branch "other" that changed a.md as main did too.
void two_branches(const Fixture& f) {
    f.repo("w");
    f.identity("w");
    f.write("w/b.md", "kept\n");
    f.commit("w", "b");
    f.git("w", "checkout -q -b other");
    f.write("w/a.md", "theirs\n");
    f.write("w/c.md", "added by theirs\n");
    f.commit("w", "theirs");
    f.git("w", "checkout -q main");
    f.write("w/a.md", "ours\n");
    f.commit("w", "ours");
}

// The set-up of `two_branches`, made once for the suite.
class CutOffSteps : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        base_ = std::make_unique<Fixture>();
        two_branches(*base_);
    }
    static void TearDownTestSuite() { base_.reset(); }
    static const Fixture& base() { return *base_; }

  private:
    static inline std::unique_ptr<Fixture> base_;
};

// The matrix is run by the test's own user and by nobody, who makes every file of it (the set-up too).
class CutOffEachStep : public testing::TestWithParam<ostrel_test::User> {};

// What a kill left is settled; checked by the case once the next reading ran.
struct After {
    const Fixture& f;
    const Read& read;
    std::string head_before;  // HEAD's commit before the operation
};

// A change of the settings killed anywhere leaves them as they were or as they were meant, whole; what the
// next reading says matches which, and the change can be made again.
void check_settings(const After& a, std::initializer_list<const char*> keys, const std::string& before,
                    const std::string& meant, std::string_view what, const std::function<bool()>& again,
                    const std::string& then) {
    const std::string now = settings_of(a.f, keys);
    EXPECT_TRUE(now == before || now == meant) << now;
    if (a.read.settled) {
        EXPECT_EQ(a.read.settled->title, kSettingsCut);
        EXPECT_EQ(a.read.settled->body,
                  now == meant ? "The app ended while it wrote " + std::string(what) +
                                     " into the repository's settings. That is done: git has it now."
                               : "The app ended while it wrote " + std::string(what) +
                                     " into the repository's settings, before git noted it down. Nothing was "
                                     "changed: do it again.");
    }
    EXPECT_TRUE(again()) << "the next change of the settings is refused";
    EXPECT_EQ(settings_of(a.f, keys), then);
}

TEST_P(CutOffEachStep, TheNextReadingFinishesOrTakesBackEachStepAndSaysSoOnce) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> make;
        std::function<bool(const Fixture&)> run;  // the operation; whether it succeeded
        std::function<void(const After&)> check;
    };
    const auto stopped = [](const Fixture& f) { f.git("w", "merge -q other"); };
    const auto resolved_by_hand = [=](const Fixture& f) {
        stopped(f);
        f.write("w/a.md", "settled\n");
        f.git("w", "add a.md");
    };
    const auto no_merge_left = [](const Fixture& f) {
        EXPECT_FALSE(fsys::exists(f.root() / "w/.git/MERGE_HEAD"));
        EXPECT_FALSE(fsys::exists(f.root() / "w/.git/MERGE_MSG")) << "a message for a merge that is over";
    };
    // What a push or a pull writes when the branch is new on the remote: the branch follows it from now on.
    const auto follow_on = [](const Fixture& f, const std::string& remote) {
        std::expected<Place, Problem> at = place(f.path("w"));
        return at && follow(at->repo.get(), "refs/heads/main", remote, "refs/heads/main").value_or(false);
    };
    const Case cases[] = {
        {"mark a file resolved",
         [=](const Fixture& f) {
             stopped(f);
             f.write("w/a.md", "settled\n");
         },
         [](const Fixture& f) {
             return resolve(f.path("w"), ostrel_core::paths::Path("a.md"), false).has_value();
         },
         [](const After& a) {
             const bool open = !a.f.git("w", "ls-files -u a.md").empty();
             if (a.read.settled) {
                 EXPECT_EQ(a.read.settled->title, "Marking a file resolved was cut off.");
                 EXPECT_EQ(a.read.settled->body,
                           open ? "The app ended while it marked “a.md” as resolved, before git noted it "
                                  "down. The file is still in conflict: mark it as resolved again."
                                : "The app ended while it marked “a.md” as resolved. That is done: the file "
                                  "is marked as resolved.");
             }
             // Nothing blocks the next try.
             EXPECT_TRUE(resolve(a.f.path("w"), ostrel_core::paths::Path("a.md"), true).has_value());
             EXPECT_EQ(a.f.git("w", "ls-files -u"), "");
         }},
        {"commit",
         [](const Fixture& f) {
             f.write("w/d.md", "new\n");
             f.write("w/b.md", "changed\n");
         },
         [](const Fixture& f) { return commit(f.path("w"), "more", kTime).has_value(); },
         [](const After& a) {
             const bool made = a.f.git("w", "rev-parse HEAD") != a.head_before;
             if (a.read.settled) {
                 EXPECT_EQ(a.read.settled->title, "A commit was cut off.");
                 if (!made) {
                     EXPECT_EQ(a.read.settled->body,
                               "The app ended while it made a commit, before the branch moved. Nothing was "
                               "committed: the changes are still there to commit.");
                 }
             }
             if (made) {
                 // git's list of staged files knows what was committed.
                 EXPECT_EQ(a.f.git("w", "status --porcelain"), "");
                 EXPECT_EQ(a.f.git("w", "rev-parse HEAD^"), a.head_before);
             } else {
                 EXPECT_TRUE(commit(a.f.path("w"), "more", kTime).has_value());
             }
             EXPECT_EQ(a.f.git("w", "show HEAD:d.md"), "new");
         }},
        {"conclude a merge", resolved_by_hand,
         [](const Fixture& f) { return commit(f.path("w"), "", kTime).has_value(); },
         [=](const After& a) {
             const bool made = a.f.git("w", "rev-parse HEAD") != a.head_before;
             if (made) {
                 no_merge_left(a.f);
                 EXPECT_EQ(a.f.git("w", "status --porcelain"), "");
                 if (a.read.settled) {
                     EXPECT_EQ(a.read.settled->title, "The conclusion of a merge was cut off.");
                 }
             } else {
                 // Still in progress, as before: concluded now, once.
                 EXPECT_TRUE(fsys::exists(a.f.root() / "w/.git/MERGE_HEAD"));
                 EXPECT_TRUE(commit(a.f.path("w"), "", kTime).has_value());
             }
             // No second, empty merge commit of a branch already merged.
             EXPECT_FALSE(commit(a.f.path("w"), "", kTime).has_value());
             EXPECT_EQ(a.f.git("w", "rev-list --merges main"), a.f.git("w", "rev-parse HEAD"));
             EXPECT_EQ(a.f.git("w", "show HEAD:a.md"), "settled");
         }},
        {"abort a merge on a branch", stopped,
         [](const Fixture& f) { return abort(f.path("w")).has_value(); },
         [=](const After& a) {
             if (fsys::exists(a.f.root() / "w/.git/MERGE_HEAD")) {
                 EXPECT_FALSE(a.read.settled.has_value());
                 EXPECT_TRUE(abort(a.f.path("w")).has_value());
             }
             no_merge_left(a.f);
             EXPECT_EQ(a.f.git("w", "status --porcelain"), "");
             EXPECT_EQ(slurp(a.f.root() / "w/a.md"), "ours\n");
             EXPECT_FALSE(fsys::exists(a.f.root() / "w/c.md"));
         }},
        {"abort a merge on a detached HEAD",
         [=](const Fixture& f) {
             f.git("w", "checkout -q --detach main");
             stopped(f);
         },
         [](const Fixture& f) { return abort(f.path("w")).has_value(); },
         [=](const After& a) {
             EXPECT_EQ(a.f.git("w", "symbolic-ref -q HEAD"), "<failed>") << "HEAD is detached still";
             EXPECT_EQ(a.f.git("w", "rev-parse HEAD"), a.head_before);
             if (fsys::exists(a.f.root() / "w/.git/MERGE_HEAD")) {
                 // Died before its first change: the merge stands at its conflicts, untouched.
                 EXPECT_FALSE(a.read.settled.has_value());
                 EXPECT_NE(a.f.git("w", "ls-files -u"), "");
                 EXPECT_TRUE(abort(a.f.path("w")).has_value());
             } else if (a.read.settled) {
                 EXPECT_EQ(a.read.settled->title, "The abort of a merge was cut off.");
             }
             no_merge_left(a.f);
             EXPECT_EQ(a.f.git("w", "status --porcelain"), "") << "a merge without the other side's changes";
             EXPECT_EQ(slurp(a.f.root() / "w/a.md"), "ours\n");
             EXPECT_FALSE(fsys::exists(a.f.root() / "w/c.md"));
         }},
        {"write the name and e-mail address", [](const Fixture&) {},
         [](const Fixture& f) { return !identify(f.path("w"), "Bo Brand", "bo@example.org"); },
         [](const After& a) {
             check_settings(
                 a, {"user.name", "user.email"}, "Ann ann@example.org", "Bo Brand bo@example.org",
                 "your name and e-mail address",
                 [&] { return !identify(a.f.path("w"), "Cy", "cy@example.org"); }, "Cy cy@example.org");
         }},
        {"set a new remote", [](const Fixture&) {},
         [](const Fixture& f) { return !set_remote(f.path("w"), "https://a.example/one.git"); },
         [](const After& a) {
             check_settings(
                 a, {"remote.origin.url", "remote.origin.fetch"}, "- -",
                 "https://a.example/one.git +refs/heads/*:refs/remotes/origin/*",
                 "the address of the remote “origin”",
                 [&] { return !set_remote(a.f.path("w"), "https://b.example/two.git"); },
                 "https://b.example/two.git +refs/heads/*:refs/remotes/origin/*");
         }},
        {"change the remote",
         [](const Fixture& f) { f.git("w", "remote add origin https://a.example/one.git"); },
         [](const Fixture& f) { return !set_remote(f.path("w"), "https://b.example/two.git"); },
         [](const After& a) {
             check_settings(
                 a, {"remote.origin.url", "remote.origin.fetch"},
                 "https://a.example/one.git +refs/heads/*:refs/remotes/origin/*",
                 "https://b.example/two.git +refs/heads/*:refs/remotes/origin/*",
                 "the address of the remote “origin”",
                 [&] { return !set_remote(a.f.path("w"), "https://a.example/one.git"); },
                 "https://a.example/one.git +refs/heads/*:refs/remotes/origin/*");
         }},
        {"set what a branch follows",
         [](const Fixture& f) {
             f.git("w", "remote add origin https://a.example/one.git");
             f.git("w", "remote add other https://b.example/two.git");
         },
         [=](const Fixture& f) { return follow_on(f, "origin"); },
         [=](const After& a) {
             // A branch that follows one already is left as it is: what the kill left is unset first.
             const auto again = [&] {
                 a.f.git("w", "config --unset branch.main.remote");
                 a.f.git("w", "config --unset branch.main.merge");
                 return follow_on(a.f, "other");
             };
             check_settings(a, {"branch.main.remote", "branch.main.merge"}, "- -", "origin refs/heads/main",
                            "which remote branch the branch follows", again, "other refs/heads/main");
         }},
    };
    // As nobody, the whole matrix runs in a child that makes its own set-up.
    const auto matrix = [&] {
        Fixture base;
        two_branches(base);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            {
                Fixture whole;
                whole.copy_of(base);
                c.make(whole);
                ASSERT_TRUE(c.run(whole)) << "the operation fails without a kill";
            }
            ostrel_test::KillRun ran;
            for (ostrel_test::KillWalk walk(ostrel_git_test::sample_for(GetParam())); !walk.done();
                 walk.next(ran)) {
                const std::uint64_t k = walk.k();
                ASSERT_LT(k, 100u) << "the operation never ends";
                SCOPED_TRACE("dies before step " + std::to_string(k));
                Fixture f;
                f.copy_of(base);
                c.make(f);
                const std::string head_before = f.git("w", "rev-parse HEAD");
                git_folder = (f.root() / "w/.git").string();
                const std::optional<ostrel_test::KillRun> ended =
                    ostrel_test::ran_to_end(k, ostrel_core::fs::real_calls(), [&] {
                        die_at_each_step();
                        (void)c.run(f);
                    });
                ASSERT_TRUE(ended.has_value()) << "the child did not exit";
                ran = *ended;
                const bool marked = f.step_left("w/.git");

                const Read read = state(f.path("w"));
                ASSERT_NE(std::get_if<ostrel_core::git::Repo>(&read.state.kind), nullptr);
                EXPECT_FALSE(fsys::exists(f.root() / "w/.git/index.lock")) << "the app's own lock is left";
                EXPECT_FALSE(fsys::exists(f.root() / "w/.git/refs/heads/main.lock"))
                    << "the app's own lock is left";
                EXPECT_FALSE(fsys::exists(f.root() / "w/.git/config.lock")) << "the app's own lock is left";
                EXPECT_FALSE(f.step_left("w/.git"));
                // Told exactly when a step was cut off, and finished or taken back then.
                EXPECT_EQ(read.settled.has_value(), marked);
                if (read.settled) {
                    EXPECT_FALSE(read.settled->kept) << read.settled->body;
                }
                // Told once: the next reading has nothing to settle.
                EXPECT_FALSE(state(f.path("w")).settled.has_value());
                c.check(After{f, read, head_before});
                EXPECT_EQ(f.git("w", "fsck --no-dangling"), "");
            }
        }
    };
    EXPECT_EQ(ostrel_git_test::failures_as(GetParam(), matrix), "");
}

INSTANTIATE_TEST_SUITE_P(Users, CutOffEachStep,
                         testing::Values(ostrel_test::User::own, ostrel_test::User::nobody),
                         ostrel_test::user_name);

// A lock that no step of the app explains is told as what it is: the file, left by another program that
// may still run or may have ended, and how to remove it; the next reading leaves it alone.
TEST_F(CutOffSteps, ALockNoStepExplainsIsNamedForWhatItIs) {
    Fixture f;
    f.copy_of(base());
    f.git("w", "merge -q other");
    f.write("w/a.md", "settled\n");
    f.write("w/.git/index.lock", "");
    const std::string told =
        "The file “.git/index.lock” is there: git's index is locked by another program, which may still be "
        "running or may have ended without removing it. Once no git program runs, delete that file.";
    EXPECT_FALSE(state(f.path("w")).settled.has_value());
    for (int time = 0; time < 2; ++time) {
        const auto marked = resolve(f.path("w"), ostrel_core::paths::Path("a.md"), false);
        ASSERT_FALSE(marked.has_value());
        EXPECT_EQ(marked.error().text(), told);
        const auto aborted = abort(f.path("w"));
        ASSERT_FALSE(aborted.has_value());
        EXPECT_EQ(aborted.error().text(), told);
        EXPECT_TRUE(fsys::exists(f.root() / "w/.git/index.lock"));
    }
    fsys::remove(f.root() / "w/.git/index.lock");
    EXPECT_TRUE(resolve(f.path("w"), ostrel_core::paths::Path("a.md"), false).has_value());
}

// A lock of the settings that no step of the app explains is named for what it is by every change of the
// settings, and the next reading leaves it alone; so is one of a step whose writer still runs. Once its
// writer is gone, the step's own lock is removed, and the step is settled and told.
TEST_F(CutOffSteps, ASettingsLockNoStepExplainsIsNamedAndLeft) {
    const std::string told =
        "The file “.git/config.lock” is there: git's settings are locked by another program, which may "
        "still be running or may have ended without removing it. Once no git program runs, delete that "
        "file.";
    for (const bool stepping : {false, true}) {
        SCOPED_TRACE(stepping ? "a step of a writer that still runs" : "no step");
        Fixture f;
        f.copy_of(base());
        f.write("w/.git/config.lock", "[user]\n\tname = Zed\n");
        pid_t writer = -1;
        if (stepping) {
            // The step's record, and its writer: a process that holds the record's lock as long as it runs.
            WorkUpdate step{"", std::nullopt, "", WorkUpdate::Kind::Settings, "identify"};
            step.settings = {{"user.name", "Zed"}, {"user.email", "zed@example.org"}};
            // The step took git's lock of the settings: the lock is that very file.
            step.locks = {file_identity((f.root() / "w/.git/config.lock").string()).value()};
            f.write("w/.git/quondel-update-1-00000000000000aa", record_of(step));
            writer = hold_record(f.root() / "w/.git/quondel-update-1-00000000000000aa");
            ASSERT_GT(writer, 0);
        }
        for (int time = 0; time < 2; ++time) {
            EXPECT_FALSE(state(f.path("w")).settled.has_value());
            const std::optional<Problem> named = identify(f.path("w"), "Bo", "bo@example.org");
            ASSERT_TRUE(named.has_value());
            EXPECT_EQ(named->text(), told);
            const std::optional<Problem> remote = set_remote(f.path("w"), "https://a.example/one.git");
            ASSERT_TRUE(remote.has_value());
            EXPECT_EQ(remote->text(), told);
            EXPECT_TRUE(fsys::exists(f.root() / "w/.git/config.lock"));
            EXPECT_EQ(f.step_left("w/.git"), stepping);
            EXPECT_EQ(settings_of(f, {"user.name", "remote.origin.url"}), "Ann -");
        }
        if (stepping) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
            // Its writer gone, the lock is the step's own: removed, and the step told once.
            const Read read = state(f.path("w"));
            ASSERT_TRUE(read.settled.has_value());
            EXPECT_EQ(read.settled->title, kSettingsCut);
            EXPECT_FALSE(fsys::exists(f.root() / "w/.git/config.lock"));
            EXPECT_FALSE(state(f.path("w")).settled.has_value());
        } else {
            fsys::remove(f.root() / "w/.git/config.lock");
        }
        EXPECT_FALSE(identify(f.path("w"), "Bo", "bo@example.org").has_value());
        EXPECT_EQ(settings_of(f, {"user.name", "user.email"}), "Bo bo@example.org");
    }
}

// A record names any path a repository may hold (blanks, line ends, bytes that are no UTF-8) and reads
// back as written; one cut short, or with a line it does not know, names nothing.
TEST(StepRecords, AnyPathReadsBackAsWritten) {
    const std::string id(40, 'a');
    const std::string other(40, 'b');
    WorkUpdate resolving{"HEAD", id, {}, WorkUpdate::Kind::Resolve, {}};
    resolving.pid = 42;
    resolving.start = 7;
    resolving.path = std::string("notes/a b\nc\xff.md");
    resolving.name = "a b\nc\xef\xbf\xbd.md";
    WorkUpdate concluding{"refs/heads/main", std::nullopt, other, WorkUpdate::Kind::Conclude, {}};
    concluding.changes = {{"x y\n.md", IndexEntry{id, 0100644}, std::nullopt},
                          {"gone.md", std::nullopt, IndexEntry{other, 0100755}}};
    WorkUpdate setting{"", std::nullopt, "", WorkUpdate::Kind::Settings, "identify"};
    setting.settings = {{"user.name", "A b\nc\xff"}, {"user.email", ""}};
    for (const WorkUpdate& u : {resolving, concluding, setting}) {
        const std::string record = record_of(u);
        EXPECT_EQ(update_in(record), u) << record;
        EXPECT_EQ(update_in(record.substr(0, record.size() - 1)), std::nullopt);
        EXPECT_EQ(update_in(record + "what 1\n"), std::nullopt);
    }
}

}  // namespace cut_off_steps_test
