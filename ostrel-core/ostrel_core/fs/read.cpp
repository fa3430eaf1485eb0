// Reading files: opening regular files only, whole texts, file starts, identities and birth times.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/internal/low.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::fs {

using internal::c_path;
using internal::last_error;

namespace {

// Appends up to `want` bytes read from `fd` at its position: the number read (0 at the end), or -1 with
// errno. The new room is not zero-filled first: reading fills it.
ssize_t read_more(int fd, std::string& out, std::size_t want) {
    ssize_t got = 0;
    // The room's start is taken before the call: after growing the buffer, g++ 12's library passes the
    // new capacity rather than the size asked for.
    const std::size_t old = out.size();
    out.resize_and_overwrite(old + want, [&](char* data, std::size_t) {
        do {
            got = calls().read(fd, data + old, want);
        } while (got < 0 && errno == EINTR);
        return old + (got > 0 ? static_cast<std::size_t>(got) : 0);
    });
    return got;
}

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
        std::size_t room = out.capacity() - out.size();
        ssize_t n = read_more(file.fd(), out, std::min(room > 0 ? room : kChunk, limit - out.size()));
        if (n < 0) return last_error();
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

Result<std::string> read_text(const File& file) {
    std::string out;
    if (auto r = read_into(file, out, std::string::npos); !r) return std::unexpected(r.error());
    if (!text::is_valid_utf8(out)) {
        return std::unexpected(Error::own(ErrorKind::InvalidData, "the file is not valid UTF-8 text"));
    }
    return out;
}

Result<Placed> place_of(const Path& path) {
    auto c = c_path(path);
    if (!c) return std::unexpected(c.error());
    const int fd = calls().open(*c, O_PATH | O_CLOEXEC, 0);
    if (fd < 0) return last_error();
    Placed placed{File(fd), Path(), {}};
    if (calls().fstat(fd, &placed.st) != 0) return last_error();
    // A file unlinked meanwhile has no real path left (the kernel names it "… (deleted)").
    if (placed.st.st_nlink == 0) return std::unexpected(Error::os(ENOENT));
    std::string real(PATH_MAX, '\0');
    const ssize_t n = calls().readlink(placed_path(placed).bytes().c_str(), real.data(), real.size());
    if (n < 0) return last_error();
    if (static_cast<std::size_t>(n) >= real.size() || real[0] != '/')
        return std::unexpected(Error::os(ENAMETOOLONG));
    real.resize(static_cast<std::size_t>(n));
    placed.real = Path(std::move(real));
    return placed;
}

Result<File> open_placed(const Placed& placed) {
    if (!S_ISREG(placed.st.st_mode)) return std::unexpected(internal::not_regular());
    const int fd = calls().open(placed_path(placed).bytes().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return last_error();
    File file(fd);
    struct stat st;
    if (calls().fstat(fd, &st) != 0) return last_error();
    if (st.st_dev != placed.st.st_dev || st.st_ino != placed.st.st_ino)
        return std::unexpected(Error::os(ESTALE));
    return file;
}

Path placed_path(const Placed& placed) {
    return Path("/proc/self/fd/" + std::to_string(placed.place.fd()));
}

Result<StampedText> read_stamped_text(const Path& path) {
    auto c = c_path(path);
    if (!c) return std::unexpected(c.error());
    // Non-blocking: a FIFO put in the file's place after it was listed must not hang the open.
    const int fd = calls().open(*c, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return last_error();
    return read_stamped_text(File(fd));
}

Result<StampedText> read_stamped_text(const File& file) {
    const int fd = file.fd();
    struct stat st;
    if (calls().fstat(fd, &st) != 0) return last_error();
    if (!S_ISREG(st.st_mode)) return std::unexpected(internal::not_regular());
    StampedText out;
    const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    out.time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
    out.size = static_cast<std::uint64_t>(st.st_size);
    // One byte more than the length, so that the read that finds the end needs no bigger buffer.
    out.text.reserve(static_cast<std::size_t>(st.st_size) + 1);
    for (;;) {
        const std::size_t room = out.text.capacity() - out.text.size();
        const ssize_t n = read_more(fd, out.text, room > 0 ? room : 65536);
        if (n < 0) return last_error();
        if (n == 0) break;
    }
    if (!text::is_valid_utf8(out.text)) {
        return std::unexpected(Error::own(ErrorKind::InvalidData, "the file is not valid UTF-8 text"));
    }
    return out;
}

Result<std::optional<std::size_t>> equal_to_one(const Path& path, std::span<const std::string_view> texts) {
    auto file = open_read(path);
    if (!file) return std::unexpected(file.error());
    struct stat st;
    if (calls().fstat(file->fd(), &st) != 0) return last_error();
    // The candidates still equal to what was read so far; first those of the file's length. A file that
    // changes length meanwhile is found by the reads: a text ends where the file does, or it is not equal.
    std::vector<std::size_t> alive;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() == static_cast<std::uint64_t>(st.st_size)) alive.push_back(i);
    }
    if (alive.empty()) return std::nullopt;
    // A piece stays in the cache while the texts are compared with it.
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    const std::size_t piece = std::min(kPiece, static_cast<std::size_t>(st.st_size) + 1);
    std::unique_ptr<char[]> buf(new char[piece]);
    std::size_t at = 0;
    for (;;) {
        ssize_t got;
        do {
            got = calls().read(file->fd(), buf.get(), piece);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return last_error();
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        std::erase_if(alive, [&](std::size_t i) {
            return texts[i].size() - at < n || std::memcmp(texts[i].data() + at, buf.get(), n) != 0;
        });
        if (alive.empty()) return std::nullopt;
        at += n;
    }
    for (const std::size_t i : alive) {
        if (texts[i].size() == at) return i;
    }
    return std::nullopt;
}

Result<Start> read_start(const Path& path, std::size_t limit) {
    auto file = open_read(path);
    if (!file) return std::unexpected(file.error());
    return read_start(*file, limit);
}

Result<Start> read_start(const File& file, std::size_t limit) {
    Start start;
    std::size_t want = limit == std::string::npos ? limit : limit + 1;
    if (auto r = read_into(file, start.bytes, want); !r) return std::unexpected(r.error());
    if (start.bytes.size() > limit) {
        start.bytes.resize(limit);
        start.more = true;
    }
    return start;
}

Result<Start> read_start_sized(const Path& path, std::size_t limit) {
    auto file = open_read(path);
    if (!file) return std::unexpected(file.error());
    struct stat st;
    if (calls().fstat(file->fd(), &st) != 0) return last_error();
    Start start;
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        start.more = true;
        return start;
    }
    // The file may have grown since: one byte more than the cap tells.
    std::size_t want = limit == std::string::npos ? limit : limit + 1;
    if (auto r = read_into(*file, start.bytes, want); !r) return std::unexpected(r.error());
    if (start.bytes.size() > limit) {
        start.bytes.clear();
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
