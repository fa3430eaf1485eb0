// Sharing jobs between threads: every job runs once, a job's exception reaches the caller, and where no
// thread can be started the calling thread does all the work instead of failing.
#include "ostrel_core/sys/parallel.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace parallel_test {

using ostrel_core::sys::cores;
using ostrel_core::sys::for_each_index;

struct Ran {
    std::vector<int> times;
    std::vector<std::size_t> order;
    bool all_on_caller = true;
};

Ran run(std::size_t count, std::size_t threads) {
    Ran ran;
    ran.times.assign(count, 0);
    std::mutex lock;
    const auto caller = std::this_thread::get_id();
    for_each_index(count, threads, [&](std::size_t i) {
        std::lock_guard hold(lock);
        ++ran.times[i];
        ran.order.push_back(i);
        if (std::this_thread::get_id() != caller) ran.all_on_caller = false;
    });
    return ran;
}

TEST(ForEachIndex, EveryJobRunsOnce) {
    struct Case {
        std::size_t count;
        std::size_t threads;
        bool refused;  // no thread can be started
    };
    const Case cases[] = {{0, 4, false},  {1, 4, false},  {5, 1, false}, {200, 4, false},
                          {3, 16, false}, {200, 4, true}, {0, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " jobs, " + std::to_string(c.threads) + " threads" +
                     (c.refused ? ", none to be had" : ""));
        std::optional<ostrel_core::sys::NoThreads> none;
        if (c.refused) none.emplace();
        Ran ran = run(c.count, c.threads);
        EXPECT_EQ(ran.times, std::vector<int>(c.count, 1));
        if (c.refused || c.threads == 1) {
            EXPECT_TRUE(ran.all_on_caller);
            for (std::size_t i = 0; i < ran.order.size(); ++i) EXPECT_EQ(ran.order[i], i);
        }
    }
}

TEST(ForEachIndex, AJobsExceptionReachesTheCaller) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "on the calling thread" : "on helper threads");
        std::optional<ostrel_core::sys::NoThreads> none;
        if (refused) none.emplace();
        std::atomic<int> done{0};
        EXPECT_THROW(for_each_index(64, 4,
                                    [&](std::size_t i) {
                                        if (i == 37) throw std::runtime_error("job 37");
                                        ++done;
                                    }),
                     std::runtime_error);
    }
}

// Under a process limit of zero (an ordinary user: the limit does not bind root), starting a thread fails;
// the jobs still all run, on the calling thread, and nothing is thrown.
// The cores are those the thread may run on (as under taskset), not the machine's.
TEST(Cores, FollowTheThreadsAffinity) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(cores(), static_cast<unsigned>(CPU_COUNT(&before)));
    // On a thread of its own, so that the test's thread keeps its cores whatever happens.
    std::thread([&] {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &before)) continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            EXPECT_EQ(cores(), 1u);
            return;
        }
    }).join();
}

// A container's CPU quota (cgroup cpu.max, "QUOTA PERIOD") bounds the cores as its CPU set does: a part of
// a core counts as one, no quota or a line not of that form leaves the cores allowed.
TEST(Cores, FollowACgroupsQuota) {
    struct Case {
        unsigned allowed;
        const char* cpu_max;
        unsigned want;
    };
    const Case cases[] = {
        {8, "max 100000\n", 8},   {8, "200000 100000\n", 2}, {8, "150000 100000", 2},
        {8, "50000 100000\n", 1}, {2, "400000 100000\n", 2}, {8, "", 8},
        {8, "200000\n", 8},       {8, "x 100000\n", 8},      {8, "0 100000\n", 8},
        {0, "max 100000\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.allowed) + " allowed, cpu.max \"" + c.cpu_max + "\"");
        EXPECT_EQ(ostrel_core::sys::cores_within(c.allowed, c.cpu_max), c.want);
    }
}

TEST(ForEachIndex, NoThreadUnderAProcessLimitMeansTheCallerWorks) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        std::string result;
        if (geteuid() == 0) {
            passwd* nobody = getpwnam("nobody");
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                result = "no ordinary user";
        }
        rlimit none{0, 0};
        if (result.empty() && setrlimit(RLIMIT_NPROC, &none) != 0) result = "no limit";
        if (result.empty()) {
            try {
                Ran ran = run(64, 4);
                result =
                    ran.times == std::vector<int>(64, 1) && ran.all_on_caller ? "ok" : "jobs went astray";
            } catch (const std::exception& e) {
                result = std::string("thrown: ") + e.what();
            }
        }
        (void)!::write(fds[1], result.data(), result.size());
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(out, "ok");
}

}  // namespace parallel_test
