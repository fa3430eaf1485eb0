// The system call filter on its own: a probe process under it tries each call the filter refuses and a few it
// must let through. The same probe without the filter, as root, shows that the refusals are the filter's.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/bpf.h>
#include <linux/sockios.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "quondel_script/filter.hpp"
#include "support/runner_process.hpp"

namespace runner_filter_test {

using runner_support::User;

// Read by the probe in its parent's memory (the same address after the fork).
long probe_target = 42;

// 0 when the call succeeded, else its errno.
int outcome(long result) {
    // errno counts only when the call failed, and it has to be read before another call can change
    // it. Callers that close or remove what they made do so only on success, or after taking the
    // outcome.
    return result < 0 ? errno : 0;
}

// `call` on a new pipe's read end, and on /dev/null opened for reading: its outcome.
template <typename Call>
int on_pipe(Call call) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    // The outcome is taken before the two closes, which could overwrite errno. If the pipe itself
    // cannot be made, the errno of that is returned in its place.
    const int result = outcome(call(fds[0]));
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
}

// A read-only descriptor is enough here: the shared lock and the read lease tried on it ask for no
// write access.
template <typename Call>
int on_null(Call call) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = outcome(call(fd));
    ::close(fd);
    return result;
}

// A read lock on all of /dev/null with the fcntl command `command`.
int lock_null(int command) {
    return on_null([command](int fd) {
        // Zeroed, so the start is 0 and the length 0, which means up to the end of the file. The
        // F_OFD_* commands also require l_pid to be 0.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        return ::fcntl(fd, command, &lock);
    });
}

// One row of the table. The call is a plain function pointer, so the lambdas in the rows capture
// nothing and get the parent's process id as their argument; they return 0 or an errno.
struct Attempt {
    const char* name;
    int (*call)(pid_t parent);
    int filtered;  // errno under the filter (0: allowed)
};

