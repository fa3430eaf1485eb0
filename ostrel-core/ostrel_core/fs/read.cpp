// Reading files: opening regular files only, whole texts, file starts, identities and birth times.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/internal/low.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::fs {

using internal::c_path;
using internal::last_error;

namespace {

// Reads from the current position until the end, or until `limit` bytes are there. The file's length
// sizes the buffer: the vault keeps every note's text for as long as it is open, so a note of a few KB must
// not hold a chunk-sized buffer, and zero-filling chunks for small files would dominate opening a vault.
Status read_into(const File& file, std::string& out, std::size_t limit) {
    constexpr std::size_t kChunk = 65536;
    struct stat st;
    if (calls().fstat(file.fd(), &st) == 0 && st.st_size > 0) {
        std::size_t expect =
            std::min(static_cast<std::size_t>(st.st_size), limit - std::min(limit, out.size()));
        // One byte more, so that the read that finds the end needs no bigger buffer.
        out.reserve(out.size() + expect + 1);
    }
    while (out.size() < limit) {
        std::size_t old = out.size();
        std::size_t room = out.capacity() - old;
        std::size_t want = std::min(room > 0 ? room : kChunk, limit - old);
        out.resize(old + want);
        ssize_t n = calls().read(file.fd(), out.data() + old, want);
        if (n < 0) {
            out.resize(old);
            if (errno == EINTR) continue;
            return last_error();
        }
        out.resize(old + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    return {};
}

}  // namespace

Result<File> open_regular(const Path& path, int flags, bool follow) {
    auto c = c_path(path);
    if (!c) return std::unexpected(c.error());
    struct stat st;
    if ((follow ? calls().stat(*c, &st) : calls().lstat(*c, &st)) != 0) return last_error();
    if (!S_ISREG(st.st_mode)) return std::unexpected(internal::not_regular());
    // Non-blocking: a FIFO put in the file's place after the test must not hang the open.
    int fd = calls().open(*c, flags | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW), 0);
    if (fd < 0) return last_error();
    File file(fd);
    if (calls().fstat(fd, &st) != 0) return last_error();
    if (!S_ISREG(st.st_mode)) return std::unexpected(internal::not_regular());
    return file;
}

Result<File> open_read(const Path& path) {
    return open_regular(path, O_RDONLY, true);
}

Result<std::string> read_text(const Path& path) {
    auto file = open_read(path);
    if (!file) return std::unexpected(file.error());
    std::string out;
    if (auto r = read_into(*file, out, std::string::npos); !r) return std::unexpected(r.error());
    if (!text::is_valid_utf8(out)) {
        return std::unexpected(Error::own(ErrorKind::InvalidData, "the file is not valid UTF-8 text"));
    }
    return out;
}

Result<Start> read_start(const Path& path, std::size_t limit) {
    auto file = open_read(path);
    if (!file) return std::unexpected(file.error());
    Start start;
    std::size_t want = limit == std::string::npos ? limit : limit + 1;
    if (auto r = read_into(*file, start.bytes, want); !r) return std::unexpected(r.error());
    if (start.bytes.size() > limit) {
        start.bytes.resize(limit);
        start.more = true;
    }
    return start;
}

Result<bool> is_open_file(const File& file, const Path& path) {
    auto a = internal::file_id(file);
    if (!a) return std::unexpected(a.error());
    auto b = internal::path_id(path);
    if (!b) return std::unexpected(b.error());
    return *a == *b;
}

bool same_file(const Path& a, const Path& b) {
    return internal::same_id(a, b).value_or(false);
}

Result<std::chrono::system_clock::time_point> birth_time(const Path& path) {
    auto c = c_path(path);
    if (!c) return std::unexpected(c.error());
    struct statx stx {};
    if (calls().statx(*c, 0, STATX_BTIME, &stx) != 0) return last_error();
    if ((stx.stx_mask & STATX_BTIME) == 0) {
        return std::unexpected(Error::own(ErrorKind::Other, "the file system keeps no creation time"));
    }
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(
        seconds(stx.stx_btime.tv_sec) + nanoseconds(stx.stx_btime.tv_nsec)));
}

}  // namespace ostrel_core::fs
