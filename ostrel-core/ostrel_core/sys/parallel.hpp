// Sharing a list of independent jobs between a few threads. Saving, snapshots, the folder scan, the rows
// for bases and the line search all go through `for_each_index`, so that a thread the system will not give
// (a process limit, a machine out of resources) only means fewer helpers: the calling thread then does the
// work itself, and nothing is thrown.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace ostrel_core::sys {

// Runs `work(i)` once for every `i` below `count` on up to `threads` threads, the calling one among them;
// each thread takes the next index still open. Returns when every job is done and every helper thread has
// ended. With one thread, one job or no
// helper to be had, everything runs on the calling thread, in index order. An exception thrown by a job
// (on any thread) comes out of the call on the calling thread.
void for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);

// The number of cores the calling thread may run on: those of its CPU affinity (a `taskset`, a
// container's cpuset), else the machine's, and no more than its cgroup's CPU quota (cpu.max) gives; at
// least 1. Work shared between threads is sized by this, not by the machine's count.
unsigned cores();

// `allowed` cores cut to what a cgroup's cpu.max line ("QUOTA PERIOD", or "max PERIOD" for no quota)
// gives, a part of a core counting as one; at least 1. A line not of that form leaves `allowed`.
unsigned cores_within(unsigned allowed, std::string_view cpu_max);

// Starts a detached thread running `body`; false when the system cannot start one.
bool start_detached(std::function<void()> body);

// For tests: while alive, no thread can be started through this file (as under a process limit of zero).
class NoThreads {
  public:
    NoThreads();
    ~NoThreads();
    NoThreads(const NoThreads&) = delete;
    NoThreads& operator=(const NoThreads&) = delete;
};

}  // namespace ostrel_core::sys
