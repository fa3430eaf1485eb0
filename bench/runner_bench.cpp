// What a script run costs before the script: quondel-script running `pass`, from its start to its exit,
// beside Debian's own interpreter doing the same (`/usr/bin/python3.11 -I -S -c pass`, the same libpython),
// run by turns; target p50 <= 1.5x the interpreter's and <= 30 ms on an idle machine. Then the sandbox's
// own part, timed in a child of this program that makes it with the runner's code: namespaces, mounts,
// pivot_root, capabilities, limits and the filter; target p50 <= 3 ms. CPU time (user + system, from the
// children's exit) is printed beside wall time, which load stretches.
//
// Then the request loop: 100,000 `vault.exists("a")` answered at once by this program, beside
// python3.11 writing the same call lines and reading the answers by hand (json module); targets >= 1x its
// rate, >= 80,000 calls/s, p99 of an answer-to-next-call round < 50 us. Beside them, the same exchange
// with a child of this program writing the lines: the ceiling the machine's pipes set (on a loaded machine
// below the target). And 1 MiB printed in 100-byte lines, beside `python3.11 -u` printing it to a pipe:
// target <= 1.5x its time.
//
// Then whole runs beside the same script in python3.11 -I -S, p50 of a tenth of the runs: `import json,
// re, datetime, pathlib` (target <= 1.3x, the import policy's cost included), and making and dropping
// 50 MB of lists five times (target <= 1.1x, every allocation counted for the memory limits).
//
//     bench_runner [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/proto/proto.hpp"
#include "quondel_script/filter.hpp"
#include "quondel_script/sandbox.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double wall_ms = 0;
    double cpu_ms = 0;
};

double p50_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double min_of(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double cpu_ms_of(const rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Starts `argv` with `input` on its standard input and its output read to the end; its wall and CPU time,
// or nothing when it did not end with code 0.
// A program started with pipes on its standard input and output, an empty environment; pid -1 when it
// could not be.
struct Spawned {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
};

Spawned spawn(const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return {};
    }
    return {pid, in[1], out[0]};
}

std::optional<Sample> timed_run(const std::vector<std::string>& args, const std::string& input) {
    const auto began = Clock::now();
    const Spawned child = spawn(args);
    if (child.pid < 0) return std::nullopt;
    (void)!::write(child.in, input.data(), input.size());
    ::close(child.in);
    const int out[2] = {child.out, -1};
    const pid_t pid = child.pid;
    std::string got;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d: %s\n", args[0].c_str(), status, got.c_str());
        return std::nullopt;
    }
    return Sample{wall, cpu_ms_of(usage)};
}

// The sandbox made in a child of this program with the runner's own steps; its wall time in ms.
std::optional<double> sandbox_ms(const std::string& vault) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        const auto began = Clock::now();
        const bool made = quondel_script::enter_view(vault) &&
                          quondel_script::restrict_process(::getppid()) && quondel_script::load_filter();
        const double ms = made ? std::chrono::duration<double, std::milli>(Clock::now() - began).count() : -1;
        (void)!::write(report[1], &ms, sizeof ms);
        ::_exit(0);
    }
    ::close(report[1]);
    double ms = -1;
    const bool read = ::read(report[0], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms);
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    if (!read || ms < 0) return std::nullopt;
    return ms;
}

// A conversation with a program playing a script: `input` written first, then every call line it writes
// answered at once with `true`. Its wall time and the time from each answer written to the next line read.
struct Conversation {
    double wall_ms = 0;
    std::vector<double> rounds_us;
    std::size_t calls = 0;
};

// A child of this program that writes `calls` call lines as the runner does and reads each answer: what
// the pipes and two processes cost a round trip on this machine, nothing else.
Spawned exchanging_child(int calls) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        static constexpr std::string_view kCall =
            "{\"call\":{\"name\":\"exists\",\"args\":[\"a\"],\"kwargs\":{}}}\n";
        ostrel_script::proto::FdLines answers(in[0]);
        for (int i = 0; i < calls; ++i) {
            if (!ostrel_script::proto::write_all(out[1], kCall) || !answers.next()) ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return {};
    }
    return {pid, in[1], out[0]};
}

