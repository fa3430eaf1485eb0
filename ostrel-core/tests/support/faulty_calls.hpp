// Fault injection for the file-system layer: a call table that fails the k-th system call with a chosen
// errno and passes every other call on to a base table; and base tables that play file systems without
// exclusive rename, without hard links, with two volumes, or with a part that is read-only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_core/fs/calls.hpp"

namespace ostrel_test {

using ostrel_core::fs::Calls;

// While alive, the k-th call (counted from 1) through the layer fails with `code`. A failed close still
// closes, as on Linux. With `kDie` as the code the process ends there instead, as in a crash or power cut
// (for forked children). With `kShort` only writes are counted, and the k-th write, when it is of more than
// one byte, writes the first half and returns that count, as a write does on a disk about to fill up or
// when a signal comes.
class FaultyCalls {
  public:
    static constexpr int kDie = -1;
    static constexpr int kShort = -2;

    FaultyCalls(const Calls& base, std::uint64_t k, int code)
        : scope_((state() = State{base, k, code, 0, nullptr, false, false}, table())) {}
    ~FaultyCalls() = default;

    // Calls made so far.
    std::uint64_t count() const { return state().count; }
    // Whether the k-th call was reached (and failed, or was cut short).
    bool fired() const { return state().failed != nullptr || state().reached; }
    // The name of the call that failed ("" when none did; a write cut short did not fail).
    std::string_view failed_call() const { return state().failed ? state().failed : ""; }
    // Whether a write was cut short.
    bool shortened() const { return state().cut; }
    // Whether the failed call removes something (a failure there may leave a hidden leftover behind).
    bool removal_failed() const { return failed_call() == "unlink" || failed_call() == "rmdir"; }

