// Script runs against real processes: the fake runner (and, for bytes it cannot send, a shell script)
// over real pipes.
#include "ostrel_script/run/run.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "ostrel_core/i18n/tr.hpp"
#include "run/run_checks.hpp"

namespace {

namespace run = ostrel_script::run;
using ostrel_core::paths::Path;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ostrel_script::testing::failed_why;
using ostrel_script::testing::PeakMemory;
using ostrel_script::testing::process_gone;

const Path fake_runner{QUONDEL_FAKE_RUNNER};

run::Run start_fake(const std::string& steps, const Path& runner = fake_runner) {
    return run::Run::start(runner, Path("scripts/s.py"), steps, Path("/tmp"), {1 << 20, 5}, nullptr);
}

// Takes up the run's events until it ends (or `limit` passes), answering each call with its name.
void drive(run::Run& r, std::chrono::milliseconds limit = 10s) {
    const auto until = Clock::now() + limit;
    while (r.state().live() && Clock::now() < until) {
        if (auto e = r.receive_for(20ms)) {
            if (auto call = r.handle(std::move(*e))) {
                ASSERT_TRUE(r.tell({ostrel_script::proto::ToWorker::Return{call->name}}));
            }
        }
        r.commit(Clock::now());
    }
}

std::string lines_from(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += " line " + std::to_string(i);
    return s;
}

TEST(ScriptRun, EndsAsTheRunnerTells) {
    std::string steps25;
    for (int i = 1; i <= 25; ++i) steps25 += "stderr line " + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string steps;
        std::string why;  // "finished" for a run that finished
        std::string output;
    };
    const Case cases[] = {
        {"printed and done", "out hello\ncall exists [\"a.md\"]\ndone\n", "finished",
         "hello\nanswer: {\"return\":\"exists\"}\n"},
        {"first 20 error lines, exit 3", steps25 + "exit 3\n",
         "The script runner ended unexpectedly (exit code 3)." + lines_from(1, 20), ""},
        {"memory stop hides the lines", "stderr MemoryError\nexit 65\n",
         "Stopped: the script used more memory than a run may.", ""},
        {"killed by a signal", "stderr dying\nkill-self\n", "The script runner ended unexpectedly. dying",
         ""},
        {"a memory fault", "stderr dying\ncrash\n",
         "The script runner crashed (memory fault, signal 11). dying", ""},
        {"plain stdout is a held line", "raw hello there\nexit 2\n",
         "The script runner ended unexpectedly (exit code 2). hello there", ""},
        {"exit 0 without done", "out x\n", "The script runner ended unexpectedly (exit code 0).", "x\n"},
        {"script error", "out partial\ndone \"Traceback\\nValueError: no  \\n\"\n", "",
         "partial\n\n```\nTraceback\nValueError: no\n```\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = start_fake(c.steps);
        drive(r);
        const pid_t pid = r.pid();
        EXPECT_EQ(r.state().is<run::State::Finished>() ? "finished" : failed_why(r), c.why);
        EXPECT_EQ(r.text(), c.output);
        EXPECT_EQ(pid, -1);  // the run let go of its runner
    }
}

// The process's peak resident memory in KiB.
long peak_resident_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ScriptRun, ErrorOutputWithoutLineEndsHoldsFewBytes) {
    // A GiB of error output in one line: its first bytes are kept, the rest read and dropped, so the app's
    // memory does not grow with what the runner writes.
    const long before = peak_resident_kib();
    auto r = start_fake("flood 1073741824\nstderr \"\\nsecond\\n\"\nexit 3\n");
    drive(r, 120s);
    const std::string why = failed_why(r);
    const std::string head = "The script runner ended unexpectedly (exit code 3). ";
    EXPECT_TRUE(why == head + std::string(run::Run::longest_line, 'E') + " second")
        << why.size() << " bytes, ending " << why.substr(why.size() - std::min<std::size_t>(why.size(), 20));
    EXPECT_LT(peak_resident_kib() - before, 64 * 1024);
}

