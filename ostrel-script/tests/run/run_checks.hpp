// What the tests of runs check on a run and on its runner process.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "ostrel_script/run/run.hpp"

namespace ostrel_script::testing {

// Why the run failed, or "(not failed)".
inline std::string failed_why(const run::Run& r) {
    auto* f = std::get_if<run::State::Failed>(&r.state().v);
    return f ? f->why : "(not failed)";
}

// True once the process is gone for good, reaped and not a zombie (waited at most 3 s).
inline bool process_gone(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// How much the resident memory of this process rose above where it was when made, at its highest, in KiB:
// the peak is reset then, so that what came before does not hide it. Under the address sanitizer a large
// block of the heap costs its shadow memory too, an eighth of its size, written when the block is made and
// again when it is given back: `share` scales a bound by that.
class PeakMemory {
  public:
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = field("VmRSS:");
    }
    long above_start_kib() const { return field("VmHWM:") - start_; }
    static long share(long kib) {
#if defined(__SANITIZE_ADDRESS__)
        return kib + kib / 4;
#else
        return kib;
#endif
    }

  private:
    static long field(std::string_view name) {
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word) {
            if (word == name) {
                long kib = 0;
                status >> kib;
                return kib;
            }
        }
        return 0;
    }
    long start_ = 0;
};

}  // namespace ostrel_script::testing
