// The script host serving a chatty script: 100,000 `exists('a.md')` calls through the host and the core's
// tick, with the fake runner (path in QUONDEL_FAKE_RUNNER or the first argument) and, when it is built, with
// quondel-script running `for _ in range(100000): vault.exists('a.md')`. Beside two python3 processes doing
// 100,000 JSON-line round trips over pipes (targets: >= 30,000 calls/s and <= 1.5x the peer's time). Then,
// with quondel-script, a run of `print('hi')` from its start to its `done` taken, beside `python3 -c pass`
// (target <= 1.5x, medians of 20).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "ostrel_script/host/scripts.hpp"
#include "support/no_docs.hpp"
#include "support/timing.hpp"

namespace {

using bench_timing::Clock;
using ostrel_core::paths::Path;
namespace run = ostrel_script::run;

constexpr int kCalls = 100'000;
// Debian's interpreter, not a wrapper that PATH may put first.
constexpr const char* kPython = "/usr/bin/python3";

// The milliseconds `python3 -c pass` takes from its start to its exit.
double python_pass_ms() {
    const char* argv[] = {kPython, "-c", "pass", nullptr};
    const auto t0 = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, kPython, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The core's loop in small: tick, then wait for the wake function unless a tick asked for one at once.
struct Loop {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;

    void wake() {
        std::lock_guard lock(mutex);
        woken = true;
        cv.notify_one();
    }
    // Ticks the core until the run of `path` has ended; the milliseconds it took, or a negative number
    // when the run did not finish.
    double until_ended(ostrel_core::app::Core& core, support::NoDocs& docs, const Path& path) {
        const auto t0 = Clock::now();
        while (true) {
            const run::Run* r = ostrel_script::run_of(core, path);
            if (r == nullptr) return -1;
            if (!r->state().live()) {
                if (!r->state().is<run::State::Finished>()) {
                    std::fprintf(stderr, "the run failed: %s\n%s\n", r->status().c_str(),
                                 std::string(r->text()).c_str());
                    return -1;
                }
                return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            }
            const auto effects = core.tick(Clock::now(), docs);
            const bool at_once = std::any_of(effects.begin(), effects.end(), [](const auto& e) {
                const auto* w = e.template as<ostrel_core::effects::Wake>();
                return w && w->wait.count() == 0;
            });
            std::unique_lock lock(mutex);
            if (!at_once) cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return woken; });
            woken = false;
        }
    }
};

// Starts the script through the host and ticks until it ends.
double timed_run(ostrel_core::app::Core& core, support::NoDocs& docs, Loop& loop, const std::string& source) {
    ostrel_core::effects::Effects out;
    core.scripts->start(core, Path("bench.py"), source, std::nullopt, docs, out);
    return loop.until_ended(core, docs, Path("bench.py"));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The milliseconds two python3 processes take for the round trips: one writes a call line and reads its
// answer, the other reads each line, decodes it and writes an answer.
double python_pair_ms() {
    const auto tmp = std::filesystem::temp_directory_path();
    const auto tag = std::to_string(::getpid());
    const auto child = tmp / ("quondel-host-peer-child-" + tag + ".py");
    const auto parent = tmp / ("quondel-host-peer-" + tag + ".py");
    std::ofstream(child) << "import sys, json\n"
                            "r, w = sys.stdin.buffer, sys.stdout.buffer\n"
                            "for line in r:\n"
                            "    json.loads(line)\n"
                            "    w.write(b'{\"return\":true}\\n')\n"
                            "    w.flush()\n";
    std::ofstream(parent) << "import sys, json, subprocess, time\n"
                             "c = subprocess.Popen([sys.executable, sys.argv[1]], stdin=subprocess.PIPE,"
                             " stdout=subprocess.PIPE)\n"
                             "t = time.perf_counter()\n"
                             "for _ in range("
                          << kCalls
                          << "):\n"
                             "    c.stdin.write(json.dumps({'call': {'name': 'exists', 'args': ['a.md'],"
                             " 'kwargs': {}}}, separators=(',', ':')).encode() + b'\\n')\n"
                             "    c.stdin.flush()\n"
                             "    json.loads(c.stdout.readline())\n"
                             "print((time.perf_counter() - t) * 1000)\n"
                             "c.stdin.close()\n"
                             "c.wait()\n";
    FILE* p = ::popen((std::string(kPython) + " " + parent.string() + " " + child.string()).c_str(), "r");
    double ms = -1;
    if (p != nullptr) {
        if (std::fscanf(p, "%lf", &ms) != 1) ms = -1;
        ::pclose(p);
    }
    std::filesystem::remove(child);
    std::filesystem::remove(parent);
    return ms;
}

void report_calls(const char* runner, double ms, double peer) {
    std::printf("%-15s %d exists() calls through the host: %8.1f ms, %8.0f calls/s (target >= 30,000)",
                runner, kCalls, ms, kCalls / (ms / 1000));
    if (peer > 0) std::printf(", / python3 pair = %.2fx (target <= 1.5x)", ms / peer);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("QUONDEL_FAKE_RUNNER");
    const std::string fake = argc > 1 ? argv[1] : env ? env : "";
    if (fake.empty()) {
        std::fprintf(stderr, "usage: bench_script_host FAKE_RUNNER (or QUONDEL_FAKE_RUNNER)\n");
        return 2;
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-host-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a.md") << "# A\n";
    support::NoDocs docs;
    ostrel_core::app::Core core;
    const Path root(dir.string());
    if (!core.vault.open_in(root, ostrel_core::note::canonical_or_self(root), {}, docs).value) {
        std::fprintf(stderr, "opening %s failed\n", dir.c_str());
        return 1;
    }
    core.vault.watch.reset();
    Loop loop;
    core.wake = [&loop] { loop.wake(); };
    ostrel_script::install(core);
    ostrel_script::Scripts& host = *ostrel_script::scripts_mut(core);

    const bool python = ::access(kPython, X_OK) == 0;
    const double peer = python ? python_pair_ms() : -1;
    if (peer > 0) {
        std::printf("python3 pair, %d JSON-line round trips over pipes: %8.1f ms\n", kCalls, peer);
    } else {
        std::printf("python3 not usable: no peer figure\n");
    }

    host.runner = [&] { return std::optional(Path(fake)); };
    const double fake_ms =
        timed_run(core, docs, loop, "calls " + std::to_string(kCalls) + " exists [\"a.md\"]\ndone\n");
    if (fake_ms < 0) return 1;
    report_calls("fake runner", fake_ms, peer);

#ifdef QUONDEL_SCRIPT_PROGRAM
    host.runner = [] { return std::optional(Path(QUONDEL_SCRIPT_PROGRAM)); };
    const double real_ms = timed_run(
        core, docs, loop,
        "import vault\nfor _ in range(" + std::to_string(kCalls) + "):\n    vault.exists('a.md')\n");
    if (real_ms < 0) return 1;
    report_calls("quondel-script", real_ms, peer);
    std::vector<double> hi, pass;
    for (int i = 0; i < 20; ++i) {
        const double ms = timed_run(core, docs, loop, "print('hi')\n");
        if (ms < 0) return 1;
        hi.push_back(ms);
        if (python) pass.push_back(python_pass_ms());
    }
    std::printf("print('hi') start to done, median of 20: %.2f ms", median(hi));
    if (python)
        std::printf(", python3 -c pass %.2f ms, ratio %.2fx (target <= 1.5x)", median(pass),
                    median(hi) / median(pass));
    std::printf("\n");
#else
    std::printf("quondel-script not built: no figures with the real runner\n");
#endif
    std::filesystem::remove_all(dir);
    return 0;
}
