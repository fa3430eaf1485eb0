// What a script run costs before the script: quondel-script running `pass`, from its start to its exit,
// beside Debian's own interpreter doing the same (`/usr/bin/python3.11 -I -S -c pass`, the same libpython),
// run by turns; target p50 <= 1.5x the interpreter's and <= 30 ms on an idle machine. Then the sandbox's
// own part, timed in a child of this program that makes it with the runner's code: namespaces, mounts,
// pivot_root, capabilities, limits and the filter; target p50 <= 3 ms. CPU time (user + system, from the
// children's exit) is printed beside wall time, which load stretches.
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
#include <string>
#include <vector>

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
std::optional<Sample> timed_run(const std::vector<std::string>& args, const std::string& input) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    const auto began = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (spawned == 0) (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    std::string got;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d: %s\n", argv[0], status, got.c_str());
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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    char pattern[] = "/tmp/quondel-bench-runner-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path vault = std::filesystem::path(pattern) / "vault";
    std::filesystem::create_directories(vault);
    ::chmod(pattern, 0755);

    namespace proto = ostrel_script::proto;
    const std::string start = proto::line_of(
        proto::ToWorker{proto::ToWorker::Start{"bench.py", "pass", vault.string(), {50'000'000, 10}}});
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
    std::filesystem::remove_all(pattern);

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
    return 0;
}
