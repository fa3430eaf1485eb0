// A program run as a new process for its wall time, its output read through a pipe (not /dev/null, which
// rg treats as a request to stop early): how the benchmarks time a peer tool beside the program.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench_peer {

// The wall time from start to exit, the first 4 KiB of the output, and whether it exited with 0; and the
// moment it was started, for a program that tells when it reached a point of its own.
struct Ran {
    std::chrono::steady_clock::time_point started;
    double ms = 0;
    std::string out;
    bool ok = false;
};

inline Ran run(const std::vector<std::string>& argv) {
    Ran r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    r.started = t0;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (failed == 0) {
        char buf[65536];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
            if (r.out.size() < 4096) r.out.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    close(fds[0]);
    return r;
}

// The machine's load averages over 1, 5 and 15 minutes, as a benchmark prints them beside its figures.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %.1f %.1f", one, five, fifteen);
    return buf;
}

}  // namespace bench_peer
