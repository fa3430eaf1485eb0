/*
 * Takes a lock by hard-linking a file of its own to the lock's name, writes the content through
 * the descriptor still open on that file, and renames the lock onto its target. The fields are
 * filled once the link stands, so after a failed take the destructor finds no descriptor and does
 * nothing.
 */
#include "ostrel_git/repo/own_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo {

namespace own_lock_cpp {

// Makes the folders above `path` that are missing; the errno of a failure, else 0.
int folders_above(const std::string& path) {
    // For "/r/.git/x.lock" this tries "/r", then "/r/.git"; the last name is left for the link,
    // and a folder already there is no failure.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    }
    return 0;
}

}  // namespace own_lock_cpp

int OwnLock::take(std::string lock, std::string pin) {
    (void)::unlink(pin.c_str());
    const int fd = ::open(pin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    holding_pinned(lock, pin);
    int code = ::link(pin.c_str(), lock.c_str()) == 0 ? 0 : errno;
    // Missing folders are the one failure worth a second try; EEXIST goes straight back to the
    // caller.
    if (code == ENOENT && own_lock_cpp::folders_above(lock) == 0)
        code = ::link(pin.c_str(), lock.c_str()) == 0 ? 0 : errno;
    if (code != 0) {
        (void)::close(fd);
        (void)::unlink(pin.c_str());
        released(lock);
        return code;
    }
    lock_ = std::move(lock);
    pin_ = std::move(pin);
    fd_ = fd;
    return 0;
}

int OwnLock::put(std::string_view bytes, const std::string& target) {
    if (fd_ < 0) return EBADF;
    if (::ftruncate(fd_, 0) != 0) return errno;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd_) != 0 || ::rename(lock_.c_str(), target.c_str()) != 0) return errno;
    renamed_ = true;
    return 0;
}

OwnLock::~OwnLock() {
    if (fd_ < 0) return;
    (void)::close(fd_);
    // Once renamed, the lock's name is free and may already hold another program's lock, so it
    // must not be unlinked.
    if (!renamed_) (void)::unlink(lock_.c_str());
    (void)::unlink(pin_.c_str());
    released(lock_);
}

}  // namespace ostrel_git::repo
