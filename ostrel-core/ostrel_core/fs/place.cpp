// Moving files into place without ever replacing one: rename_new, place_new, move_new and the withdrawal
// folders they use.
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
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::fs {

using internal::c_path;
using internal::error_of;
using internal::last_error;

namespace {

std::atomic<std::uint64_t> g_withdrawals{0};

// The source path no longer holds the opened file: it names another file or nothing at all.
bool moved_away(const File& handle, const Path& path) {
    auto here = is_open_file(handle, path);
    return here ? !*here : here.error().kind() == ErrorKind::NotFound;
}

// Takes the hard link at `to` back after the source could not be withdrawn, so that the content keeps one
// name; gives `failure`, or success when the source turns out to have moved after all.
Status undo_link(const File& handle, const Path& from, const Path& to, Error failure) {
    if (handle.is_open() && moved_away(handle, from)) {
        auto there = is_open_file(handle, to);
        if (there && *there) return {};
    }
    auto retired = internal::withdraw(to);
    if (retired) {
        auto same = internal::same_id(*retired, from);
        bool other = false;
        if (handle.is_open()) {
            auto mine = is_open_file(handle, *retired);
            other = mine && !*mine;
        }
        auto c = c_path(*retired);
        if (same && *same && !other && c) {
            (void)calls().unlink(*c);
        } else {
            (void)internal::place(*retired, to);
        }
        internal::drop_folder(*retired);
    }
    return std::unexpected(std::move(failure));
}

// The fallback for file systems that cannot rename exclusively: link, then withdraw the source.
Status place_by_link(const Path& from, const Path& to, const char* f, const char* t) {
    // Kept to tell later whether the source or the target was replaced by another program meanwhile.
    File handle;
    struct stat st;
    if (calls().lstat(f, &st) == 0 && S_ISREG(st.st_mode)) {
        int fd = calls().open(f, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
        if (fd >= 0) handle = File(fd);
    }

    if (calls().link(f, t) != 0) {
        int e = errno;
        if (e == EEXIST || e == EXDEV) return error_of(e);
        // No hard links here (vfat and the like): a plain rename, but only onto a target known to be absent.
        struct stat ts;
        if (calls().lstat(t, &ts) == 0) return error_of(EEXIST);
        if (errno != ENOENT) return last_error();
        if (calls().rename(f, t) != 0) return last_error();
        return {};
    }

    // The content now has two names; withdraw the source.
    auto retired = internal::withdraw(from);
    if (!retired) return undo_link(handle, from, to, retired.error());

    auto same = internal::same_id(*retired, to);
    if (same && *same) {
        if (auto c = c_path(*retired)) (void)calls().unlink(*c);
        internal::drop_folder(*retired);
        return {};
    }
    auto back = internal::place(*retired, from);
    internal::drop_folder(*retired);
    if (!back) return undo_link(handle, from, to, back.error());
    if (!same) {
        // Whether the link at the target is ours is unknown: the source is back, take the link away.
        return undo_link(handle, from, to, same.error());
    }
    // Source or target was replaced by another program. When the source is back and is still the file we
    // started from, the target holds something else.
    if (handle.is_open()) {
        auto mine = is_open_file(handle, from);
        if (mine && *mine) return error_of(EEXIST);
    }
    return {};
}

// Whether two open files hold the same bytes, read from their starts in blocks of 64 KiB.
bool same_content(const File& a, const File& b) {
    constexpr std::size_t kBlock = 65536;
    std::vector<char> x(kBlock), y(kBlock);
    for (off_t at = 0;; at += static_cast<off_t>(kBlock)) {
        auto n = internal::read_full(a.fd(), x.data(), kBlock, at);
        auto m = internal::read_full(b.fd(), y.data(), kBlock, at);
        if (!n || !m || *n != *m) return false;
        if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(*n), y.begin())) return false;
        if (*n < kBlock) return true;
    }
}

// Removes the file at `path` when it is still `copy`; puts anything else back.
void remove_copy(const File& copy, const Path& path) {
    auto retired = internal::withdraw(path);
    if (!retired) return;
    auto mine = is_open_file(copy, *retired);
    auto c = c_path(*retired);
    if (mine && *mine && c) {
        (void)calls().unlink(*c);
    } else {
        (void)internal::place(*retired, path);
    }
    internal::drop_folder(*retired);
}

}  // namespace

