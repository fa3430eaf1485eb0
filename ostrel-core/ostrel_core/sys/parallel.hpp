// Sharing a list of independent jobs between a few threads. Saving, snapshots, the folder scan, the rows
// for bases and the line search all go through `for_each_index`, so that a thread the system will not give
// (a process limit, a machine out of resources) only means fewer helpers: the calling thread then does the
// work itself, and nothing is thrown.
#pragma once

#include <cstddef>
#include <functional>

namespace ostrel_core::sys {

// Runs `work(i)` once for every `i` below `count` on up to `threads` threads, the calling one among them;
// each thread takes the next index still open. Returns when every job is done and every helper thread has
// ended. With one thread, one job or no
// helper to be had, everything runs on the calling thread, in index order. An exception thrown by a job
// (on any thread) comes out of the call on the calling thread.
void for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);

// The number of cores the calling thread may run on: those of its CPU affinity (a `taskset`, a
// container's cpuset), else the machine's; at least 1.
unsigned cores();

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
