// Runs an operation once for every k and errno of the fault set, failing the k-th system call, until a run
// no longer reaches k; a fresh folder each time.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/faulty_calls.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_test {

// What one run saw.
struct FaultRun {
    std::uint64_t k;
    int code;
    std::string failed_call;  // empty when no call failed
    bool removal_failed;      // a clean-up removal failed: hidden leftovers are allowed
};

inline constexpr int kFaultCodes[] = {EIO, ENOSPC, EEXIST, EXDEV, EINVAL, EPERM};

// `setup(folder)` prepares a fresh folder; `run(folder)` gives the operation's result; `check(folder, result,
// run)` asserts the invariants.
template <class Setup, class Run, class Check>
void for_each_fault(const Calls& base, Setup setup, Run run, Check check) {
    for (int code : kFaultCodes) {
        for (std::uint64_t k = 1;; ++k) {
            ASSERT_LT(k, 500u) << "the operation never ends";
            TempFolder folder;
            setup(folder);
            FaultRun seen{k, code, "", false};
            auto result = [&] {
                FaultyCalls faults(base, k, code);
                auto r = run(folder);
                seen.failed_call = std::string(faults.failed_call());
                seen.removal_failed = faults.removal_failed();
                return r;
            }();
            SCOPED_TRACE("call " + std::to_string(k) + " (" + (seen.failed_call.empty() ? "none" : seen.failed_call) +
                         ") fails with " + ::strerrorname_np(code));
            check(folder, result, seen);
            if (::testing::Test::HasFatalFailure()) return;
            if (seen.failed_call.empty()) break;
        }
    }
}

}  // namespace ostrel_test