namespace internal {

Status place(const Path& from, const Path& to) {
    auto f = c_path(from);
    if (!f) return std::unexpected(f.error());
    auto t = c_path(to);
    if (!t) return std::unexpected(t.error());
    if (calls().rename_noreplace(*f, *t) == 0) return {};
    int e = errno;
    if (e == EEXIST || e == EXDEV) return error_of(e);
    // Any other refusal may mean that the file system cannot rename exclusively.
    return place_by_link(from, to, *f, *t);
}

Result<Path> withdraw(const Path& path) {
    auto src = c_path(path);
    if (!src) return std::unexpected(src.error());
    const std::string prefix = ".qd-" + std::to_string(::getpid()) + "-";
    for (;;) {
        std::uint64_t n = g_withdrawals.fetch_add(1, std::memory_order_relaxed);
        Path folder = beside(path, prefix + std::to_string(n) + ".out");
        auto dir = c_path(folder);
        if (!dir) return std::unexpected(dir.error());
        if (calls().mkdir(*dir, 0777) != 0) {
            if (errno == EEXIST) continue;
            return last_error();
        }
        Path retired = folder / "retired";
        auto r = c_path(retired);
        if (calls().rename(*src, *r) != 0) {
            int e = errno;
            (void)calls().rmdir(*dir);
            return error_of(e);
        }
        return retired;
    }
}

void drop_folder(const Path& retired) {
    Path folder = retired.parent();
    if (auto c = c_path(folder)) (void)calls().rmdir(*c);
}

}  // namespace internal

Status rename_new(const Path& from, const Path& to) {
    auto f = c_path(from);
    if (!f) return std::unexpected(f.error());
    auto t = c_path(to);
    if (!t) return std::unexpected(t.error());
    if (calls().rename_noreplace(*f, *t) != 0) return last_error();
    return {};
}

Status place_new(const Path& from, const Path& to) {
    Status placed = internal::place(from, to);
    if (placed && durable()) internal::sync_folder_of(to);
    return placed;
}

Status swap_names(const Path& a, const Path& b) {
    auto f = c_path(a);
    if (!f) return std::unexpected(f.error());
    auto t = c_path(b);
    if (!t) return std::unexpected(t.error());
    if (calls().rename_exchange(*f, *t) != 0) return last_error();
    if (durable()) internal::sync_folder_of(b);
    return {};
}

Status move_new(const Path& from, const Path& to) {
    Status placed = place_new(from, to);
    if (placed || placed.error().kind() != ErrorKind::CrossesDevices) return placed;

    auto source = open_regular(from, O_RDONLY, true);
    if (!source) return std::unexpected(source.error());
    auto copy = copy_held(*source, to);
    if (!copy) return std::unexpected(copy.error());

    auto retired = internal::withdraw(from);
    if (!retired) {
        remove_copy(copy->file, to);
        return std::unexpected(retired.error());
    }
    auto was_source = is_open_file(*source, *retired);
    auto is_copy = is_open_file(copy->file, to);
    if (was_source && *was_source && is_copy && *is_copy && same_content(*source, copy->file)) {
        if (auto c = c_path(*retired)) (void)calls().unlink(*c);
        internal::drop_folder(*retired);
        return {};
    }
    if (auto back = internal::place(*retired, from); !back) {
        // The source's content stays in the withdrawal folder; the copy is kept too, so that a visible name
        // still holds it.
        return std::unexpected(back.error());
    }
    internal::drop_folder(*retired);
    remove_copy(copy->file, to);
    return std::unexpected(
        Error::own(ErrorKind::Other, std::string(i18n::tr("it was changed while it was being moved"))));
}

}  // namespace ostrel_core::fs
