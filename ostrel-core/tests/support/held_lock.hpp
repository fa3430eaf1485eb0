// The settings lock held by another process for as long as the object lives: a forked child takes it and
// waits until the parent lets go.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "ostrel_core/settings/lock.hpp"

namespace ostrel_test {

// Two pipes join parent and child. The constructor blocks on the first until the child, which
// tries the lock with a zero wait, reports 'y' or 'n', so held() is settled once construction
// returns. Closing the second pipe tells the child to exit, and let_go, which the destructor also
// calls, then waits for that exit.
class HeldLock {
  public:
    explicit HeldLock(const ostrel_core::paths::Path& dir) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ < 0) throw std::runtime_error("fork failed");
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            auto got = ostrel_core::settings::lock_or_none(dir, std::chrono::milliseconds(0));
            char ok = got && *got && (*got)->held ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            // No byte is ever sent: this read returns at end of file, when the parent closes its
            // write end.
            char c;
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char ok = 'n';
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        held_ = ok == 'y';
    }
    ~HeldLock() { let_go(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return held_; }

    // A second call returns at once, because child_ is 0 after the first.
    void let_go() {
        if (child_ <= 0) return;
        ::close(release_);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = 0;
    }

  private:
    pid_t child_ = 0;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace ostrel_test
