#include "ostrel_core/fs/file.hpp"

#include <cerrno>

#include "ostrel_core/fs/calls.hpp"

namespace ostrel_core::fs {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    (void)close();
}

Status File::close() {
    if (fd_ < 0) return {};
    int fd = fd_;
    fd_ = -1;
    // On Linux the descriptor is gone even when close reports an error, so it is never retried.
    if (calls().close(fd) != 0) return std::unexpected(Error::os(errno));
    return {};
}

}  // namespace ostrel_core::fs
