// Writing a long copy past the page cache. A copy made to be kept (a note's snapshot) is seldom read back
// soon; written through the cache, a long one first takes as much memory again for the cache, page by
// page, which costs more than the disk's own time. Written straight from a small aligned buffer, it takes
// none. Where the file system or the kernel refuses that (alignment, a file system without direct writes),
// the rest goes the usual way.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/internal/low.hpp"

namespace ostrel_core::fs::internal {

namespace {

// Shorter texts go through the cache: for them the cache costs little and a direct write waits more.
constexpr std::size_t kDirectFrom = std::size_t{1} << 20;
// Bytes per direct write: a multiple of every block size a disk has.
constexpr std::size_t kDirectPiece = std::size_t{4} << 20;
constexpr std::size_t kDirectAlign = 4096;

struct FreeAligned {
    void operator()(char* p) const { std::free(p); }
};

// Writes the aligned head of `bytes` with direct writes, as far as they go; gives how much went. An error
// other than a refusal of the direct way ends it.
Result<std::size_t> write_direct(int fd, std::string_view bytes) {
    const std::size_t whole = bytes.size() / kDirectAlign * kDirectAlign;
    std::unique_ptr<char, FreeAligned> buf(
        static_cast<char*>(std::aligned_alloc(kDirectAlign, std::min(kDirectPiece, whole))));
    if (!buf) return 0;
    std::size_t done = 0;
    while (done < whole) {
        const std::size_t n = std::min(kDirectPiece, whole - done);
        std::memcpy(buf.get(), bytes.data() + done, n);
        ssize_t wrote = calls().write(fd, buf.get(), n);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno == EINVAL) return done;
        if (wrote < 0) return last_error();
        if (wrote == 0) return error_of(EIO);
        done += static_cast<std::size_t>(wrote);
        // A short count leaves the file's end unaligned: the rest goes the usual way.
        if (static_cast<std::size_t>(wrote) < n) return done;
    }
    return done;
}

}  // namespace

Status write_aside(int fd, std::string_view bytes) {
    const int flags = bytes.size() < kDirectFrom ? -1 : ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) return write_all(fd, bytes);
    auto went = write_direct(fd, bytes);
    if (::fcntl(fd, F_SETFL, flags) != 0) return last_error();
    if (!went) return std::unexpected(went.error());
    return write_all(fd, bytes.substr(*went));
}

}  // namespace ostrel_core::fs::internal
