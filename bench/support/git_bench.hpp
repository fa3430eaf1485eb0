// What the git benchmarks share: the git CLI in a folder with a home of its own and fixed identities,
// single timed runs and their median (runs on fresh copies of a repository cannot be repeated in place).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/timing.hpp"

namespace bench_git {

// The start of a shell command running git in `dir`, its configuration read from `home`.
inline std::string git_in(const std::filesystem::path& dir, const std::filesystem::path& home) {
    return "cd '" + dir.string() + "' && env HOME='" + home.string() +
           "' GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=B GIT_AUTHOR_EMAIL=b@example.org GIT_COMMITTER_NAME=B "
           "GIT_COMMITTER_EMAIL=b@example.org git ";
}

inline bool run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

template <class F>
double timed_ms(F&& f) {
    const auto t0 = bench_timing::Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(bench_timing::Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What starting a shell costs, taken off the peer's figures.
inline double shell_ms() {
    return median({timed_ms([] { (void)run("true"); }), timed_ms([] { (void)run("true"); }),
                   timed_ms([] { (void)run("true"); })});
}

}  // namespace bench_git