// What a runner writes to its output, however much and however its lines end, takes the app no more than
// what the output tab and one message of a runner within its limits need: 256 MiB that is no message and has
// no line end, a message whose line never ends past what its limits allow, a print of 60 MB in one line.
TEST(ScriptRun, OutputHoldsLittleOfWhatTheRunnerWrites) {
    struct Case {
        const char* name;
        std::string steps;
        std::uint64_t memory;
        std::string why;
    };
    const std::string flood = "268435456";  // 256 MiB
    const Case cases[] = {
        {"256 MiB that is no message", "flood-out " + flood + "\nexit 3\n", 512u << 20,
         "The script runner ended unexpectedly (exit code 3). " + std::string(run::Run::longest_line, 'x')},
        {"a call whose line never ends",
         "raw \"{\\\"call\\\":{\\\"name\\\":\\\"write\\\",\\\"args\\\":[\\\"\"\nflood-out " + flood +
             "\nexit 3\n",
         1u << 20, "The script runner ended unexpectedly."},
        {"60 MB printed in one line",
         "raw \"{\\\"out\\\":\\\"\"\nflood-out 62914560\nraw \"\\\"}\\n\"\ndone\n", 512u << 20,
         "Stopped: the script printed more than the output tab shows."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long before = peak_resident_kib();
        auto r =
            run::Run::start(fake_runner, Path("scripts/s.py"), c.steps, Path("/tmp"), {c.memory, 5}, nullptr);
        drive(r, 120s);
        EXPECT_EQ(failed_why(r), c.why);
        EXPECT_LT(peak_resident_kib() - before, 64 * 1024);
        EXPECT_LT(r.output().size(), run::Run::output_cap + 128 * 1024);
    }
}

// A runner that no longer keeps the protocol writes a GiB-long `call` line that never ends: the app holds
// no more of it than the longest line a runner within its memory limit can write (the limit and the
// runner's 4 MiB of headroom), and never two copies of it while it grows.
TEST(ScriptRun, AnUnendedCallHoldsNoMoreThanTheRunnersLimit) {
    constexpr std::uint64_t limit = 64u << 20;
    const std::string steps =
        "raw \"{\\\"call\\\":{\\\"name\\\":\\\"write\\\",\\\"args\\\":[\\\"\"\nflood-out 1073741824\nexit "
        "3\n";
    const PeakMemory peak;
    auto r = run::Run::start(fake_runner, Path("scripts/s.py"), steps, Path("/tmp"), {limit, 5}, nullptr);
    drive(r, 120s);
    const long grown = peak.above_start_kib();
    EXPECT_EQ(failed_why(r), "The script runner ended unexpectedly.");
    EXPECT_LT(grown, PeakMemory::share(static_cast<long>((limit + (4u << 20)) / 1024) + 1024));
}

// Output that comes while the run waits for the user (its events left untaken): the runner is made to wait
// in its writes once a few MB wait, and the run goes on with every line once the events are taken up.
TEST(ScriptRun, OutputWaitsInTheRunnerWhileTheRunWaits) {
    const long before = peak_resident_kib();
    // 120 MB of lines that are no message, each a few KB.
    auto r = start_fake("repeat 30000 \"" + std::string(4000, 'x') + "\\n\"\nout last\ndone\n");
    // The runner started (and given its start), then no event taken up, as while a question waits.
    const auto spawned = Clock::now() + 10s;
    while (r.pid() <= 0 && r.state().live() && Clock::now() < spawned) {
        if (auto e = r.receive_for(20ms)) r.handle(std::move(*e));
    }
    std::this_thread::sleep_for(2s);
    EXPECT_LT(peak_resident_kib() - before, 64 * 1024);
    const auto until = Clock::now() + 60s;
    while (r.state().live() && Clock::now() < until) {
        auto e = r.receive();
        if (!e) e = r.receive_for(20ms);
        if (e) r.handle(std::move(*e));
    }
    r.commit(Clock::now());
    EXPECT_TRUE(r.state().is<run::State::Finished>()) << r.status();
    EXPECT_EQ(r.text(), "last\n");
}

// Answers the runner never reads, to calls it makes on regardless: no more than a few MB are kept for it,
// and the run is lost as when the runner stalls, without waiting for the stall.
TEST(ScriptRun, AnswersTheRunnerDoesNotReadAreNotKeptOn) {
    std::string steps = "stop-reading\n";
    for (int i = 0; i < 40; ++i) steps += "call read [\"big.md\"]\n";
    steps += "sleep 20000\n";
    const std::string answer(4u << 20, 'x');
    const long before = peak_resident_kib();
    const auto began = Clock::now();
    auto r = start_fake(steps);
    while (r.state().live() && Clock::now() - began < 20s) {
        if (auto e = r.receive_for(20ms)) {
            if (r.handle(std::move(*e)) && !r.tell({ostrel_script::proto::ToWorker::Return{answer}}))
                r.lost();
        }
        r.commit(Clock::now());
    }
    EXPECT_EQ(failed_why(r), "The script runner ended unexpectedly.");
    EXPECT_LT(Clock::now() - began, 4s);
    EXPECT_LT(peak_resident_kib() - before, 64 * 1024);
}

TEST(ScriptRun, RunnerStartsCleanAndKillsNoOneElse) {
    // The runner sees only its three pipes, no blocked signal and SIGPIPE at its default, though the app
    // ignores SIGPIPE.
    auto was = ::signal(SIGPIPE, SIG_IGN);
    auto r = start_fake("report\ndone\n");
    drive(r);
    ::signal(SIGPIPE, was);
    EXPECT_TRUE(r.state().is<run::State::Finished>()) << r.status();
    EXPECT_EQ(r.text(), "fds 0 1 2; blocked none; sigpipe default\n");
}

TEST(ScriptRun, StdoutClosedWhileAliveFailsAndLeavesNoZombie) {
    auto t0 = Clock::now();
    auto r = start_fake("close-stdout\nsleep 20000\n");
    pid_t pid = -1;
    while (r.state().live() && Clock::now() - t0 < 5s) {
        if (auto e = r.receive_for(20ms)) {
            if (auto* s = std::get_if<run::Event::Spawned>(&e->v)) {
                pid = s->child.pid();
                t0 = Clock::now();
            }
            r.handle(std::move(*e));
        }
    }
    const auto took = Clock::now() - t0;
    EXPECT_EQ(failed_why(r), "The script runner ended unexpectedly.");
    // 500 ms for the error reader, 1 s for the exit, then killed; the rest is the runner's own start.
    EXPECT_LT(took, 2000ms);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(process_gone(pid));
}

TEST(ScriptRun, RunnerThatStopsReadingIsLostWithoutHoldingTheCaller) {
    auto r = start_fake("stop-reading\ncall read [\"a.md\"]\nsleep 20000\n");
    std::optional<run::Call> call;
    const auto until = Clock::now() + 5s;
    while (!call && Clock::now() < until) {
        if (auto e = r.receive_for(20ms)) call = r.handle(std::move(*e));
    }
    ASSERT_TRUE(call);
    const pid_t pid = r.pid();
    const std::string mib(1 << 20, 'x');
    auto t = Clock::now();
    EXPECT_TRUE(r.tell({ostrel_script::proto::ToWorker::Return{mib}}));
    auto longest = Clock::now() - t;
    const auto t0 = Clock::now();
    while (r.state().live() && Clock::now() - t0 < 10s) {
        t = Clock::now();
        r.commit(t);
        longest = std::max(longest, Clock::now() - t);
        std::this_thread::sleep_for(20ms);
    }
    const auto took = Clock::now() - t0;
    EXPECT_EQ(failed_why(r), "The script runner ended unexpectedly.");
    EXPECT_GE(took, 4900ms);
    EXPECT_LT(took, 7500ms);
    EXPECT_LT(longest, 1200ms);  // only the final wait for the exit holds the caller, at most 1 s
    EXPECT_TRUE(process_gone(pid));
}

TEST(ScriptRun, StoppedBeforeTheSpawnKillsTheRunner) {
    auto r = start_fake("sleep 20000\n");
    r.end({run::State::Stopped{}});
    EXPECT_TRUE(r.state().is<run::State::Stopped>());
    const auto rev = r.rev();
    r.end({run::State::Failed{"later"}});  // a second end changes nothing
    EXPECT_TRUE(r.state().is<run::State::Stopped>());
    EXPECT_EQ(r.rev(), rev);
    // No fake runner is left behind: none of its processes is a child of ours for long.
    std::this_thread::sleep_for(300ms);
    int status = 0;
    const auto until = Clock::now() + 3s;
    pid_t got = 0;
    while (Clock::now() < until && (got = ::waitpid(-1, &status, WNOHANG)) == 0)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(errno, ECHILD);
}

struct ShellRunner : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("quondel-run-" + std::to_string(::getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    Path runner(const std::string& body) {
        const auto p = dir / "runner.sh";
        std::ofstream(p) << "#!/bin/sh\n" << body;
        ::chmod(p.c_str(), 0755);
        return Path::from_fs(p);
    }
};

TEST_F(ShellRunner, ErrorOutputIsDecodedLossilyAndDrained) {
    // A bad byte, then 100 KiB of error output that the reader must drain so the runner can exit.
    auto r =
        start_fake("", runner("printf 'bad \\377 byte\\n' >&2\n"
                              "head -c 102400 /dev/zero | tr '\\0' 'x' >&2\nprintf '\\n' >&2\nexit 4\n"));
    drive(r);
    const std::string w = failed_why(r);
    EXPECT_TRUE(
        w.starts_with("The script runner ended unexpectedly (exit code 4). bad \xEF\xBF\xBD byte xxx"))
        << w.substr(0, 80);
}

TEST_F(ShellRunner, RunnerThatRefusesItsInputEitherWay) {
    // A runner that takes the first line as no start message: the message it writes, or nothing at all.
    struct Case {
        std::string body, why;
    };
    const Case cases[] = {
        {"read x\necho 'quondel-script runs a script for Quondel, which starts it; it is not run by hand.' "
         ">&2\n"
         "exit 1\n",
         "The script runner ended unexpectedly (exit code 1). quondel-script runs a script for Quondel, "
         "which "
         "starts it; it is not run by hand."},
        {"read x\nexit 1\n", "The script runner ended unexpectedly (exit code 1)."},
    };
    for (const auto& c : cases) {
        auto r = start_fake("", runner(c.body));
        drive(r);
        EXPECT_EQ(failed_why(r), c.why);
    }
}

// Read as the host does in a burst: on the caller's thread while it waits, handed back to the run's thread
// now and then (at the end of each pump), with calls answered at once.
TEST_F(ShellRunner, OutputReadOnTheCallersThreadKeepsEveryEvent) {
    const std::string call = R"({"call":{"name":"exists","args":["a"],"kwargs":{}}})";
    const std::string calls = "for i in $(seq 300); do echo '" + call + "'; read answer; done\n";
    struct Case {
        const char* name;
        std::string body;
        std::string why;  // "finished" for a run that finished
        std::string output;
    };
    const Case cases[] = {
        {"calls, then printed text and done",
         "read start\n" + calls +
             R"(printf '%s\n' '{"out":"tail\n"}')"
             "\n"
             R"(echo '{"done":{"error":null}}')"
             "\n",
         "finished", "tail\n"},
        {"done as a last line without its end",
         "read start\n" + calls +
             R"(printf '{"done":{"error":null}}')"
             "\n",
         "finished", ""},
        {"a line that is not UTF-8 stops the reading",
         "read start\n" + calls + "printf 'bad \\377\\n'\n" +
             R"(printf '%s\n' '{"out":"never\n"}')"
             "\nsleep 20\n",
         "The script runner ended unexpectedly.", ""},
        {"output ends while calls are read", "read start\n" + calls + "exit 3\n",
         "The script runner ended unexpectedly (exit code 3).", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The run's thread may still wake after the run is gone.
        const auto wakes = std::make_shared<std::atomic<int>>(0);
        auto r = run::Run::start(runner(c.body), Path("scripts/s.py"), "", Path("/tmp"), {1 << 20, 5},
                                 [wakes] { ++*wakes; });
        int answered = 0;
        const auto until = Clock::now() + 10s;
        while (r.state().live() && Clock::now() < until) {
            for (int i = 0; i < 50 && r.state().live(); ++i) {
                auto e = r.receive_reading(20ms);
                if (!e) break;
                if (r.handle(std::move(*e))) {
                    ++answered;
                    ASSERT_TRUE(r.tell({ostrel_script::proto::ToWorker::Return{true}}));
                }
            }
            r.hand_back();
            r.commit(Clock::now());
        }
        EXPECT_EQ(r.state().is<run::State::Finished>() ? "finished" : failed_why(r), c.why);
        EXPECT_EQ(answered, 300);
        EXPECT_EQ(r.text(), c.output);
        EXPECT_GT(wakes->load(), 0);
    }
}

// Output that comes after the caller handed the reading back reaches it through the run's thread, which
// wakes it.
TEST_F(ShellRunner, OutputAfterTheHandBackWakesTheCaller) {
    const std::string body =
        "read start\n"
        R"(echo '{"call":{"name":"exists","args":["a"],"kwargs":{}}}')"
        "\nread answer\nsleep 1\n"
        R"(echo '{"done":{"error":null}}')"
        "\n";
    const auto wakes = std::make_shared<std::atomic<int>>(0);
    auto r = run::Run::start(runner(body), Path("scripts/s.py"), "", Path("/tmp"), {1 << 20, 5},
                             [wakes] { ++*wakes; });
    std::optional<run::Call> call;
    const auto until = Clock::now() + 5s;
    while (!call && Clock::now() < until) {
        if (auto e = r.receive_reading(20ms)) call = r.handle(std::move(*e));
    }
    ASSERT_TRUE(call);
    ASSERT_TRUE(r.tell({ostrel_script::proto::ToWorker::Return{true}}));
    // Read on this thread until the runner has gone quiet, then handed back. The runner stays quiet for a
    // second: a test thread held up on a loaded machine must not find its last line here already.
    EXPECT_FALSE(r.receive_reading(50ms));
    r.hand_back();
    const int before = wakes->load();
    while (wakes->load() == before && Clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_GT(wakes->load(), before);
    while (r.state().live() && Clock::now() < until) {
        if (auto e = r.receive()) r.handle(std::move(*e));
    }
    EXPECT_TRUE(r.state().is<run::State::Finished>()) << r.status();
}

TEST(ScriptRun, UnstartableRunnerNamesItsPath) {
    for (std::uint8_t lang : {0, 1}) {
        ostrel_core::i18n::set_lang(lang);
        auto r = start_fake("", Path("/nonexistent/quondel-script"));
        drive(r);
        EXPECT_EQ(failed_why(r),
                  lang == 0 ? "The script runner could not be started: “/nonexistent/quondel-script” "
                              "(No such file or directory)"
                            : "Der Skript-Runner konnte nicht gestartet werden: "
                              "“/nonexistent/quondel-script” (No such file or directory)");
    }
    ostrel_core::i18n::set_lang(0);
}

TEST(ScriptRun, ReplyTakesOnlyAnOptionByteForByte) {
    auto r = start_fake("call pick\ndone\n");
    std::optional<run::Call> call;
    const auto until = Clock::now() + 5s;
    while (!call && Clock::now() < until) {
        if (auto e = r.receive_for(20ms)) call = r.handle(std::move(*e));
    }
    ASSERT_TRUE(call);
    EXPECT_FALSE(r.reply("a"));  // no question yet
    r.ask({"Which?", {"Café", "b"}, "b"});
    EXPECT_EQ(r.status(), "Which?");
    EXPECT_FALSE(r.reply("Cafe"));
    EXPECT_FALSE(r.reply("café"));
    EXPECT_TRUE(r.state().is<run::State::Asking>());
    EXPECT_TRUE(r.reply("Café"));
    drive(r);
    EXPECT_TRUE(r.state().is<run::State::Finished>()) << r.status();
    EXPECT_EQ(r.text(), "answer: {\"return\":\"Café\"}\n");
}

TEST_F(ShellRunner, FirstTwentyErrorLinesEveryTime) {
    // The error lines and the end of the standard output race on two threads; the run waits for the
    // error reader, so the message never misses a line. A shell runner: cheap to start 200 times.
    const Path sh =
        runner("read x\ni=1\nwhile [ $i -le 25 ]; do echo \"line $i\" >&2; i=$((i+1)); done\nexit 3\n");
    const std::string want = "The script runner ended unexpectedly (exit code 3)." + lines_from(1, 20);
    int same = 0;
    for (int i = 0; i < 200; ++i) {
        auto r = start_fake("", sh);
        drive(r);
        same += failed_why(r) == want;
    }
    EXPECT_EQ(same, 200);
}

TEST(ScriptRuns, OnePerPathInOrder) {
    run::Runs runs;
    for (const char* p : {"a.py", "b.py", "c.py"}) runs.put(run::Run(Path(p)));
    runs.all()[1].set_active(Path("notes/x.md"));
    runs.put(run::Run(Path("a.py/")));  // the same path: the old run goes, the new one comes last
    ASSERT_EQ(runs.all().size(), 3u);
    EXPECT_EQ(runs.all()[0].path().bytes(), "b.py");
    EXPECT_EQ(runs.all()[2].path().bytes(), "a.py/");
    runs.moved([](const Path& p) -> std::optional<Path> {
        if (p == Path("b.py")) return Path("moved/b.py");
        if (p == Path("notes/x.md")) return Path("notes/y.md");
        return std::nullopt;
    });
    EXPECT_EQ(runs.all()[0].path().bytes(), "moved/b.py");
    EXPECT_EQ(runs.all()[0].active()->bytes(), "notes/y.md");
    auto taken = runs.take(Path("c.py"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->path().bytes(), "c.py");
    EXPECT_FALSE(runs.take(Path("c.py")));
    EXPECT_EQ(runs.all().size(), 2u);
}

TEST(ScriptRuns, WorkerPathIsAFileBesideOrAboveTheProgram) {
    // The test binary has no runner beside it or above it.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    const bool there = std::filesystem::is_regular_file(exe.parent_path() / "quondel-script") ||
                       std::filesystem::is_regular_file(exe.parent_path().parent_path() / "quondel-script");
    EXPECT_EQ(run::worker_path().has_value(), there);
}

}  // namespace
