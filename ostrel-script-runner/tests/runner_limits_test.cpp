// The limits of a run as a script meets them: memory past its limit raises MemoryError (past the headroom
// above it the process ends with 65), execution time past its limit raises TimeoutError while waits and
// sleeps are not counted, and depth (recursion, the C stack, nested source) ends in RecursionError or a
// SyntaxError; for root and for nobody. Each table's runs go side by side: most of their time is waiting.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/runner_process.hpp"

namespace runner_limits_test {

using runner_support::closing_line;
using runner_support::done_text;
using runner_support::Launch;
using runner_support::Limits;
using runner_support::Ran;
using runner_support::run_program;
using runner_support::start_line;
using runner_support::TempFolder;
using runner_support::User;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMiB = 1 << 20;

struct Case {
    const char* script;
    Limits limits;
    const char* done;          // the closing line of `done`'s error, or "null"
    double least_seconds = 0;  // the run cannot have ended sooner (its waits, or its limit)
};

struct Outcome {
    Ran ran;
    double seconds = 0;
};

class RunnerLimits : public testing::TestWithParam<User> {
  protected:
    Outcome run(const std::string& script, Limits limits) const {
        const auto began = Clock::now();
        Ran ran =
            run_program(Launch{GetParam(), "", -1, ""}, start_line(script, folder.vault, "tool.py", limits));
        return {std::move(ran), std::chrono::duration<double>(Clock::now() - began).count()};
    }

    // Runs every case at once and checks each ended with its `done` (exit code 0) in its time.
    void expect_all(const std::vector<Case>& cases) const {
        std::vector<std::future<Outcome>> runs;
        for (const Case& c : cases) {
            runs.push_back(std::async(std::launch::async, [this, &c] { return run(c.script, c.limits); }));
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.script);
            const Outcome got = runs[i].get();
            EXPECT_EQ(got.ran.exit_code, 0);
            EXPECT_EQ(closing_line(done_text(got.ran)), c.done);
            EXPECT_GE(got.seconds, c.least_seconds);
            // Ended by its limit, not by the harness's patience.
            EXPECT_LT(got.seconds, c.least_seconds + 30);
        }
    }

    TempFolder folder;
};

TEST_P(RunnerLimits, MemoryPastItsLimitRaisesMemoryErrorEveryTime) {
    expect_all({
        {"x = 'a' * 10**9", {}, "MemoryError"},
        {"x = []\nwhile True: x.append([0] * 100)", {}, "MemoryError"},
        {"x = bytearray(10**9)", {}, "MemoryError"},
        {"import decimal\ndecimal.getcontext().prec = 10**8\nx = decimal.Decimal(1) / 3", {}, "MemoryError"},
        // Caught, it is no way past the limit: the next try fails the same.
        {"try:\n    x = 'a' * 10**9\nexcept MemoryError:\n    pass\nx = 'a' * 10**9", {}, "MemoryError"},
        {"x = [0] * 1000\nfor _ in range(30):\n    try:\n        x = x * 2\n    except MemoryError:\n        "
         "pass\n"
         "raise Exception(len(x) < 50_000_000 // 8)",
         {},
         "Exception: True"},
        // (Their time limits are far off: ten runs at once on two busy cores take a while to fill 200 MiB.)
        // The limit counts above the interpreter's start: a small one still runs a small script, and the
        // largest number is none.
        {"x = [0] * 1000", {1 * kMiB, 60}, "null"},
        {"x = 'a' * (200 * 2**20)\nraise Exception(len(x))", {kNoLimit, 60}, "Exception: 209715200"},
        {"x = 'a' * (200 * 2**20)", {100 * kMiB, 60}, "MemoryError"},
        // Zero is a limit of zero.
        {"x = [0] * 10**6", {0, 60}, "MemoryError"},
    });
}

// The runner's own copies count too: the call line of a 40 MiB text passes the 4 MiB above a 50 MiB limit.
TEST_P(RunnerLimits, PastTheHardLimitTheRunnerEndsWith65AndOneLine) {
    const Outcome got = run("import vault\nvault.write('a.md', 'x' * (40 * 2**20))", {50 * kMiB, 10});
    EXPECT_EQ(got.ran.exit_code, 65);
    EXPECT_EQ(got.ran.out.find("{\"done\""), std::string::npos) << got.ran.out;
    EXPECT_TRUE(got.ran.err.starts_with("quondel-script: memory hard limit passed (")) << got.ran.err;
    EXPECT_TRUE(got.ran.err.ends_with(" bytes would be live)\n")) << got.ran.err;
    EXPECT_EQ(std::count(got.ran.err.begin(), got.ran.err.end(), '\n'), 1) << got.ran.err;
    EXPECT_FALSE(std::filesystem::exists(folder.vault / "a.md"));
}

