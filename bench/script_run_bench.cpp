// Script runs: what the host adds to a run's start and end, and how long `committed` takes over a full
// output. 200 runs of the fake runner (path in QUONDEL_FAKE_RUNNER or the first argument) from start to
// its `done` taken, beside the same runner started, fed and waited for with nothing but posix_spawn and
// pipes (the difference is the host's overhead; target <= 5 ms at the median) and beside `python3 -c pass`
// started alike (ratio printed). Then `committed` over a 1 MiB output (target <= 2 ms).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/run/run.hpp"
#include "support/timing.hpp"

namespace {

namespace run = ostrel_script::run;
namespace proto = ostrel_script::proto;
using bench_timing::Clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One run through the host: start, Spawned, every event taken up until it ends.
double through_host(const std::string& runner) {
    const auto t0 = Clock::now();
    auto r = run::Run::start(ostrel_core::paths::Path(runner), ostrel_core::paths::Path("b.py"), "done\n",
                             ostrel_core::paths::Path("/tmp"), {1 << 20, 5}, nullptr);
    while (r.state().live()) {
        if (auto e = r.receive_for(std::chrono::milliseconds(50))) r.handle(std::move(*e));
    }
    const double ms = ms_since(t0);
    if (!r.state().is<run::State::Finished>()) {
        std::fprintf(stderr, "the run failed: %s\n", r.status().c_str());
        std::exit(1);
    }
    return ms;
}

// The same process on bare pipes: spawned, `input` written, standard output read to its end, waited for.
double bare(const std::vector<std::string>& argv_s, const std::string& input) {
    const auto t0 = Clock::now();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t fa;
    ::posix_spawn_file_actions_init(&fa);
    ::posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<char*> argv;
    for (const auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) std::exit(1);
    ::posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    (void)proto::write_all(in[1], input);
    char buf[8192];
    while (::read(out[0], buf, sizeof buf) > 0) {
    }
    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ms_since(t0);
}

std::string big_output() {
    std::string s;
    while (s.size() < run::Run::output_cap) {
        s += "A line of a paragraph that the script printed, with $x$ in it.\n";
        s += "Another line.\n\n```py\nprint('x')\n```\n\n$$\nx^2\n$$\n\n";
    }
    s.resize(run::Run::output_cap);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("QUONDEL_FAKE_RUNNER");
    const std::string runner = argc > 1 ? argv[1] : env ? env : "";
    if (runner.empty()) {
        std::fprintf(stderr, "usage: bench_script_run FAKE_RUNNER (or QUONDEL_FAKE_RUNNER)\n");
        return 2;
    }
    const std::string start =
        proto::line_of(proto::ToWorker{proto::ToWorker::Start{"b.py", "done\n", "/tmp", {1 << 20, 5}}});
    constexpr int runs = 200;
    std::vector<double> host, raw, py;
    const bool python = bench_timing::have("python3");
    const std::string python3 = python ? "/usr/bin/python3" : "";
    for (int i = 0; i < runs; ++i) {
        host.push_back(through_host(runner));
        raw.push_back(bare({runner}, start));
        if (python) py.push_back(bare({python3, "-c", "pass"}, ""));
    }
    const double h = median(host), b = median(raw);
    std::printf(
        "run of the fake runner, start to done, median of %d: %.2f ms through the host, %.2f ms bare\n", runs,
        h, b);
    std::printf("host overhead: %.2f ms (target <= 5 ms)\n", h - b);
    if (python) {
        const double p = median(py);
        std::printf("python3 -c pass, median: %.2f ms; host run / python3 = %.2f\n", p, h / p);
    } else {
        std::printf("python3 not installed: no peer figure\n");
    }
    const std::string out = big_output();
    std::size_t sink = 0;
    const double c = bench_timing::best_ms(20, [&] { sink += run::committed(out, false); });
    std::printf("committed over 1 MiB: %.3f ms (target <= 2 ms) [%zu]\n", c, sink);
    return 0;
}