  private:
    struct State {
        Calls base;
        std::uint64_t k;
        int code;
        std::uint64_t count;
        const char* failed;
        bool reached;  // kShort: the k-th write came
        bool cut;      // kShort: and it was cut short
    };
    static State& state() {
        static State s{};
        return s;
    }
    static bool hit(const char* name) {
        State& s = state();
        if (s.code == kShort) return false;
        if (++s.count != s.k) return false;
        if (s.code == kDie) ::_exit(0);
        s.failed = name;
        errno = s.code;
        return true;
    }
    static const Calls& table() {
        static const Calls t = {
            .open = [](const char* p, int f,
                       mode_t m) { return hit("open") ? -1 : state().base.open(p, f, m); },
            .close =
                [](int fd) {
                    if (!hit("close")) return state().base.close(fd);
                    int code = errno;
                    state().base.close(fd);
                    errno = code;
                    return -1;
                },
            .read = [](int fd, void* b,
                       size_t n) { return hit("read") ? ssize_t(-1) : state().base.read(fd, b, n); },
            .pread = [](int fd, void* b, size_t n,
                        off_t at) { return hit("pread") ? ssize_t(-1) : state().base.pread(fd, b, n, at); },
            .write =
                [](int fd, const void* b, size_t n) {
                    if (hit("write")) return ssize_t(-1);
                    State& s = state();
                    if (s.code == kShort && ++s.count == s.k) {
                        s.reached = true;
                        s.cut = n > 1;
                        if (s.cut) return s.base.write(fd, b, n / 2);
                    }
                    return s.base.write(fd, b, n);
                },
            .fsync = [](int fd) { return hit("fsync") ? -1 : state().base.fsync(fd); },
            .fstat = [](int fd, struct stat* st) { return hit("fstat") ? -1 : state().base.fstat(fd, st); },
            .stat = [](const char* p,
                       struct stat* st) { return hit("stat") ? -1 : state().base.stat(p, st); },
            .lstat = [](const char* p,
                        struct stat* st) { return hit("lstat") ? -1 : state().base.lstat(p, st); },
            .statx = [](const char* p, int f, unsigned m,
                        void* out) { return hit("statx") ? -1 : state().base.statx(p, f, m, out); },
            .statx_at =
                [](int d, const char* p, int f, unsigned m, void* out) {
                    return hit("statx_at") ? -1 : state().base.statx_at(d, p, f, m, out);
                },
            .rename_noreplace =
                [](const char* a, const char* b) {
                    return hit("rename_noreplace") ? -1 : state().base.rename_noreplace(a, b);
                },
            .rename_exchange =
                [](const char* a, const char* b) {
                    return hit("rename_exchange") ? -1 : state().base.rename_exchange(a, b);
                },
            .rename = [](const char* a,
                         const char* b) { return hit("rename") ? -1 : state().base.rename(a, b); },
            .link = [](const char* a, const char* b) { return hit("link") ? -1 : state().base.link(a, b); },
            .unlink = [](const char* p) { return hit("unlink") ? -1 : state().base.unlink(p); },
            .mkdir = [](const char* p, mode_t m) { return hit("mkdir") ? -1 : state().base.mkdir(p, m); },
            .rmdir = [](const char* p) { return hit("rmdir") ? -1 : state().base.rmdir(p); },
            .fchmod = [](int fd, mode_t m) { return hit("fchmod") ? -1 : state().base.fchmod(fd, m); },
            .readlink =
                [](const char* p, char* b, size_t n) {
                    return hit("readlink") ? ssize_t(-1) : state().base.readlink(p, b, n);
                },
            .flistxattr =
                [](int fd, char* l, size_t n) {
                    return hit("flistxattr") ? ssize_t(-1) : state().base.flistxattr(fd, l, n);
                },
            .fgetxattr =
                [](int fd, const char* name, void* v, size_t n) {
                    return hit("fgetxattr") ? ssize_t(-1) : state().base.fgetxattr(fd, name, v, n);
                },
            .fsetxattr =
                [](int fd, const char* name, const void* v, size_t n, int f) {
                    return hit("fsetxattr") ? -1 : state().base.fsetxattr(fd, name, v, n, f);
                },
            .flock = [](int fd, int op) { return hit("flock") ? -1 : state().base.flock(fd, op); },
            .getdents =
                [](int fd, void* b, size_t n) {
                    return hit("getdents") ? ssize_t(-1) : state().base.getdents(fd, b, n);
                },
            .openat = [](int d, const char* p, int f,
                         mode_t m) { return hit("openat") ? -1 : state().base.openat(d, p, f, m); },
            .mkdirat = [](int d, const char* p,
                          mode_t m) { return hit("mkdirat") ? -1 : state().base.mkdirat(d, p, m); },
            .unlinkat = [](int d, const char* p,
                           int f) { return hit("unlinkat") ? -1 : state().base.unlinkat(d, p, f); },
            .openat2 = [](int d, const char* p, const void* how,
                          size_t n) { return hit("openat2") ? -1 : state().base.openat2(d, p, how, n); },
            .readlinkat =
                [](int d, const char* p, char* b, size_t n) {
                    return hit("readlinkat") ? ssize_t(-1) : state().base.readlinkat(d, p, b, n);
                },
        };
        return t;
    }

    ostrel_core::fs::CallsScope scope_;
};

// A file system that cannot rename exclusively (some FUSE and network file systems).
inline Calls without_exclusive_rename(Calls base = ostrel_core::fs::real_calls()) {
    base.rename_exchange = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
    };
    base.rename_noreplace = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
    };
    return base;
}

// A file system that cannot swap two names in one step (older kernels, some FUSE and network file systems).
inline Calls without_exchange(Calls base = ostrel_core::fs::real_calls()) {
    base.rename_exchange = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
    };
    return base;
}

// A file system with neither exclusive rename nor hard links (vfat, exFAT).
inline Calls without_links(Calls base = ostrel_core::fs::real_calls()) {
    base = without_exclusive_rename(base);
    base.link = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    return base;
}