// Suites of their own (and ctest tests), so that they run beside each other.
class RunnerTimeLimits : public RunnerLimits {};
class RunnerDepthLimits : public RunnerLimits {};

TEST_P(RunnerTimeLimits, ExecutionTimePastItsLimitRaisesTimeoutErrorThatCannotBeSurvived) {
    const std::string timeout = "TimeoutError: the script ran longer than its time limit (1 s)";
    const std::string hard_stop = timeout + " and was stopped inside a long operation";
    const Limits second{50'000'000, 1};
    expect_all({
        {"while True: pass", second, timeout.c_str(), 1},
        // Caught, it rises again inside the handler, until the hard stop.
        {"n = 0\ntry:\n    while True: n += 1\nexcept BaseException:\n    while True: n += 1", second,
         timeout.c_str(), 1},
        {"n = 0\nwhile True:\n    try:\n        while True: n += 1\n    except BaseException:\n        pass",
         second, timeout.c_str(), 1},
        {"import re\nre.match(r'(a+)+$', 'a' * 40 + 'b')", second, timeout.c_str(), 1},
        {"x = 10**10**8", {500'000'000, 1}, timeout.c_str(), 1},
        // C code that never lets the interpreter look: the watchdog's own end, one second later.
        {"sum(range(10**12))", second, hard_stop.c_str(), 2},
        // The script's code in its error's display runs on its clock.
        {"class Slow(Exception):\n    def __str__(self):\n        n = 0\n        while n < 10**8: n += 1\n"
         "        return 'shown'\nraise Slow()",
         second, timeout.c_str(), 1},
        {"class Endless(Exception):\n    def __str__(self):\n        while True: pass\nraise Endless()",
         second, timeout.c_str(), 1},
        {"class Long(Exception):\n    def __str__(self):\n        return str(sum(range(10**12)))\nraise "
         "Long()",
         second, hard_stop.c_str(), 2},
    });
}

TEST_P(RunnerTimeLimits, SleepsAreCappedAndOffTheClock) {
    expect_all({
        {"import time\nfor _ in range(3): time.sleep(0.7)", {50'000'000, 1}, "null", 2.1},
        {"import time\ntime.sleep(30)", {50'000'000, 1}, "null", 10},
        {"from time import sleep\nsleep(9.5)", {50'000'000, 1}, "null", 9.5},
        {"import time\ntime.sleep(-1)", {}, "ValueError: sleep length must be non-negative"},
        {"import time\ntime.sleep('1')", {}, "TypeError: must be real number, not str"},
    });
}

