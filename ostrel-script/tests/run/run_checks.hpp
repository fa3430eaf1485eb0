// What the tests of runs check on a run and on its runner process.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <string>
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

}  // namespace ostrel_script::testing
