#include "quondel_script/sandbox.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "quondel_script/faults.hpp"

namespace quondel_script {
namespace {

// Where the new root is put together before it becomes "/": a tmpfs over /tmp of the new mount namespace.
// Every source is opened before it covers /tmp, so a vault under /tmp is still reached.
constexpr std::string_view kStage = "/tmp";
constexpr std::string_view kStdlib = "/usr/lib/python3.11";
constexpr std::string_view kDynload = "/usr/lib/python3.11/lib-dynload";
constexpr std::string_view kMultiarch = QUONDEL_MULTIARCH;
constexpr std::string_view kZones = "/usr/share/zoneinfo";

// The extension modules the interpreter may load: what the allowed standard modules need, nothing more.
// _imp.create_dynamic loads any shared object it is shown, unaudited, so the rest of lib-dynload (_ctypes,
// the _test modules, mmap, ...) stays out of sight. _contextvars comes in with decimal.
constexpr std::string_view kModules[] = {"_json",    "_decimal",  "_contextvars",
                                         "_hashlib", "_zoneinfo", "_typing"};

std::unexpected<std::string> failed(std::string_view what) {
    return std::unexpected(sandbox_failure(what, errno));
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

bool write_whole(const char* path, std::string_view text) {
    Fd fd(::open(path, O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    const ssize_t wrote = ::write(fd.get(), text.data(), text.size());
    if (wrote < 0) return false;
    if (static_cast<std::size_t>(wrote) != text.size()) {
        errno = EIO;
        return false;
    }
    return true;
}

// Makes every folder of `path` that is missing (inside the stage's tmpfs).
bool make_folders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool make_file(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (!make_folders(path.substr(0, slash))) return false;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444));
    return fd.get() >= 0;
}

int set_attributes(const std::string& path, unsigned flags, bool recursive) {
    struct mount_attr attr {};
    attr.attr_set = flags;
    return static_cast<int>(::syscall(SYS_mount_setattr, AT_FDCWD, path.c_str(), recursive ? AT_RECURSIVE : 0,
                                      &attr, sizeof attr));
}

constexpr unsigned kLocked = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NODEV;

// One host file or folder shown read-only inside the sandbox.
struct Source {
    std::string host;
    std::string inside;
    bool folder = true;
    bool noexec = true;  // never on what the interpreter maps as code
    bool optional = false;
    Fd fd;
};

// Binds the opened source onto its place in the stage and makes the mount read-only right away: each
// mount gets its attributes before anything is mounted below it, since AT_RECURSIVE reaches every mount
// below (NOEXEC set on the standard library after the lib-dynload cover is there would stop every
// extension module from loading).
std::expected<void, std::string> bind(const Source& source) {
    const std::string target = std::string(kStage) + source.inside;
    const std::string from = "/proc/self/fd/" + std::to_string(source.fd.get());
    if (faulted("bind:" + source.inside) ||
        ::mount(from.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        return failed("the bind of " + source.inside);
    }
    if (faulted("attr:" + source.inside) ||
        set_attributes(target, kLocked | (source.noexec ? MOUNT_ATTR_NOEXEC : 0), true) != 0) {
        return failed("read-only " + source.inside);
    }
    return {};
}

std::expected<void, std::string> open_source(Source& source, const std::string& vault) {
    const int flags = O_PATH | O_CLOEXEC | (source.folder ? O_DIRECTORY : 0);
    if (!faulted("open:" + source.inside)) source.fd = Fd(::open(source.host.c_str(), flags));
    if (source.fd.get() >= 0) return {};
    if (source.optional && errno == ENOENT) return {};
    if (source.inside == "/vault") {
        if (errno == ENOTDIR) return std::unexpected(vault + " is no folder");
        return std::unexpected("cannot open " + vault + ": " + std::strerror(errno));
    }
    return failed(source.host);
}

std::expected<void, std::string> make_place(const Source& source) {
    const std::string target = std::string(kStage) + source.inside;
    if (faulted("place:" + source.inside) || !(source.folder ? make_folders(target) : make_file(target))) {
        return failed("the place of " + source.inside);
    }
    return {};
}

std::string module_file(std::string_view name) {
    return std::string(kDynload) + "/" + std::string(name) + ".cpython-311-" + std::string(kMultiarch) +
           ".so";
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "the keeper's filter knows the calls of x86-64 and arm64 only"
#endif

// What the keeper runs touches nothing of the memory it may share with the runner but its own stack: no C
// library call (errno and the stack guard live in the runner's thread data), no sanitizer's checks; its
// calls go straight to the kernel. The result is the call's, or -errno.
#define QUONDEL_SANDBOX_KEEPER \
    __attribute__((no_sanitize("address", "undefined", "thread"), no_stack_protector, noinline))

#if defined(__x86_64__)
__attribute__((always_inline, no_sanitize("address", "undefined", "thread"))) inline long straight(
    long nr, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    long result;
    asm volatile("mov %5, %%r10\n\tmov %6, %%r8\n\tsyscall"
                 : "=a"(result)
                 : "a"(nr), "D"(a), "S"(b), "d"(c), "r"(d), "r"(e)
                 : "rcx", "r11", "r10", "r8", "memory");
    return result;
}
#else
__attribute__((always_inline, no_sanitize("address", "undefined", "thread"))) inline long straight(
    long nr, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
    const long result = ::syscall(nr, a, b, c, d, e);
    return result < 0 ? -errno : result;
}
#endif

QUONDEL_SANDBOX_KEEPER void put_step(sock_filter* program, int& at, std::uint16_t code, std::uint8_t yes,
                                     std::uint8_t no, std::uint32_t value) {
    program[at].code = code;
    program[at].jt = yes;
    program[at].jf = no;
    program[at].k = value;
    ++at;
}

constexpr std::uint32_t kKeeperCalls[] = {SYS_wait4,           SYS_exit_group,   SYS_exit,
                                          SYS_rt_sigreturn,    SYS_rt_sigaction, SYS_rt_sigprocmask,
                                          SYS_restart_syscall, SYS_getpid};
constexpr int kKeeperSteps = 4 + 2 * static_cast<int>(std::size(kKeeperCalls)) + 7;

// The keeper's filter, written out by hand (a few instructions, nothing to compile): it may wait for the
// runner, end, and signal itself to end as the runner ended; every other call fails with EPERM, and a call
// of another architecture ends it.
QUONDEL_SANDBOX_KEEPER bool confine_keeper(std::uint32_t own) {
    sock_filter program[kKeeperSteps];
    int at = 0;
    constexpr std::uint32_t kArg0 = offsetof(seccomp_data, args);
    put_step(program, at, BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, arch));
    put_step(program, at, BPF_JMP | BPF_JEQ | BPF_K, 1, 0, kAuditArch);
    put_step(program, at, BPF_RET | BPF_K, 0, 0, SECCOMP_RET_KILL_PROCESS);
    put_step(program, at, BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr));
    for (const std::uint32_t nr : kKeeperCalls) {
        put_step(program, at, BPF_JMP | BPF_JEQ | BPF_K, 0, 1, nr);
        put_step(program, at, BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW);
    }
    // kill: of its own pid only, both words of the argument compared (little-endian: the low one first).
    put_step(program, at, BPF_JMP | BPF_JEQ | BPF_K, 0, 5, SYS_kill);
    put_step(program, at, BPF_LD | BPF_W | BPF_ABS, 0, 0, kArg0);
    put_step(program, at, BPF_JMP | BPF_JEQ | BPF_K, 0, 3, own);
    put_step(program, at, BPF_LD | BPF_W | BPF_ABS, 0, 0, kArg0 + 4);
    put_step(program, at, BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0);
    put_step(program, at, BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW);
    put_step(program, at, BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ERRNO | EPERM);
    sock_fprog loaded;
    loaded.len = static_cast<unsigned short>(at);
    loaded.filter = program;
    return straight(SYS_prctl, PR_SET_NO_NEW_PRIVS, 1) == 0 &&
           straight(SYS_prctl, PR_SET_SECCOMP, SECCOMP_MODE_FILTER, reinterpret_cast<long>(&loaded)) == 0;
}

// The process the app started, left outside the runner's pid namespace: it holds nothing of the run (every
// descriptor but `alive` closed, which the runner watches), waits for the runner and ends as it ended, with
// its exit code (65 past the memory limit) or its signal, which is what the app reads.
[[noreturn]] QUONDEL_SANDBOX_KEEPER void be_keeper(long runner, long alive) {
    straight(SYS_close_range, 0, alive - 1, 0);
    straight(SYS_close_range, alive + 1, ~0U, 0);
    rlimit no_core;
    no_core.rlim_cur = 0;
    no_core.rlim_max = 0;
    straight(SYS_prlimit64, 0, RLIMIT_CORE, reinterpret_cast<long>(&no_core), 0);
    const long own = straight(SYS_getpid);
    // Fail closed: a runner beside an unconfined keeper does not run.
    if (!confine_keeper(static_cast<std::uint32_t>(own))) straight(SYS_kill, runner, SIGKILL);
    int status = 0;
    long waited = 0;
    do {
        waited = straight(SYS_wait4, runner, reinterpret_cast<long>(&status), 0, 0);
    } while (waited == -EINTR);
    if (waited != runner) straight(SYS_exit_group, 1);
    if (WIFSIGNALED(status)) {
        const long signal = WTERMSIG(status);
        // The kernel's record of an action: handler (SIG_DFL), flags, restorer, mask.
        unsigned long action[4] = {0, 0, 0, 0};
        straight(SYS_rt_sigaction, signal, reinterpret_cast<long>(action), 0, sizeof action[3]);
        unsigned long unblocked = 1UL << (signal - 1);
        straight(SYS_rt_sigprocmask, SIG_UNBLOCK, reinterpret_cast<long>(&unblocked), 0, sizeof unblocked);
        straight(SYS_kill, own, signal);
    }
    while (true) straight(SYS_exit_group, WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

#if defined(__x86_64__)
// The keeper's stack: the runner goes on on the one they shared.
alignas(16) unsigned char keeper_stack[64 * 1024];

// Starts the runner as a process that shares this one's memory: a fork's copy would cost a fault and a
// flush of the TLB for every page the interpreter's start then writes, which doubled the start's time.
// This process turns into the keeper on a stack of its own before it touches the shared one again; only the
// runner returns (0), or the failure (-errno).
__attribute__((noinline, no_sanitize("address", "undefined", "thread"))) long split_off(long alive) {
    long result;
    // clone(flags, stack 0: the same one, no tid pointers, no thread data).
    asm volatile(
        "xor %%r10d, %%r10d\n\t"
        "xor %%r8d, %%r8d\n\t"
        "syscall\n\t"
        "test %%rax, %%rax\n\t"
        "jle 1f\n\t"
        "mov %[stack], %%rsp\n\t"
        "mov %%rax, %%rdi\n\t"
        "mov %[alive], %%rsi\n\t"
        "call *%[keeper]\n\t"
        "ud2\n"
        "1:"
        : "=a"(result)
        : "a"(SYS_clone), "D"(CLONE_VM | SIGCHLD), "S"(0L), "d"(0L),
          [stack] "r"(keeper_stack + sizeof keeper_stack), [alive] "r"(alive), [keeper] "r"(&be_keeper)
        : "rcx", "r11", "r10", "r8", "memory");
    return result;
}
#else
long split_off(long alive) {
    const pid_t runner = ::fork();
    if (runner < 0) return -errno;
    if (runner > 0) be_keeper(runner, alive);
    return 0;
}
#endif

#undef QUONDEL_SANDBOX_KEEPER

// Leaves the process the app started behind as the keeper and goes on in its child, the first process of
// the pid namespace `enter_view` made: no other process of the machine has a number there, so none can be
// signalled, made the owner of a file's signals or otherwise named. The child ends with the keeper.
std::expected<void, std::string> enter_own_pids() {
    int alive[2] = {-1, -1};
    if (faulted("fork") || ::pipe2(alive, O_CLOEXEC) != 0) return failed("the runner's own process");
    const long split = split_off(alive[1]);
    if (split < 0) {
        ::close(alive[0]);
        ::close(alive[1]);
        errno = static_cast<int>(-split);
        return failed("the runner's own process");
    }
    ::close(alive[1]);
    const Fd watched(alive[0]);
    // A session and process group of its own: the app's group is no group of the runner's either.
    if (faulted("setsid") || ::setsid() < 0) return failed("a session of its own");
    if (faulted("pdeathsig:keeper") || ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        return failed("the keeper's death signal");
    // A keeper that ended before the signal was asked for has closed the pipe's other end.
    pollfd check{watched.get(), POLLIN, 0};
    if (::poll(&check, 1, 0) != 0) {
        errno = ESRCH;
        return failed("the app's process");
    }
    return {};
}

// Whether the zone folder holds a zone file of that name (climbing names are refused before).
bool zone_file(std::string_view name) {
    const std::string file = std::string(kZones) + "/" + std::string(name);
    struct stat status {};
    return !name.empty() && ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Skips a rule's zone name at `at` (three letters or more, or <…> with three characters or more).
bool skip_rule_name(std::string_view s, std::size_t& at) {
    const std::size_t from = at;
    if (at < s.size() && s[at] == '<') {
        const std::size_t end = s.find('>', at);
        if (end == std::string_view::npos || end - at - 1 < 3) return false;
        for (std::size_t i = at + 1; i < end; ++i) {
            const char c = s[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
        }
        at = end + 1;
        return true;
    }
    while (at < s.size() && std::isalpha(static_cast<unsigned char>(s[at]))) ++at;
    return at - from >= 3;
}

}  // namespace

bool tz_rule(std::string_view tz) {
    // No rule climbs: the C library tries a rule as a zone file first.
    if (tz.find("..") != std::string_view::npos) return false;
    std::size_t at = 0;
    if (!skip_rule_name(tz, at)) return false;
    if (at < tz.size() && (tz[at] == '+' || tz[at] == '-')) ++at;
    return at < tz.size() && std::isdigit(static_cast<unsigned char>(tz[at]));
}

std::optional<std::string> user_zone(const char* tz) {
    if (tz == nullptr) return std::nullopt;
    std::string_view name = tz;
    if (name.starts_with(':')) name.remove_prefix(1);
    if (name.empty()) return std::string();
    // A rule names no file: the C library reads it inside the view as it does in the app.
    if (tz_rule(name) && !zone_file(name)) return std::string(name);
    if (name.starts_with('/')) {
        const std::size_t at = name.rfind("zoneinfo/");
        if (at == std::string_view::npos) return std::nullopt;
        name.remove_prefix(at + 9);
    }
    // Only a zone file of the view's zone folder: a name that climbs out of it, or names no zone, leaves
    // the clock to /etc/localtime, as it does in the app.
    std::string_view rest = name;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    if (!zone_file(name)) return std::nullopt;
    return std::string(name);
}

std::string sandbox_failure(std::string_view what, int error) {
    return "no sandbox could be made on this system (" + std::string(what) + ": " + std::strerror(error) +
           "); scripts run only inside one";
}

std::expected<WireFds, std::string> move_wire(WireFds wire) {
    if (faulted("descriptors")) return failed("the wire's descriptors");
    const int in = ::fcntl(wire.in, F_DUPFD_CLOEXEC, 100);
    if (in < 0) return failed("the wire's descriptors");
    const int out = ::fcntl(wire.out, F_DUPFD_CLOEXEC, 100);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return failed("the wire's descriptors");
    }
    return WireFds{in, out};
}

std::expected<void, std::string> close_the_rest(WireFds wire) {
    const int in = wire.in;
    const int out = wire.out;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (faulted("devnull") || null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0)
        return failed("/dev/null");
    // Everything else goes but standard error: an inherited lock or vault file must not stay reachable.
    const unsigned low = static_cast<unsigned>(std::min(in, out));
    const unsigned high = static_cast<unsigned>(std::max(in, out));
    bool closed = ::close_range(3, low - 1, 0) == 0 && ::close_range(high + 1, ~0U, 0) == 0;
    if (high > low + 1) closed = closed && ::close_range(low + 1, high - 1, 0) == 0;
    if (faulted("close") || !closed) return failed("closing inherited descriptors");
    return {};
}

std::expected<void, std::string> enter_view(const std::string& vault) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // The pid namespace holds the process's next child, the runner proper (`restrict_process`).
    if (faulted("unshare") ||
        ::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS | CLONE_NEWPID) != 0) {
        return failed("user namespaces");
    }
    if (faulted("setgroups") || !write_whole("/proc/self/setgroups", "deny")) return failed("setgroups");
    // The caller keeps its own ids inside; root stays root but has no power over files of users not mapped.
    if (faulted("uid_map") ||
        !write_whole("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1")) {
        return failed("the user id map");
    }
    if (faulted("gid_map") ||
        !write_whole("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
        return failed("the group id map");
    }
    if (faulted("private") || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("private mounts");
    }

    std::vector<Source> sources;
    sources.push_back({std::string(kStdlib), std::string(kStdlib), true, true, false, Fd()});
    std::vector<Source> modules;
    for (std::string_view name : kModules) {
        modules.push_back({module_file(name), module_file(name), false, false, false, Fd()});
    }
    // The library _hashlib needs, where the loader looks without a cache.
    const std::string crypto = "/usr/lib/" + std::string(kMultiarch) + "/libcrypto.so.3";
    sources.push_back({crypto, crypto, false, false, false, Fd()});
    sources.push_back({std::string(kZones), std::string(kZones), true, true, true, Fd()});
    sources.push_back({"/etc/localtime", "/etc/localtime", false, true, true, Fd()});
    sources.push_back({vault, "/vault", true, true, false, Fd()});
    for (Source& source : sources) {
        if (auto opened = open_source(source, vault); !opened) return opened;
    }
    for (Source& source : modules) {
        if (auto opened = open_source(source, vault); !opened) return opened;
    }

    if (faulted("tmpfs") || ::mount("tmpfs", std::string(kStage).c_str(), "tmpfs",
                                    MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755") != 0) {
        return failed("the sandbox's root");
    }
    for (const Source& source : sources) {
        if (source.fd.get() < 0) continue;
        if (auto made = make_place(source); !made) return made;
    }
    // The standard library first, then the cover over its lib-dynload and the modules bound into it.
    if (auto bound = bind(sources.front()); !bound) return bound;
    const std::string cover = std::string(kStage) + std::string(kDynload);
    if (faulted("cover") ||
        ::mount("tmpfs", cover.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0755") != 0) {
        return failed("the cover of lib-dynload");
    }
    for (const Source& source : modules) {
        if (auto made = make_place(source); !made) return made;
        if (auto bound = bind(source); !bound) return bound;
    }
    if (faulted("attr:cover") || set_attributes(cover, kLocked, true) != 0)
        return failed("read-only lib-dynload");
    for (auto source = sources.begin() + 1; source != sources.end(); ++source) {
        if (source->fd.get() < 0) continue;
        if (auto bound = bind(*source); !bound) return bound;
    }

    const std::string old_root = std::string(kStage) + "/oldroot";
    if (faulted("pivot_root") || ::mkdir(old_root.c_str(), 0700) != 0 ||
        ::syscall(SYS_pivot_root, std::string(kStage).c_str(), old_root.c_str()) != 0 || ::chdir("/") != 0) {
        return failed("pivot_root");
    }
    if (faulted("detach") || ::umount2("/oldroot", MNT_DETACH) != 0 || ::rmdir("/oldroot") != 0) {
        return failed("detaching the old root");
    }
    // Read-only, so that a script cannot park memory in files of the root; the mounts below keep their own.
    if (faulted("attr:/") || set_attributes("/", kLocked | MOUNT_ATTR_NOEXEC, false) != 0) {
        return failed("read-only /");
    }
    // A vault that the caller may not enter (another user's private folder, also for root) stops here.
    if (faulted("chdir") || ::chdir("/vault") != 0) {
        return std::unexpected("cannot open " + vault + ": " + std::strerror(errno));
    }
    return {};
}

std::expected<void, std::string> restrict_process(pid_t parent) {
    // The signal follows the thread that started the runner; the app's run thread outlives the run. A parent
    // that ended before the signal was asked for is seen by its pid.
    if (faulted("pdeathsig") || ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        return failed("the parent's death signal");
    if (::getppid() != parent) {
        errno = ESRCH;
        return failed("the app's process");
    }
    if (auto own = enter_own_pids(); !own) return own;
    if (faulted("caps:bounding")) return failed("the capability bounding set");
    for (int cap = 0;; ++cap) {
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0) continue;
        if (errno == EINVAL && cap > 0) break;  // past the last capability the kernel knows
        return failed("the capability bounding set");
    }
    if (faulted("caps:ambient") || ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) {
        return failed("the ambient capabilities");
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (faulted("caps:set") || ::syscall(SYS_capset, &header, data) != 0) return failed("the capabilities");
    if (faulted("no_new_privs") || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return failed("no_new_privs");
    if (faulted("dumpable") || ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return failed("dumpable");
    struct Limit {
        int resource;
        rlim_t value;
        std::string_view name;
    };
    for (const Limit& limit : {Limit{RLIMIT_CORE, 0, "core"}, Limit{RLIMIT_NOFILE, 64, "nofile"},
                               Limit{RLIMIT_FSIZE, 0, "fsize"}}) {
        const rlimit value{limit.value, limit.value};
        if (faulted("rlimit:" + std::string(limit.name)) || ::setrlimit(limit.resource, &value) != 0) {
            return failed("the " + std::string(limit.name) + " limit");
        }
    }
    return {};
}

std::expected<void, std::string> load_modules() {
    for (const std::string_view name : kModules) {
        const std::string file = module_file(name);
        if (faulted("load:" + std::string(name))) return failed("loading " + file);
        // Kept loaded: the interpreter's own load of the file, when a script imports it, finds it here.
        if (::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
            const char* why = ::dlerror();
            return std::unexpected("no sandbox could be made on this system (loading " + file + ": " +
                                   (why != nullptr ? why : "failed") + "); scripts run only inside one");
        }
    }
    return {};
}

std::expected<void, std::string> forbid_processes() {
    // Root is not held by this limit (threads still start as root); the filter stops its processes.
    const rlimit none{0, 0};
    if (faulted("rlimit:nproc") || ::setrlimit(RLIMIT_NPROC, &none) != 0) return failed("the nproc limit");
    return {};
}

}  // namespace quondel_script
