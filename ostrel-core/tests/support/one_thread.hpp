// Forking a test process safely: a child forked while another thread of the parent holds a lock waits on
// it forever.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstddef>

namespace ostrel_test {

// The threads of this process. A child forked to go on running test code (a crash child, a scenario run as
// another user) needs the test process to have no second thread then: one that held a lock at the fork (of
// the allocator, of a watcher's queue) would leave the child waiting on it forever, and the test hanging
// instead of failing.
inline std::size_t threads_now() {
    DIR* dir = ::opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    std::size_t n = 0;
    while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
    ::closedir(dir);
    return n;
}

// Whether this process is down to its one thread, waiting up to `limit_ms` for it. A thread just joined
// can still be listed for a moment: the join returns when the kernel clears the thread's id, a little
// before it takes the thread off the process's list. A script run's threads outlive the run by up to a
// few seconds, until its runner has ended.
inline bool single_thread_soon(int limit_ms = 2000) {
    for (int i = 0; i < limit_ms; ++i) {
        if (threads_now() <= 1) return true;
        ::usleep(1000);
    }
    return false;
}

}  // namespace ostrel_test
