// A call table under which a process dies right before its k-th call that changes the disk, as in a crash
// or power cut (for forked children); a write it dies at is cut short, half of its bytes written. Dying
// before a call that only reads leaves what dying before the next change leaves, so those calls are not
// counted: crash matrices stay short.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "ostrel_core/fs/calls.hpp"
#include "support/kill_points.hpp"

namespace ostrel_test {

struct DieAtChange {
    static inline std::uint64_t k = 0;
    static inline std::uint64_t count = 0;
    // The calls passed on to (a file system of another kind can be played here).
    static inline ostrel_core::fs::Calls base = ostrel_core::fs::real_calls();
    static void step() {
        if (++count == k) ::_exit(0);
    }
    static ostrel_core::fs::Calls table() {
        ostrel_core::fs::Calls c = base;
        c.open = [](const char* p, int f, mode_t m) {
            if (f & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) step();
            return base.open(p, f, m);
        };
        // A process dies in the middle of a write as well: part of the bytes reach the file.
        c.write = [](int fd, const void* b, size_t n) {
            if (count + 1 == k && n >= 2) (void)base.write(fd, b, n / 2);
            return step(), base.write(fd, b, n);
        };
        c.fsync = [](int fd) { return step(), base.fsync(fd); };
        c.rename = [](const char* a, const char* b) { return step(), base.rename(a, b); };
        c.rename_noreplace = [](const char* a, const char* b) { return step(), base.rename_noreplace(a, b); };
        c.rename_exchange = [](const char* a, const char* b) { return step(), base.rename_exchange(a, b); };
        c.link = [](const char* a, const char* b) { return step(), base.link(a, b); };
        c.unlink = [](const char* p) { return step(), base.unlink(p); };
        c.mkdir = [](const char* p, mode_t m) { return step(), base.mkdir(p, m); };
        c.rmdir = [](const char* p) { return step(), base.rmdir(p); };
        c.fchmod = [](int fd, mode_t m) { return step(), base.fchmod(fd, m); };
        c.fsetxattr = [](int fd, const char* n, const void* v, size_t s, int f) {
            return step(), base.fsetxattr(fd, n, v, s, f);
        };
        c.flock = [](int fd, int op) { return step(), base.flock(fd, op); };
        return c;
    }
};

// Runs `work` in a forked child under `DieAtChange` over `base`, dying right before its k-th change of the
// disk: whether the child died there or got through `work` (k lay past its last change), and then how many
// changes it made; none when the child could not be run or did not exit.
template <class Work>
std::optional<KillRun> ran_to_end(std::uint64_t k, const ostrel_core::fs::Calls& base, Work work) {
    SharedCount changes;
    if (!single_thread_soon()) {
        ADD_FAILURE() << "a second thread runs while the crash child is forked";
        return std::nullopt;
    }
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        DieAtChange::k = k;
        DieAtChange::count = 0;
        DieAtChange::base = base;
        {
            ostrel_core::fs::CallsScope scope(DieAtChange::table());
            work();
        }
        changes.set(DieAtChange::count);
        ::_exit(3);  // k was never reached
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
    if (WEXITSTATUS(status) != 3) return KillRun{false, 0};
    return KillRun{true, changes.get()};
}

}  // namespace ostrel_test
