/*
 * Routes system calls through a table of function pointers that one process-wide atomic pointer
 * selects. calls() loads that pointer each time it is asked, so a table installed by a CallsScope
 * serves the next lookup. A scope holds its own copy of the table and the pointer it displaced,
 * and puts that pointer back when it ends. Nested scopes must therefore end in reverse order, or a
 * later restore would bring back the address of a destroyed table.
 */
#include "ostrel_core/fs/calls.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace ostrel_core::fs {

namespace {

// The lambdas capture nothing, so each converts to the plain function pointer its field needs.
// openat2 goes through syscall(), which also gives -1 and sets errno on failure, so its result
// keeps the convention of the other entries.
const Calls kReal = {
    .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    .close = [](int fd) { return ::close(fd); },
    .read = [](int fd, void* buf, size_t n) { return ::read(fd, buf, n); },
    .pread = [](int fd, void* buf, size_t n, off_t at) { return ::pread(fd, buf, n, at); },
    .write = [](int fd, const void* buf, size_t n) { return ::write(fd, buf, n); },
    .fsync = [](int fd) { return ::fsync(fd); },
    .fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); },
    .stat = [](const char* path, struct stat* st) { return ::stat(path, st); },
    .lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); },
    .statx = [](const char* path, int flags, unsigned mask,
                void* out) { return ::statx(AT_FDCWD, path, flags, mask, static_cast<struct statx*>(out)); },
    .statx_at = [](int dirfd, const char* path, int flags, unsigned mask,
                   void* out) { return ::statx(dirfd, path, flags, mask, static_cast<struct statx*>(out)); },
    .rename_noreplace =
        [](const char* from, const char* to) {
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
        },
    .rename_exchange = [](const char* a,
                          const char* b) { return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE); },
    .rename = [](const char* from, const char* to) { return ::rename(from, to); },
    .link = [](const char* from, const char* to) { return ::link(from, to); },
    .unlink = [](const char* path) { return ::unlink(path); },
    .mkdir = [](const char* path, mode_t mode) { return ::mkdir(path, mode); },
    .rmdir = [](const char* path) { return ::rmdir(path); },
    .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
    .readlink = [](const char* path, char* buf, size_t n) { return ::readlink(path, buf, n); },
    .flistxattr = [](int fd, char* list, size_t n) { return ::flistxattr(fd, list, n); },
    .fgetxattr = [](int fd, const char* name, void* value,
                    size_t n) { return ::fgetxattr(fd, name, value, n); },
    .fsetxattr = [](int fd, const char* name, const void* value, size_t n,
                    int flags) { return ::fsetxattr(fd, name, value, n, flags); },
    .flock = [](int fd, int op) { return ::flock(fd, op); },
    .getdents = [](int fd, void* buf, size_t n) { return ::getdents64(fd, buf, n); },
    .openat = [](int dirfd, const char* path, int flags,
                 mode_t mode) { return ::openat(dirfd, path, flags, mode); },
    .mkdirat = [](int dirfd, const char* path, mode_t mode) { return ::mkdirat(dirfd, path, mode); },
    .unlinkat = [](int dirfd, const char* path, int flags) { return ::unlinkat(dirfd, path, flags); },
    .openat2 = [](int dirfd, const char* path, const void* how,
                  size_t size) { return static_cast<int>(::syscall(SYS_openat2, dirfd, path, how, size)); },
    .readlinkat = [](int dirfd, const char* path, char* buf,
                     size_t n) { return ::readlinkat(dirfd, path, buf, n); },
};

// Does not own the table: it points at kReal or at the copy inside a live CallsScope.
std::atomic<const Calls*> g_calls{&kReal};

}  // namespace

const Calls& real_calls() {
    return kReal;
}

// The acquire load pairs with the release in CallsScope, so a thread that sees a new pointer also
// sees the filled table. The reference must not outlive the scope that installed it.
const Calls& calls() {
    return *g_calls.load(std::memory_order_acquire);
}

// table_ is declared before previous_, so the copy is complete before the exchange publishes its
// address.
CallsScope::CallsScope(const Calls& table)
    : table_(table), previous_(g_calls.exchange(&table_, std::memory_order_acq_rel)) {}

// This body runs before table_ is destroyed, so the pointer has left this object before its
// storage goes.
CallsScope::~CallsScope() {
    g_calls.store(previous_, std::memory_order_release);
}

}  // namespace ostrel_core::fs