// Both tests index this table, and the probe runs it from top to bottom. A row that expects EPERM
// must not give EPERM to root without the filter, or the control test fails. That is why some rows
// use missing paths or null pointers: those fail with other errors, which tells the kernel's
// refusal from the filter's, and they change nothing.
const Attempt kAttempts[] = {
    {"ptrace of the parent",
     [](pid_t parent) { return outcome(::ptrace(PTRACE_SEIZE, parent, nullptr, nullptr)); }, EPERM},
    {"process_vm_readv of the parent",
     [](pid_t parent) {
         // Copies the parent's probe_target into a local of the probe; the global's address is
         // valid in the parent because a fork keeps the layout.
         long copy = 0;
         iovec local{&copy, sizeof copy};
         iovec remote{&probe_target, sizeof probe_target};
         return outcome(::process_vm_readv(parent, &local, 1, &remote, 1, 0));
     },
     EPERM},
    {"mount",
     [](pid_t) { return outcome(::mount(nullptr, "/quondel-no-such-folder", nullptr, MS_BIND, nullptr)); },
     EPERM},
    {"bpf",
     [](pid_t) {
         bpf_attr attr{};
         return outcome(::syscall(SYS_bpf, BPF_MAP_CREATE, &attr, sizeof attr));
     },
     EPERM},
    {"kill of the parent", [](pid_t parent) { return outcome(::kill(parent, 0)); }, EPERM},
    {"tgkill of the parent", [](pid_t parent) { return outcome(::syscall(SYS_tgkill, parent, parent, 0)); },
     EPERM},
    {"prlimit64 of the parent",
     [](pid_t parent) {
         // With a null new limit the call only reads the parent's limit, so it changes nothing
         // where it is allowed.
         rlimit limit{};
         return outcome(::prlimit(parent, RLIMIT_NOFILE, nullptr, &limit));
     },
     EPERM},
    {"socket",
     [](pid_t) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         if (fd >= 0) ::close(fd);
         return outcome(fd);
     },
     EPERM},
    {"execve",
     [](pid_t) {
         // The program does not exist, so without the filter the call fails and returns; a
         // successful execve would replace the probe and lose the remaining rows. The list holding
         // only a null serves as both arguments and environment.
         char* const argv[] = {nullptr};
         return outcome(::execve("/quondel-no-such-program", argv, argv));
     },
     EPERM},
    {"fork",
     [](pid_t) {
         // A clone with nothing but SIGCHLD is a plain fork. The new process must exit at once, or
         // it would go on through the table and write its own results into the pipe.
         const long child = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
         if (child == 0) ::_exit(0);
         if (child > 0) ::waitpid(static_cast<pid_t>(child), nullptr, 0);
         return outcome(child);
     },
     EPERM},
    {"unshare", [](pid_t) { return outcome(::unshare(CLONE_NEWUTS)); }, EPERM},
    {"memfd_create",
     [](pid_t) {
         const int fd = ::memfd_create("probe", MFD_CLOEXEC);
         if (fd >= 0) ::close(fd);
         return outcome(fd);
     },
     EPERM},
    {"setuid", [](pid_t) { return outcome(::syscall(SYS_setuid, ::getuid())); }, EPERM},
    {"ioctl TIOCSTI",
     [](pid_t) {
         // /dev/null is no terminal, so where the filter is absent the request fails without
         // pushing a character into anyone's input.
         const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
         char c = 'x';
         const int result = outcome(::ioctl(fd, TIOCSTI, &c));
         ::close(fd);
         return result;
     },
     EPERM},
    // Signals through a file: an owner, a signal of the caller's choice, the signal-driven mode.
    {"fcntl F_SETOWN of the parent",
     [](pid_t parent) { return on_pipe([&](int fd) { return ::fcntl(fd, F_SETOWN, parent); }); }, EPERM},
    {"fcntl F_SETOWN_EX of the parent",
     [](pid_t parent) {
         return on_pipe([&](int fd) {
             const f_owner_ex owner{F_OWNER_PID, parent};
             return ::fcntl(fd, F_SETOWN_EX, &owner);
         });
     },
     EPERM},
    {"fcntl F_SETSIG", [](pid_t) { return on_pipe([](int fd) { return ::fcntl(fd, F_SETSIG, SIGKILL); }); },
     EPERM},
    {"fcntl F_SETFL with O_ASYNC",
     [](pid_t) { return on_pipe([](int fd) { return ::fcntl(fd, F_SETFL, O_ASYNC | O_NONBLOCK); }); }, EPERM},
    {"ioctl FIOASYNC",
     [](pid_t) {
         return on_pipe([](int fd) {
             int on = 1;
             return ::ioctl(fd, FIOASYNC, &on);
         });
     },
     EPERM},
    {"ioctl FIOSETOWN",
     [](pid_t parent) { return on_pipe([&](int fd) { return ::ioctl(fd, FIOSETOWN, &parent); }); }, EPERM},
    {"ioctl SIOCSPGRP",
     [](pid_t parent) { return on_pipe([&](int fd) { return ::ioctl(fd, SIOCSPGRP, &parent); }); }, EPERM},
    // Locks and leases.
    {"flock", [](pid_t) { return on_null([](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB); }); }, EPERM},
    {"fcntl F_SETLK", [](pid_t) { return lock_null(F_SETLK); }, EPERM},
    {"fcntl F_SETLKW", [](pid_t) { return lock_null(F_SETLKW); }, EPERM},
    {"fcntl F_OFD_SETLK", [](pid_t) { return lock_null(F_OFD_SETLK); }, EPERM},
    {"fcntl F_OFD_SETLKW", [](pid_t) { return lock_null(F_OFD_SETLKW); }, EPERM},
    {"fcntl F_SETLEASE",
     [](pid_t) { return on_null([](int fd) { return ::fcntl(fd, F_SETLEASE, F_RDLCK); }); }, EPERM},
    // Another process's priority, scheduling, affinity and I/O priority, each set to what it is (the
    // parent is this test).
    {"setpriority of the parent",
     [](pid_t parent) {
         // getpriority() can return -1 as a genuine priority, so only errno, cleared beforehand,
         // tells a failure apart.
         errno = 0;
         const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(parent));
         return errno != 0 ? errno : outcome(::setpriority(PRIO_PROCESS, static_cast<id_t>(parent), nice));
     },
     EPERM},
    {"sched_setaffinity of the parent",
     [](pid_t parent) {
         cpu_set_t cpus;
         if (::sched_getaffinity(parent, sizeof cpus, &cpus) != 0) return errno;
         return outcome(::sched_setaffinity(parent, sizeof cpus, &cpus));
     },
     EPERM},
    {"sched_setscheduler of the parent",
     [](pid_t parent) {
         // Policy and parameters are both read first, so setting them again leaves the parent as
         // it was.
         sched_param param{};
         const int policy = ::sched_getscheduler(parent);
         if (policy < 0 || ::sched_getparam(parent, &param) != 0) return errno;
         return outcome(::sched_setscheduler(parent, policy, &param));
     },
     EPERM},
    {"sched_setparam of the parent",
     [](pid_t parent) {
         sched_param param{};
         if (::sched_getparam(parent, &param) != 0) return errno;
         return outcome(::sched_setparam(parent, &param));
     },
     EPERM},
    {"ioprio_set of the parent",
     [](pid_t parent) {
         // glibc offers no wrapper for the ioprio calls, hence the raw system calls and the
         // constant spelled out; 1 selects a single process.
         constexpr int kWhoProcess = 1;
         const long priority = ::syscall(SYS_ioprio_get, kWhoProcess, parent);
         if (priority < 0) return errno;
         return outcome(::syscall(SYS_ioprio_set, kWhoProcess, parent, priority));
     },
     EPERM},
    {"its own death signal", [](pid_t) { return outcome(::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0)); },
     EPERM},
    {"a thread",
     [](pid_t) {
         // std::thread reports a failed start by throwing, and the code of the exception is the
         // errno of that failure. Joining at once means no second thread is alive when the next
         // row runs.
         try {
             std::thread([] {}).join();
             return 0;
         } catch (const std::system_error& error) {
             return error.code().value();
         }
     },
     EPERM},
    // Kernel objects that outlive the call: SysV IPC, timers; and the mount table by id.
    // (Each made without the filter is removed again.)
    {"msgget",
     [](pid_t) {
         const int id = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
         if (id >= 0) ::msgctl(id, IPC_RMID, nullptr);
         return outcome(id);
     },
     EPERM},
    {"semget",
     [](pid_t) {
         const int id = ::semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
         if (id >= 0) ::semctl(id, 0, IPC_RMID);
         return outcome(id);
     },
     EPERM},
    {"shmget",
     [](pid_t) {
         const int id = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
         if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
         return outcome(id);
     },
     EPERM},
    {"msgctl", [](pid_t) { return outcome(::msgctl(0, IPC_STAT, nullptr)); }, EPERM},
    {"semop", [](pid_t) { return outcome(::semop(0, nullptr, 0)); }, EPERM},
    {"shmat", [](pid_t) { return outcome(::syscall(SYS_shmat, 0, nullptr, 0)); }, EPERM},
    {"timer_create",
     [](pid_t) {
         int timer = 0;  // the kernel's timer id
         sigevent event{};
         // The timer would notify nobody if it expired, and it is not armed in any case; only its
         // creation is tried.
         event.sigev_notify = SIGEV_NONE;
         const long made = ::syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer);
         if (made == 0) ::syscall(SYS_timer_delete, timer);
         return outcome(made);
     },
     EPERM},
    {"timerfd_create",
     [](pid_t) {
         const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
         if (fd >= 0) ::close(fd);
         return outcome(fd);
     },
     EPERM},
    {"statmount", [](pid_t) { return outcome(::syscall(457, nullptr, nullptr, 0, 0)); }, EPERM},
    {"listmount", [](pid_t) { return outcome(::syscall(458, nullptr, nullptr, 0, 0)); }, EPERM},
    // Memory made executable, however asked (each page made without the filter is unmapped again).
    {"mmap executable",
     [](pid_t) {
         void* made = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (made == MAP_FAILED) return errno;
         ::munmap(made, 4096);
         return 0;
     },
     EPERM},
    {"mprotect to executable",
     [](pid_t) {
         void* made = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (made == MAP_FAILED) return errno;
         // The page is mapped writable first, which the filter allows, so an EPERM here can only
         // come from the change to executable. It is saved before munmap() can alter errno.
         const int result = outcome(::mprotect(made, 4096, PROT_READ | PROT_EXEC));
         ::munmap(made, 4096);
         return result;
     },
     EPERM},
    {"pkey_mprotect to executable",
     [](pid_t) {
         void* made = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (made == MAP_FAILED) return errno;
         // A key of -1 makes this behave like mprotect(), so the row needs no protection key
         // support to be set up first.
         const int result = outcome(::syscall(SYS_pkey_mprotect, made, 4096, PROT_READ | PROT_EXEC, -1));
         ::munmap(made, 4096);
         return result;
     },
     EPERM},
    {"a file mapped executable",
     [](pid_t) {
         // The program's own file is one that can be opened for reading here and mapped
         // executable, so without the filter the mapping has no other reason to be refused.
         const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
         if (fd < 0) return errno;
         void* made = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
         const int result = made == MAP_FAILED ? errno : 0;
         if (made != MAP_FAILED) ::munmap(made, 4096);
         ::close(fd);
         return result;
     },
     EPERM},
    {"memory mapped for reading and writing",
     [](pid_t) {
         // The counterpart of the rows above: the same call without PROT_EXEC has to succeed, so
         // the filter must judge the protection bits and not refuse mmap() as a whole.
         void* made = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (made == MAP_FAILED) return errno;
         return outcome(::munmap(made, 4096));
     },
     0},
    // What the interpreter needs goes on working.
    {"kill of itself", [](pid_t) { return outcome(::kill(::getpid(), 0)); }, 0},
    {"clone3 (glibc falls back to clone)", [](pid_t) { return outcome(::syscall(SYS_clone3, nullptr, 0)); },
     ENOSYS},
    {"fcntl F_SETFL without O_ASYNC",
     [](pid_t) { return on_pipe([](int fd) { return ::fcntl(fd, F_SETFL, O_NONBLOCK); }); }, 0},
    {"sched_setaffinity of itself",
     [](pid_t) {
         // Process id 0 means the caller, which shows that the refusal for the parent depends on
         // the target and not on the call.
         cpu_set_t cpus;
         if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return errno;
         return outcome(::sched_setaffinity(0, sizeof cpus, &cpus));
     },
     0},
};

