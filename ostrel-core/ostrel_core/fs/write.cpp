// Writing files: new files beside their target, replaced application files, copies, permissions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/internal/low.hpp"

namespace ostrel_core::fs {

using internal::c_path;
using internal::error_of;
using internal::last_error;

namespace {

// Numbers the temporary names of this process. Relaxed order is enough, as the counter has to give
// distinct values and guards no other data.
std::atomic<std::uint64_t> g_temps{0};
std::atomic<bool> g_durable{true};

constexpr int kSymlinkLevels = 40;

// A temporary file that is removed again unless it was handed on.
class TempGuard {
  public:
    // Holds a reference, so the Made must be declared before the guard and outlive it.
    explicit TempGuard(Made& temp) : temp_(temp) {}
    ~TempGuard() {
        if (!armed_) return;
        (void)temp_.file.close();
        if (auto c = c_path(temp_.path)) (void)calls().unlink(*c);
    }
    // To be called once the temporary has been moved to its target; until then every early return
    // removes it.
    void keep() { armed_ = false; }

  private:
    Made& temp_;
    bool armed_ = true;
};

// Flushes the data (when durable writes are on) and closes: both can be the first report of a lost write.
Status finish(File& file) {
    // The flush needs the open descriptor, so it comes before the close.
    if (durable() && calls().fsync(file.fd()) != 0) return last_error();
    return file.close();
}

// The file that `target` finally names, its symbolic links resolved by hand.
Result<Path> resolve_links(const Path& target) {
    Path path = target;
    for (int levels = 0;; ++levels) {
        auto c = c_path(path);
        if (!c) return std::unexpected(c.error());
        struct stat st;
        if (calls().lstat(*c, &st) != 0) {
            // Only a missing entry ends the chain: on any other error the path may still be a link, and
            // renaming over it would replace the link instead of the file it leads to.
            if (errno == ENOENT) return path;
            return last_error();
        }
        if (!S_ISLNK(st.st_mode)) return path;
        // Up to 40 links are followed; a link found after that, as in a cycle, is an error.
        if (levels == kSymlinkLevels) {
            return std::unexpected(Error::own(ErrorKind::Other, "too many levels of symbolic links"));
        }
        std::vector<char> buf(256);
        for (;;) {
            ssize_t n = calls().readlink(*c, buf.data(), buf.size());
            if (n < 0) return last_error();
            // readlink cuts a long target without saying so. A completely filled buffer may
            // therefore hold a cut one: a target of 256 bytes is read again with room for 512.
            if (static_cast<std::size_t>(n) < buf.size()) {
                buf.resize(static_cast<std::size_t>(n));
                break;
            }
            buf.resize(buf.size() * 2);
        }
        Path link(std::string(buf.begin(), buf.end()));
        // A relative link counts from the folder that holds it: "/a/b" linking to "c" leads to
        // "/a/c".
        path = link.is_absolute() ? link : path.parent() / link;
    }
}

}  // namespace

void set_durable(bool on) {
    g_durable.store(on, std::memory_order_relaxed);
}

bool durable() {
    return g_durable.load(std::memory_order_relaxed);
}

// Creates an empty file in the target's own folder, so that the later rename stays on one file
// system. The caller must move it or remove it, which TempGuard does on failure.
Result<Made> temp_beside(const Path& target, bool is_private) {
    if (auto c = c_path(target); !c) return std::unexpected(c.error());
    const std::string prefix = ".qd-" + std::to_string(::getpid()) + "-";
    for (;;) {
        std::uint64_t n = g_temps.fetch_add(1, std::memory_order_relaxed);
        Path path = internal::beside(target, prefix + std::to_string(n) + ".tmp");
        auto c = c_path(path);
        if (!c) return std::unexpected(c.error());
        // Readable too: a copy is compared with its source through this handle.
        int fd = calls().open(*c, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, is_private ? 0600 : 0666);
        if (fd >= 0) return Made{std::move(path), File(fd)};
        // O_EXCL refuses a name already there, perhaps left by an earlier process with the same
        // id; the next number is tried.
        if (errno != EEXIST) return last_error();
    }
}

// The bytes are written, flushed and closed under the temporary name before the target name
// appears, so nobody finds a half-written file there. An existing target is an error and stays
// untouched.
Status write_whole(const Path& target, std::string_view bytes, bool is_private) {
    auto temp = temp_beside(target, is_private);
    if (!temp) return std::unexpected(temp.error());
    TempGuard guard(*temp);
    // The umask may be lax about the group and others, but never strict enough to take the owner's bits.
    if (is_private && calls().fchmod(temp->file.fd(), 0600) != 0) return last_error();
    if (auto w = internal::write_all(temp->file.fd(), bytes); !w) return w;
    if (auto f = finish(temp->file); !f) return f;
    if (auto p = place_new(temp->path, target); !p) return p;
    guard.keep();
    return {};
}

Status write_new(const Path& target, std::string_view bytes) {
    return write_whole(target, bytes, false);
}

// Like write_whole, but the file stays private to its owner until all bytes are in, and only then
// gets the wanted mode.
Status write_copy(const Path& target, std::string_view bytes, unsigned mode) {
    auto temp = temp_beside(target, true);
    if (!temp) return std::unexpected(temp.error());
    TempGuard guard(*temp);
    if (calls().fchmod(temp->file.fd(), 0600) != 0) return last_error();
    if (auto w = internal::write_aside(temp->file.fd(), bytes); !w) return w;
    // The owner can always read and write the copy: 0444 becomes 0644. Bits above 0777 are
    // dropped.
    if (calls().fchmod(temp->file.fd(), static_cast<mode_t>((mode & 0777) | 0600)) != 0) return last_error();
    if (auto f = finish(temp->file); !f) return f;
    if (auto p = place_new(temp->path, target); !p) return p;
    guard.keep();
    return {};
}

// Falls back to the private 0600 when the path cannot be examined or is no regular file.
unsigned copy_mode(const Path& path) {
    auto c = c_path(path);
    struct stat st;
    if (!c || calls().stat(*c, &st) != 0 || !S_ISREG(st.st_mode)) return 0600;
    return st.st_mode & 0777;
}

// Unlike the other writers here, this one replaces an existing target. The rename swaps the name
// in one step, so a reader opens either the old text or the whole new one. Links are resolved
// first, so that a link stays a link and the file behind it is replaced.
Status write_replacing(const Path& target, std::string_view bytes) {
    auto path = resolve_links(target);
    if (!path) return std::unexpected(path.error());
    auto c = c_path(*path);
    if (!c) return std::unexpected(c.error());

    bool existed = true;
    mode_t mode = 0;
    struct stat st;
    if (calls().stat(*c, &st) == 0) {
        // Refuse early what we could not write in place either (a read-only file, a folder).
        int fd = calls().open(*c, O_WRONLY | O_CLOEXEC | O_NONBLOCK, 0);
        if (fd < 0) return last_error();
        File probe(fd);
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        existed = false;
    } else {
        return last_error();
    }

    // A file with an old mode to restore starts out private and gets that mode before any byte is
    // written; a new file takes what the umask allows.
    auto temp = temp_beside(*path, existed);
    if (!temp) return std::unexpected(temp.error());
    TempGuard guard(*temp);
    if (existed && calls().fchmod(temp->file.fd(), mode) != 0) return last_error();
    if (auto w = internal::write_all(temp->file.fd(), bytes); !w) return w;
    if (auto f = finish(temp->file); !f) return f;
    auto from = c_path(temp->path);
    if (calls().rename(*from, *c) != 0) return last_error();
    guard.keep();
    // The rename is an entry in the folder, which the flush of the file itself does not cover.
    if (durable()) internal::sync_folder_of(*path);
    return {};
}

// Gives the target the source's mode, or accepts a refusal if the target is no more open than the
// source.
Status keep_permissions(const File& source, const File& target) {
    struct stat src;
    if (calls().fstat(source.fd(), &src) != 0) return last_error();
    if (calls().fchmod(target.fd(), src.st_mode & 07777) == 0) return {};
    // Saved now, because the fstat below may overwrite errno.
    int e = errno;
    // A refusal does no harm when the target shows nobody more than the source does.
    struct stat dst;
    // Only read and write bits for the group and others count. With a source of 0640, a target of
    // 0600 passes, while 0644 leaves 0004 and fails.
    if (calls().fstat(target.fd(), &dst) == 0 && (dst.st_mode & 0066 & ~src.st_mode) == 0) return {};
    return error_of(e);
}

// Copies an open file to a new name and returns the copy still open, so that move_new can compare
// it with the source and check that the name still leads to it.
Result<Made> copy_held(const File& source, const Path& to) {
    auto t = c_path(to);
    if (!t) return std::unexpected(t.error());
    struct stat st;
    // Spares copying in vain; place_new still refuses a target that appears later.
    if (calls().lstat(*t, &st) == 0) return error_of(EEXIST);

    auto temp = temp_beside(to, true);
    if (!temp) return std::unexpected(temp.error());
    TempGuard guard(*temp);
    if (auto k = keep_permissions(source, temp->file); !k) return std::unexpected(k.error());
    constexpr std::size_t kBlock = 65536;
    std::vector<char> buf(kBlock);
    for (off_t at = 0;; at += static_cast<off_t>(kBlock)) {
        auto n = internal::read_full(source.fd(), buf.data(), kBlock, at);
        if (!n) return std::unexpected(n.error());
        if (auto w = internal::write_all(temp->file.fd(), std::string_view(buf.data(), *n)); !w) {
            return std::unexpected(w.error());
        }
        // A short block is the end. A file of exactly 65536 bytes needs a second round, which
        // reads nothing.
        if (*n < kBlock) break;
    }
    // Done again because the source's mode may have changed during the copy, and writing can clear
    // set-id bits.
    if (auto k = keep_permissions(source, temp->file); !k) return std::unexpected(k.error());
    if (durable() && calls().fsync(temp->file.fd()) != 0) return last_error();
    if (auto p = place_new(temp->path, to); !p) return std::unexpected(p.error());
    // Before the file is moved out, as the guard refers to it.
    guard.keep();
    return Made{to, std::move(temp->file)};
}

Status copy_in(const Path& from, const Path& to) {
    auto source = open_read(from);
    if (!source) return std::unexpected(source.error());
    auto copy = copy_held(*source, to);
    if (!copy) return std::unexpected(copy.error());
    return {};
}

}  // namespace ostrel_core::fs

