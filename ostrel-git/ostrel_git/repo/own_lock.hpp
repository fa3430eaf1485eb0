// git's lock of a file taken by the app's step itself, where libgit2 would take it unseen: the step's record
// notes the lock before it is there, so a cut-off step leaves no lock of its own that a later start could
// take for another program's, however much was written into it.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_git::repo {

// The step first makes a file of its own (its pin, under a name no other program uses), notes it in its
// record as the lock, then links it to the lock's name, which succeeds only where there is no lock, as git's
// own making of the lock does. Whatever way it ends, the lock (unless it was renamed into place) and the pin
// go, and the record notes the lock as given up.
class OwnLock {
  public:
    OwnLock() = default;
    ~OwnLock();
    OwnLock(const OwnLock&) = delete;
    OwnLock& operator=(const OwnLock&) = delete;
    // Takes the lock `lock` through the pin `pin`, making the lock's missing folders: 0, else the errno
    // (EEXIST: a lock is there).
    int take(std::string lock, std::string pin);
    // Writes `bytes` as the lock's whole content and renames the lock, synced, onto `target`: 0, else the
    // errno.
    int put(std::string_view bytes, const std::string& target);

  private:
    std::string lock_;
    std::string pin_;
    int fd_ = -1;
    bool renamed_ = false;
};

}  // namespace ostrel_git::repo