// Runs every attempt in a child process (as nobody when asked), under the filter or not; their outcomes.
std::vector<int> probe(User user, bool filtered) {
    int results[2];
    EXPECT_EQ(::pipe2(results, O_CLOEXEC), 0);
    // Taken before the fork, so the child has the id of the test process as the target of its
    // attempts.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups go first, then the group id, and the user id last, because giving up root earlier
        // would take away the right to change the others. It also comes before the filter, under
        // which setuid is refused. A test that does not run as root keeps its own user.
        if (user == User::nobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0)) {
            ::_exit(2);
        }
        // Exit status 3 stands for a filter that did not load and 2 for a failed change of user,
        // so the message below tells them apart.
        if (filtered && !quondel_script::load_filter()) ::_exit(3);
        for (const Attempt& attempt : kAttempts) {
            // Each result is written as soon as it is known. If an attempt ends the probe, the
            // results before it still arrive, and their number tells which row it was.
            const int result = attempt.call(parent);
            (void)!::write(results[1], &result, sizeof result);
        }
        ::_exit(0);
    }
    ::close(results[1]);
    std::vector<int> seen;
    int result = 0;
    // Reads until the child's end of the pipe is gone. The parent has closed its own write end
    // above; with that still open, this loop would wait for ever.
    while (::read(results[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result))
        seen.push_back(result);
    ::close(results[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // EXPECT and not ASSERT, since gtest's fatal assertions only work in functions that return
    // void.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe ended with status " << status;
    return seen;
}

class RunnerFilter : public testing::TestWithParam<User> {};

// Runs for both users, so the refusals are seen to hold whether or not the process has root's
// rights.
TEST_P(RunnerFilter, RefusesWhatReachesBeyondTheProcess) {
    const std::vector<int> seen = probe(GetParam(), true);
    // Fatal, because the loop pairs results with rows by index and means nothing when some are
    // missing.
    ASSERT_EQ(seen.size(), std::size(kAttempts));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(kAttempts[i].name);
        EXPECT_EQ(seen[i], kAttempts[i].filtered) << std::strerror(seen[i]);
    }
}

// Root is needed because an ordinary user would get EPERM from the kernel itself for several rows,
// which would prove nothing about the filter.
TEST(RunnerFilterControl, WithoutTheFilterRootMayDoEachOfThem) {
    ASSERT_EQ(::geteuid(), 0u) << "the test runs as root";
    const std::vector<int> seen = probe(User::own, false);
    ASSERT_EQ(seen.size(), std::size(kAttempts));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(kAttempts[i].name);
        // Rows that expect 0 or ENOSYS are skipped. For the others any result but EPERM will do:
        // execve, for instance, fails with ENOENT for its missing program.
        if (kAttempts[i].filtered == EPERM) {
            EXPECT_NE(seen[i], EPERM);
        }
    }
}