namespace ostrel_core::fs {

// Opens the folder one component at a time, each relative to the handle of the one before, so that
// renaming a parent meanwhile cannot lead the walk elsewhere. The root may be a link, but a link
// below it is refused. With `make`, missing folders are created on the way.
Result<File> folder_below(const Path& root, const Path& below, bool make) {
    auto c = c_path(root);
    if (!c) return std::unexpected(c.error());
    File at(calls().open(*c, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (at.fd() < 0) return last_error();
    for (std::string_view part : below.components()) {
        if (part == "/" || part == "..") return error_of(EINVAL);
        const std::string name(part);
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = calls().openat(at.fd(), name.c_str(), kFlags, 0);
        if (fd < 0 && errno == ENOENT && make) {
            // EEXIST means that another program created the entry in between; the second open
            // checks that it is a folder.
            if (calls().mkdirat(at.fd(), name.c_str(), 0777) != 0 && errno != EEXIST) return last_error();
            fd = calls().openat(at.fd(), name.c_str(), kFlags, 0);
        }
        if (fd < 0) return last_error();
        at = File(fd);
    }
    return at;
}

// Writes straight under the final name, without a temporary, so the file can be seen while it is
// incomplete. O_EXCL makes an existing name an error, and a failed write or flush removes the new
// file again.
Status write_new_at(int dir, std::string_view name, std::string_view bytes) {
    const std::string file_name(name);
    File file(
        calls().openat(dir, file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.fd() < 0) return last_error();
    Status done = internal::write_all(file.fd(), bytes);
    if (done) done = finish(file);
    if (!done) {
        (void)file.close();
        (void)calls().unlinkat(dir, file_name.c_str(), 0);
        return done;
    }
    // The file's data is already flushed; a failure to flush its folder entry is not reported.
    if (durable()) (void)calls().fsync(dir);
    return {};
}

}  // namespace ostrel_core::fs