// The app answering a call late: the wait is not the script's time.
TEST_P(RunnerTimeLimits, WaitForAnAnswerIsOffTheClock) {
    runner_support::Started started = runner_support::start_program(Launch{GetParam(), "", -1, ""});
    const std::string input = start_line("import vault\nraise Exception(vault.exists('a'))", folder.vault,
                                         "tool.py", {50'000'000, 1});
    ASSERT_EQ(::write(started.in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    std::string call;
    char c = 0;
    while (::read(started.out, &c, 1) == 1 && c != '\n') call += c;
    EXPECT_EQ(call, R"({"call":{"name":"exists","args":["a"],"kwargs":{}}})");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Ran ran = runner_support::finish(started, "{\"return\":true}\n");
    EXPECT_EQ(ran.exit_code, 0);
    EXPECT_EQ(closing_line(done_text(ran)), "Exception: True");
}

// On a busy machine the time limit's thread may start long after it was asked for; the script runs all the
// same (it used to end on a fatal error of the C library once the thread came to run after the filter).
TEST_P(RunnerTimeLimits, AThreadThatStartsLateStillWatches) {
    Launch late{GetParam(), "", -1, ""};
    late.threads_start_late = true;
    const std::pair<const char*, const char*> cases[] = {
        {"import time\ntime.sleep(0.05)", "null"},
        {"while True: pass", "TimeoutError: the script ran longer than its time limit (1 s)"},
    };
    for (const auto& [script, done] : cases) {
        SCOPED_TRACE(script);
        const Ran ran = run_program(late, start_line(script, folder.vault, "tool.py", {50'000'000, 1}));
        if (ran.exit_code == 125) GTEST_SKIP() << "real-time scheduling is not allowed here";
        EXPECT_EQ(ran.exit_code, 0);
        EXPECT_EQ(closing_line(done_text(ran)), done);
        EXPECT_EQ(ran.err, "");
    }
}

TEST_P(RunnerDepthLimits, DepthPastItsLimitEndsInRecursionOrSyntaxError) {
    // Nesting deeper than 200 in a long source; as deep in a short one, the parser's own limits.
    std::string deep(5000, ' ');
    deep[0] = '#';
    deep += "\nx = " + std::string(250, '[') + std::string(250, ']');
    std::string shallow(5000, ' ');
    shallow[0] = '#';
    shallow += "\nx = " + std::string(150, '(') + "1" + std::string(150, ')') + "\nraise Exception(x)";
    const std::string stack =
        "RecursionError: the interpreter ran out of stack (values or calls nested too deeply)";
    expect_all({
        {"def f(n): return f(n + 1)\nf(0)", {}, "RecursionError: maximum recursion depth exceeded"},
        {"import sys\nsys.setrecursionlimit(5000)",
         {},
         "RuntimeError: 'sys.setrecursionlimit' above 1000 is not supported in this environment"},
        {"import sys\nsys.setrecursionlimit(500)\nraise Exception(sys.getrecursionlimit())",
         {},
         "Exception: 500"},
        // C code without a depth check of its own runs out of stack: the run still ends with its `done`.
        {"x = 0\nfor i in range(10**6):\n    x = map(abs, [x] if i == 0 else x)\nlist(x)",
         {2'000'000'000, 60},
         stack.c_str()},
        {deep.c_str(), {}, "SyntaxError: Source is too deeply nested"},
        {shallow.c_str(), {}, "Exception: 1"},
    });
}

// A memory fault anywhere but past the stack's end is the runner's crash, not a RecursionError: it ends by
// its signal, with no `done` (the app tells it as a crash). The interpreter's own known crasher of its
// cyclic collector (builtins and weakref alone: a weakref callback empties the list being sliced), and the
// test build's write to an address of no mapping.
TEST_P(RunnerDepthLimits, AMemoryFaultOtherThanTheStacksEndIsTheRunnersCrash) {
    const std::string collector =
        "import weakref\nclass A(object):\n    pass\ndef callback(x):\n    del lst[:]\nkeepalive = []\n"
        "for i in range(100):\n    lst = [str(i)]\n    a = A()\n    a.cycle = a\n"
        "    keepalive.append(weakref.ref(a, callback))\n    del a\n    while lst:\n"
        "        keepalive.append(lst[:])\n";
    for (const auto& [script, faults] :
         {std::pair<std::string, std::string>{collector, ""}, {"print('before')", "crash:address"}}) {
        SCOPED_TRACE(faults.empty() ? "the collector's crasher" : faults);
        const Ran ran = run_program(Launch{GetParam(), faults, -1, ""}, start_line(script, folder.vault));
        EXPECT_EQ(ran.exit_code, -1);
        EXPECT_TRUE(ran.signal == SIGSEGV || ran.signal == SIGBUS) << "signal " << ran.signal;
        EXPECT_EQ(ran.out.find("done"), std::string::npos) << ran.out;
    }
}

// Killed anywhere in a run that tries to change it, the vault is as it was: the runner writes nothing.
TEST_P(RunnerDepthLimits, KilledAnywhereLeavesTheVaultAsItWas) {
    folder.write("note.md", "hello\n");
    const std::string script =
        "import vault, os\nfor i in range(10**6):\n"
        "    try:\n        open('note.md', 'w').write('lost')\n    except OSError:\n        pass\n"
        "    try:\n        os.remove('note.md')\n    except OSError:\n        pass\n"
        "    vault.write('note.md', 'changed')\n";
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> micros(0, 400'000);
    std::string answers;
    for (int i = 0; i < 2000; ++i) answers += "{\"return\":null}\n";
    for (int point = 0; point < 24; ++point) {
        runner_support::Started started = runner_support::start_program(Launch{GetParam(), "", -1, ""});
        const std::string input = start_line(script, folder.vault) + answers;
        (void)!::write(started.in, input.data(), input.size());
        std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
        ::kill(started.pid, SIGKILL);
        (void)runner_support::finish(started, "");
        ASSERT_EQ(folder.read("note.md"), "hello\n") << "killed at point " << point;
        ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder.vault), {}), 1);
    }
}

std::string user_of(const testing::TestParamInfo<User>& info) {
    return runner_support::user_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(Users, RunnerLimits, testing::Values(User::own, User::nobody), user_of);
INSTANTIATE_TEST_SUITE_P(Users, RunnerTimeLimits, testing::Values(User::own, User::nobody), user_of);
INSTANTIATE_TEST_SUITE_P(Users, RunnerDepthLimits, testing::Values(User::own, User::nobody), user_of);

}  // namespace runner_limits_test
