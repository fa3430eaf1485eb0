/*
 * Turns raw results of the call table into Result and Status values, and loops where one read or
 * write may do only part of the work. Failures are taken from errno straight after the failing
 * call, before another call can overwrite it.
 */
#include "ostrel_core/fs/internal/low.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::fs::internal {

std::unexpected<Error> last_error() {
    return std::unexpected(Error::os(errno));
}

std::unexpected<Error> error_of(int code) {
    return std::unexpected(Error::os(code));
}

Error not_regular() {
    return Error::own(ErrorKind::Other, std::string(i18n::tr("it is not a regular file")));
}

Path beside(const Path& path, std::string_view name) {
    return path.parent() / name;
}

Result<Id> path_id(const Path& path) {
    auto c = c_path(path);
    if (!c) return std::unexpected(c.error());
    struct stat st;
    if (calls().lstat(*c, &st) != 0) return last_error();
    return Id{st.st_dev, st.st_ino};
}

Result<Id> file_id(const File& file) {
    struct stat st;
    if (calls().fstat(file.fd(), &st) != 0) return last_error();
    return Id{st.st_dev, st.st_ino};
}

// Two separate lookups, so a name changed between them can alter the answer.
Result<bool> same_id(const Path& a, const Path& b) {
    auto x = path_id(a);
    if (!x) return std::unexpected(x.error());
    auto y = path_id(b);
    if (!y) return std::unexpected(y.error());
    return *x == *y;
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = calls().write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        // Without this, a write that makes no progress would loop forever.
        if (n == 0) return error_of(EIO);
        // If 4 of 10 bytes went, the next round writes the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::size_t> read_full(int fd, char* buf, std::size_t n, off_t at) {
    std::size_t got = 0;
    while (got < n) {
        // pread leaves the descriptor's own offset alone, so the position is worked out: at 100
        // with 30 bytes got, it reads from 130.
        ssize_t r = calls().pread(fd, buf + got, n - got, at + static_cast<off_t>(got));
        if (r < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

void sync_folder_of(const Path& path) {
    Path folder = path.parent();
    // A bare file name has an empty parent, which open would refuse; "." names the same folder.
    if (folder.bytes().empty()) folder = Path(".");
    auto c = c_path(folder);
    if (!c) return;
    int fd = calls().open(*c, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    // Owns the descriptor from here, so it is closed on return.
    File dir(fd);
    (void)calls().fsync(dir.fd());
}

}  // namespace ostrel_core::fs::internal