// While alive, nothing new can be made below `prefix` (an absolute folder; "/" for everywhere): creating
// files, folders and links there fails with EROFS, as on a volume mounted read-only. Reads pass.
class ReadOnlyBelow {
  public:
    explicit ReadOnlyBelow(std::string prefix) : scope_((folder() = std::move(prefix), calls())) {}
    ~ReadOnlyBelow() { folder().clear(); }

  private:
    static std::string& folder() {
        static std::string f;
        return f;
    }
    static bool refused(const char* p) {
        // A path through a held folder ("/proc/self/fd/N/name") lies where that folder does, as a
        // read-only volume sees it.
        std::string through;
        std::string_view path = p;
        if (constexpr std::string_view held = "/proc/self/fd/"; path.starts_with(held)) {
            const std::size_t slash = path.find('/', held.size());
            char real[4096];
            const std::string fd(path.substr(0, slash));
            const ssize_t n = ::readlink(fd.c_str(), real, sizeof real);
            if (n > 0) {
                through.assign(real, static_cast<std::size_t>(n));
                if (slash != std::string_view::npos) through += path.substr(slash);
                path = through;
            }
        }
        const std::string& f = folder();
        return f == "/" || (path.starts_with(f) && (path.size() == f.size() || path[f.size()] == '/'));
    }
    static Calls calls() {
        Calls c = ostrel_core::fs::real_calls();
        c.open = [](const char* p, int f, mode_t m) {
            return (f & O_CREAT) && refused(p) ? (errno = EROFS, -1)
                                               : ostrel_core::fs::real_calls().open(p, f, m);
        };
        c.mkdir = [](const char* p, mode_t m) {
            return refused(p) ? (errno = EROFS, -1) : ostrel_core::fs::real_calls().mkdir(p, m);
        };
        c.link = [](const char* a, const char* b) {
            return refused(b) ? (errno = EROFS, -1) : ostrel_core::fs::real_calls().link(a, b);
        };
        c.rename_noreplace = [](const char* a, const char* b) {
            return refused(b) ? (errno = EROFS, -1) : ostrel_core::fs::real_calls().rename_noreplace(a, b);
        };
        c.rename = [](const char* a, const char* b) {
            return refused(b) ? (errno = EROFS, -1) : ostrel_core::fs::real_calls().rename(a, b);
        };
        c.rename_exchange = [](const char* a, const char* b) {
            return refused(a) || refused(b) ? (errno = EROFS, -1)
                                            : ostrel_core::fs::real_calls().rename_exchange(a, b);
        };
        return c;
    }

    ostrel_core::fs::CallsScope scope_;
};

// Two volumes on one disk: paths below `second` (an absolute folder) lie on another volume than all others,
// so renames and links between the two fail with EXDEV.
class TwoVolumes {
  public:
    explicit TwoVolumes(std::string second) { folder() = std::move(second); }
    ~TwoVolumes() { folder().clear(); }

    static Calls calls(Calls base = ostrel_core::fs::real_calls()) {
        inner() = base;
        base.rename_noreplace = [](const char* a, const char* b) {
            return apart(a, b) ? (errno = EXDEV, -1) : inner().rename_noreplace(a, b);
        };
        base.rename = [](const char* a, const char* b) {
            return apart(a, b) ? (errno = EXDEV, -1) : inner().rename(a, b);
        };
        base.rename_exchange = [](const char* a, const char* b) {
            return apart(a, b) ? (errno = EXDEV, -1) : inner().rename_exchange(a, b);
        };
        base.link = [](const char* a, const char* b) {
            return apart(a, b) ? (errno = EXDEV, -1) : inner().link(a, b);
        };
        return base;
    }

  private:
    static std::string& folder() {
        static std::string f;
        return f;
    }
    static Calls& inner() {
        static Calls c = ostrel_core::fs::real_calls();
        return c;
    }
    static bool on_second(std::string_view p) {
        const std::string& f = folder();
        return !f.empty() && p.starts_with(f) && (p.size() == f.size() || p[f.size()] == '/');
    }
    static bool apart(const char* a, const char* b) { return on_second(a) != on_second(b); }
};

}  // namespace ostrel_test
