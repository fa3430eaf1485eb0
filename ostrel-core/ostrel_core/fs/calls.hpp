// The one table of system calls through which the file-system layer (and the save stage built on it)
// reaches the kernel. Tests and benchmarks install another table for a scope to fail chosen calls or to
// play a file system without exclusive rename or hard links. Each entry behaves as the libc call: -1 and
// errno on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace ostrel_core::fs {

struct Calls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buf, size_t n);
    ssize_t (*pread)(int fd, void* buf, size_t n, off_t at);
    ssize_t (*write)(int fd, const void* buf, size_t n);
    int (*fsync)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    // statx(AT_FDCWD, path, flags, mask, out); `out` is a struct statx.
    int (*statx)(const char* path, int flags, unsigned mask, void* out);
    // statx(dirfd, path, flags, mask, out): `path` looked up from the open folder `dirfd`.
    int (*statx_at)(int dirfd, const char* path, int flags, unsigned mask, void* out);
    // rename that fails with EEXIST instead of replacing (renameat2 with RENAME_NOREPLACE).
    int (*rename_noreplace)(const char* from, const char* to);
    // Swaps two existing names in one step (renameat2 with RENAME_EXCHANGE); EINVAL where the file system
    // cannot.
    int (*rename_exchange)(const char* a, const char* b);
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
    int (*fchmod)(int fd, mode_t mode);
    ssize_t (*readlink)(const char* path, char* buf, size_t n);
    ssize_t (*flistxattr)(int fd, char* list, size_t n);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t n);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t n, int flags);
    int (*flock)(int fd, int op);
    // getdents64: reads entries of an open folder as struct dirent64 records; 0 at the end.
    ssize_t (*getdents)(int fd, void* buf, size_t n);
    // The calls relative to an open folder `dirfd`, as openat, mkdirat and unlinkat.
    int (*openat)(int dirfd, const char* path, int flags, mode_t mode);
    int (*mkdirat)(int dirfd, const char* path, mode_t mode);
    int (*unlinkat)(int dirfd, const char* path, int flags);
    // openat2(2): `how` is a struct open_how of `size` bytes. ENOSYS where the kernel has no such call.
    int (*openat2)(int dirfd, const char* path, const void* how, size_t size);
    // readlinkat(2); an empty `path` reads the link that `dirfd` holds itself (opened O_PATH|O_NOFOLLOW).
    ssize_t (*readlinkat)(int dirfd, const char* path, char* buf, size_t n);
};

// The table that calls the kernel.
const Calls& real_calls();
// The table in use (the real one unless a `CallsScope` is active).
const Calls& calls();

// Installs (a copy of) a table until the scope ends. For tests and benchmarks: the table is process-wide, so
// a scope must not be entered while another thread uses the layer. Scopes nest.
class CallsScope {
  public:
    explicit CallsScope(const Calls& table);
    ~CallsScope();
    CallsScope(const CallsScope&) = delete;
    CallsScope& operator=(const CallsScope&) = delete;

  private:
    Calls table_;
    const Calls* previous_;
};

}  // namespace ostrel_core::fs