#if defined(__x86_64__)
// A call through another ABI of this machine; its result.
long other_abi_call(bool x32) {
    constexpr long kX32Bit = 0x40000000;  // __X32_SYSCALL_BIT
    long result = 0;
    if (x32) {
        // The x32 ABI shares the 64-bit entry and is told apart only by this bit in the call
        // number, so a filter that looks at the architecture alone would not notice it.
        result = ::syscall(kX32Bit | SYS_getpid);
    } else {
        // Numbers differ between the ABIs: 20 is getpid for i386 but writev for x86-64, so a
        // filter that compares numbers without the architecture would take one call for another.
        constexpr long kI386Getpid = 20;
        asm volatile("int $0x80" : "=a"(result) : "a"(kI386Getpid) : "memory");
    }
    return result;
}

// How a process under the filter ends when its main thread makes such a call while another thread lives:
// the other thread ends the process with status 7 after 3 s unless the call ended it first.
int status_after_other_abi(User user, bool x32) {
    const pid_t child = ::fork();
    if (child == 0) {
        // As in probe(), the user changes before the filter is loaded, and groups change before
        // the user id.
        if (user == User::nobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0)) {
            ::_exit(2);
        }
        // The filter is loaded only once the thread runs: a thread still starting meets the filter in its
        // own start-up (glibc registers it with the kernel's restartable sequences, a call the filter
        // refuses) and glibc ends the process with its own error, not the filter's signal.
        std::atomic<bool> started{false};
        // Detached, as nobody will join it: the main thread is expected to end the whole process,
        // and if only that thread ended, this one lives on to report it with status 7.
        std::thread([&started] {
            started.store(true);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ::_exit(7);
        }).detach();
        while (!started.load()) std::this_thread::yield();
        if (!quondel_script::load_filter()) ::_exit(3);
        // Should the call return, the main thread just pauses, and status 7 reports that case as
        // well once the other thread's sleep is over.
        other_abi_call(x32);
        ::pause();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST_P(RunnerFilter, ACallThroughAnotherAbiEndsTheWholeProcess) {
    for (const bool x32 : {true, false}) {
        SCOPED_TRACE(x32 ? "x32" : "int 0x80");
        if (!x32 && !runner_support::kernel_runs_i386()) continue;  // int 0x80 is a plain fault there
        const int status = status_after_other_abi(GetParam(), x32);
        // SIGSYS is the signal seccomp kills with. Seeing it as the status of the process shows
        // that both threads went, not just the one that made the call.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
            << "ended with status " << status << " (7: the call ended its thread only)";
    }
}
#endif

// Covers the tests that take a user; the control test stands outside the suite because it makes
// sense for root alone.
INSTANTIATE_TEST_SUITE_P(Users, RunnerFilter, testing::Values(User::own, User::nobody),
                         [](const testing::TestParamInfo<User>& info) {
                             return runner_support::user_name(info.param);
                         });

}  // namespace runner_filter_test