std::optional<Conversation> converse(const std::vector<std::string>& args, const std::string& input,
                                     int exchanging = 0) {
    Conversation talk;
    const auto began = Clock::now();
    const Spawned child = exchanging > 0 ? exchanging_child(exchanging) : spawn(args);
    if (child.pid < 0) return std::nullopt;
    const int in[2] = {-1, child.in};
    const int out[2] = {child.out, -1};
    const pid_t pid = child.pid;
    bool ok = ostrel_script::proto::write_all(in[1], input);
    ostrel_script::proto::FdLines lines(out[0]);
    std::optional<Clock::time_point> answered;
    static constexpr std::string_view kAnswer = "{\"return\":true}\n";
    while (std::optional<std::string> line = lines.next()) {
        if (answered) {
            talk.rounds_us.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - *answered).count());
            answered.reset();
        }
        if (line->starts_with("{\"call\"")) {
            ++talk.calls;
            ok = ok && ostrel_script::proto::write_all(in[1], kAnswer);
            answered = Clock::now();
        }
    }
    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    talk.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return talk;
}

double p99_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() * 99 / 100];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    char pattern[] = "/tmp/quondel-bench-runner-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path vault = std::filesystem::path(pattern) / "vault";
    std::filesystem::create_directories(vault);
    ::chmod(pattern, 0755);

    const std::string start = ostrel_script::proto::line_of(ostrel_script::proto::ToWorker{
        ostrel_script::proto::ToWorker::Start{"bench.py", "pass", vault.string(), {50'000'000, 10}}});
    const std::vector<std::string> runner = {QUONDEL_SCRIPT_PROGRAM};
    const std::vector<std::string> python = {"/usr/bin/python3.11", "-I", "-S", "-c", "pass"};

    std::vector<double> runner_wall, runner_cpu, python_wall, python_cpu, sandbox;
    for (int i = 0; i < runs; ++i) {
        const auto ours = timed_run(runner, start);
        const auto peer = timed_run(python, "");
        const auto made = sandbox_ms(vault.string());
        if (!ours || !peer || !made) {
            std::fprintf(stderr, "a run failed\n");
            std::filesystem::remove_all(pattern);
            return 1;
        }
        runner_wall.push_back(ours->wall_ms);
        runner_cpu.push_back(ours->cpu_ms);
        python_wall.push_back(peer->wall_ms);
        python_cpu.push_back(peer->cpu_ms);
        sandbox.push_back(*made);
    }

    // The request loop.
    constexpr int kCalls = 100'000;
    const std::string calls_script =
        "import vault\nfor _ in range(" + std::to_string(kCalls) + "):\n    vault.exists('a')\n";
    const std::string by_hand =
        "import sys, json\nfor _ in range(" + std::to_string(kCalls) +
        "):\n    sys.stdout.write(json.dumps({'call': {'name': 'exists', 'args': ['a'], 'kwargs': {}}},"
        " separators=(',', ':')) + '\\n')\n    sys.stdout.flush()\n    json.loads(sys.stdin.readline())\n";
    const auto runner_calls = converse(
        runner,
        ostrel_script::proto::line_of(ostrel_script::proto::ToWorker{ostrel_script::proto::ToWorker::Start{
            "bench.py", calls_script, vault.string(), {500'000'000, 600}}}));
    const auto python_calls = converse({"/usr/bin/python3.11", "-I", "-S", "-c", by_hand}, "");
    const auto floor_calls = converse({}, "", kCalls);
    // Printed output: 1 MiB in lines of 100 bytes.
    const std::string print_script = "line = 'x' * 99\nfor _ in range(10486):\n    print(line)\n";
    const auto runner_prints = converse(
        runner,
        ostrel_script::proto::line_of(ostrel_script::proto::ToWorker{ostrel_script::proto::ToWorker::Start{
            "bench.py", print_script, vault.string(), {500'000'000, 600}}}));
    const auto python_prints = converse({"/usr/bin/python3.11", "-I", "-S", "-u", "-c", print_script}, "");
    // Whole runs of a script, beside python3.11 running it.
    struct Pair {
        const char* what;
        std::string script;
        double target;
    };
    const Pair pairs[] = {
        {"import json, re, datetime, pathlib", "import json, re, datetime, pathlib", 1.3},
        {"50 MB of lists, made and dropped x5",
         "for _ in range(5):\n    x = [[0] * 100 for _ in range(60000)]\n    del x\n", 1.1},
    };
    std::vector<std::string> pair_lines;
    for (const Pair& pair : pairs) {
        std::vector<double> our_runs;
        std::vector<double> peer_runs;
        const std::string line = ostrel_script::proto::line_of(
            ostrel_script::proto::ToWorker{ostrel_script::proto::ToWorker::Start{
                "bench.py", pair.script, vault.string(), {500'000'000, 600}}});
        for (int i = 0; i < std::max(3, runs / 10); ++i) {
            const auto our_run = timed_run(runner, line);
            const auto peer_run = timed_run({"/usr/bin/python3.11", "-I", "-S", "-c", pair.script}, "");
            if (!our_run || !peer_run) {
                std::fprintf(stderr, "a run of '%s' failed\n", pair.what);
                std::filesystem::remove_all(pattern);
                return 1;
            }
            our_runs.push_back(our_run->wall_ms);
            peer_runs.push_back(peer_run->wall_ms);
        }
        char text[256];
        std::snprintf(text, sizeof text,
                      "%-36s quondel-script p50 %7.2f ms, python3.11 -I -S %7.2f ms, ratio %5.2fx (target <= "
                      "%.1fx)\n",
                      pair.what, p50_of(our_runs), p50_of(peer_runs), p50_of(our_runs) / p50_of(peer_runs),
                      pair.target);
        pair_lines.emplace_back(text);
    }

    std::filesystem::remove_all(pattern);
    if (!runner_calls || !python_calls || !floor_calls || !runner_prints || !python_prints ||
        runner_calls->calls != kCalls || python_calls->calls != kCalls) {
        std::fprintf(stderr, "a conversation failed\n");
        return 1;
    }

    const double ours = p50_of(runner_wall);
    const double peer = p50_of(python_wall);
    std::printf("runs: %d, by turns\n", runs);
    std::printf("quondel-script, pass:          p50 %6.2f ms wall, %6.2f ms CPU (min %6.2f wall)\n", ours,
                p50_of(runner_cpu), min_of(runner_wall));
    std::printf("python3.11 -I -S -c pass:      p50 %6.2f ms wall, %6.2f ms CPU (min %6.2f wall)\n", peer,
                p50_of(python_cpu), min_of(python_wall));
    std::printf("ratio (wall p50):              %6.2fx   (target <= 1.5x; <= 30 ms idle)\n",
                peer > 0 ? ours / peer : 0);
    std::printf("ratio (CPU p50):               %6.2fx\n",
                p50_of(python_cpu) > 0 ? p50_of(runner_cpu) / p50_of(python_cpu) : 0);
    std::printf("sandbox (namespaces, mounts, filter): p50 %5.2f ms, min %5.2f ms   (target <= 3 ms)\n",
                p50_of(sandbox), min_of(sandbox));
    const double our_rate = kCalls / (runner_calls->wall_ms / 1e3);
    const double peer_rate = kCalls / (python_calls->wall_ms / 1e3);
    std::printf("quondel-script, %d vault.exists: %8.0f calls/s, round p50 %5.1f us, p99 %5.1f us\n", kCalls,
                our_rate, p50_of(runner_calls->rounds_us), p99_of(runner_calls->rounds_us));
    std::printf("python3.11, the same lines by hand:   %8.0f calls/s, round p50 %5.1f us, p99 %5.1f us\n",
                peer_rate, p50_of(python_calls->rounds_us), p99_of(python_calls->rounds_us));
    std::printf("ratio (rate):                  %6.2fx   (target >= 1x, >= 80,000 calls/s, p99 < 50 us)\n",
                our_rate / peer_rate);
    const double floor_rate = kCalls / (floor_calls->wall_ms / 1e3);
    std::printf(
        "the pipes alone (a child of this program writing the lines): %8.0f calls/s, round p50 %5.1f us, "
        "p99 %5.1f us; quondel-script at %.2fx of it\n",
        floor_rate, p50_of(floor_calls->rounds_us), p99_of(floor_calls->rounds_us), our_rate / floor_rate);
    std::printf(
        "1 MiB printed, 100-byte lines: quondel-script %7.2f ms, python3.11 -u %7.2f ms, ratio %5.2fx"
        "   (target <= 1.5x)\n",
        runner_prints->wall_ms, python_prints->wall_ms, runner_prints->wall_ms / python_prints->wall_ms);
    for (const std::string& line : pair_lines) std::fputs(line.c_str(), stdout);
    return 0;
}
