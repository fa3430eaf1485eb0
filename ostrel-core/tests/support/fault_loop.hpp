// Runs an operation once for every k and errno of the fault set, failing the k-th system call, until a run
// no longer reaches k; a fresh folder each time; and once for every k cutting the k-th write short, which
// a writer must carry on from (no call fails then). The k a test build takes are chosen as in
// kill_points.hpp.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/faulty_calls.hpp"
#include "support/kill_points.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_test {

// What one run saw.
struct FaultRun {
    std::uint64_t k;
    int code;
    std::string failed_call;  // empty when no call failed
    bool removal_failed;      // a clean-up removal failed: hidden leftovers are allowed
    bool shortened;           // a write was cut short (code FaultyCalls::kShort)
};

inline constexpr int kFaultCodes[] = {EIO, ENOSPC, EEXIST, EXDEV, EINVAL, EPERM, FaultyCalls::kShort};

// `setup(folder)` prepares a fresh folder; `run(folder)` gives the operation's result; `check(folder, result,
// run)` asserts the invariants.
template <class Setup, class Run, class Check>
void for_each_fault(const Calls& base, Setup setup, Run run, Check check) {
    for (int code : kFaultCodes) {
        KillRun ran;
        for (KillWalk walk; !walk.done(); walk.next(ran)) {
            const std::uint64_t k = walk.k();
            ASSERT_LT(k, 500u) << "the operation never ends";
            TempFolder folder;
            setup(folder);
            FaultRun seen{k, code, "", false, false};
            auto result = [&] {
                FaultyCalls faults(base, k, code);
                auto r = run(folder);
                seen.failed_call = std::string(faults.failed_call());
                seen.removal_failed = faults.removal_failed();
                seen.shortened = faults.shortened();
                ran = KillRun{!faults.fired(), faults.count()};
                return r;
            }();
            SCOPED_TRACE(code == FaultyCalls::kShort
                             ? "write " + std::to_string(k) + (seen.shortened ? " is cut short" : " is whole")
                             : "call " + std::to_string(k) + " (" +
                                   (seen.failed_call.empty() ? "none" : seen.failed_call) + ") fails with " +
                                   ::strerrorname_np(code));
            check(folder, result, seen);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// Runs the operation in a forked child that dies at its k-th system call, for every k until the operation
// completes; `check(folder, k)` then looks at what the crash left behind. What a real crash may leave on the
// disk beyond the calls made (unflushed data) is not played here.
template <class Setup, class Run, class Check>
void for_each_crash(const Calls& base, Setup setup, Run run, Check check) {
    KillRun ran;
    for (KillWalk walk; !walk.done(); walk.next(ran)) {
        const std::uint64_t k = walk.k();
        ASSERT_LT(k, 500u) << "the operation never ends";
        TempFolder folder;
        setup(folder);
        SharedCount calls;
        ASSERT_TRUE(single_thread_soon()) << "a second thread runs while the crash child is forked";
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            FaultyCalls faults(base, k, FaultyCalls::kDie);
            (void)run(folder);
            calls.set(faults.count());
            ::_exit(3);  // k was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ran = WEXITSTATUS(status) == 3 ? KillRun{true, calls.get()} : KillRun{false, 0};
        SCOPED_TRACE("dies at call " + std::to_string(k));
        check(folder, k);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace ostrel_test
