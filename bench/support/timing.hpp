// Timing for benchmarks on a shared machine: wall and CPU time of the best of several runs, and whether a
// peer tool is installed.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>

namespace bench_timing {

using Clock = std::chrono::steady_clock;

// CPU time of this process and its finished children in ms: on a shared machine wall time also counts
// waiting for a core.
inline double cpu_ms() {
    double ms = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage ru{};
        getrusage(who, &ru);
        ms += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    }
    return ms;
}

// The page faults this process has taken that needed no reading: how often the kernel filled memory new
// to it.
inline long minor_faults() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_minflt;
}

inline double last_cpu = 0;

// The best wall time of `runs` calls; `last_cpu` gets the best CPU time.
template <class F>
inline double best_ms(int runs, F&& f) {
    double best = 1e300;
    last_cpu = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double c0 = cpu_ms();
        auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        last_cpu = std::min(last_cpu, cpu_ms() - c0);
    }
    return best;
}

// The median wall time of 10 calls after one warm-up call.
template <class F>
inline double median_ms(F&& f) {
    f();
    double ms[10];
    for (double& m : ms) m = best_ms(1, f);
    std::sort(std::begin(ms), std::end(ms));
    return ms[5];
}

// Whether `tool` is on the PATH.
inline bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace bench_timing
