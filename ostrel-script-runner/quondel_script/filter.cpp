#include "quondel_script/filter.hpp"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quondel_script/faults.hpp"
#include "quondel_script/sandbox.hpp"

namespace quondel_script {
namespace {

// Every call the runner and the interpreter make once the script may run; any other fails with EPERM.
// mmap, mprotect and ioctl are allowed with their arguments checked (`load_filter`); the rules on the
// arguments of the calls listed here (signals, ids, descriptors) are a filter of their own.
constexpr std::string_view kAllowed[] = {
    // memory (mmap and mprotect: never executable)
    "brk", "munmap", "mremap", "madvise",
    // the wire, the script's source copy and the files of the read-only view
    "read", "pread64", "readv", "write", "writev", "open", "openat", "close", "close_range", "lseek", "fstat",
    "stat", "lstat", "newfstatat", "statx", "access", "faccessat", "faccessat2", "readlink", "readlinkat",
    "getdents64", "getcwd", "chdir", "fchdir", "statfs", "fstatfs", "fcntl", "dup", "dup2", "dup3", "pipe",
    "pipe2",
    // time and sleeps
    "clock_gettime", "clock_getres", "clock_nanosleep", "nanosleep", "gettimeofday", "time",
    // signals: the time limit's, the stack's guard; kill and tgkill to the process itself only
    "rt_sigaction", "rt_sigprocmask", "rt_sigreturn", "sigaltstack", "restart_syscall", "kill", "tgkill",
    // the threads started before the filter, and the end
    "futex", "sched_yield", "exit", "exit_group",
    // what the process asks about itself
    "getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid", "getgroups", "getresuid",
    "getresgid", "getpgrp", "getpgid", "getsid", "uname", "getrandom", "getrlimit", "prlimit64",
    "sched_getaffinity", "sched_setaffinity"};

// The highest call number of the machine's kernels that the test build's sweep tries.
constexpr int kLastCall = 511;

// ioctl: whether a descriptor is a terminal and how large, and its close-on-exec flag.
constexpr scmp_datum_t kIoctls[] = {TCGETS, TIOCGWINSZ, FIOCLEX, FIONCLEX};

// The call's number on this architecture, or __NR_SCMP_ERROR for one it does not have.
int syscall_number(std::string_view name) {
    return seccomp_syscall_resolve_name(std::string(name).c_str());
}

constexpr scmp_datum_t kLow = 0xffffffffU;
constexpr scmp_datum_t kIoprioWhoProcess = 1;  // IOPRIO_WHO_PROCESS (no header of glibc's has it)

class Context {
  public:
    explicit Context(std::uint32_t otherwise) : ctx_(seccomp_init(otherwise)) {}
    ~Context() {
        if (ctx_ != nullptr) seccomp_release(ctx_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    scmp_filter_ctx get() const { return ctx_; }

  private:
    scmp_filter_ctx ctx_;
};

std::unexpected<std::string> filter_failure(std::string_view what, int rc) {
    return std::unexpected(sandbox_failure(what, rc < 0 ? -rc : EINVAL));
}

// Each rule has at most one comparison per argument: libseccomp refuses two comparisons of one argument in
// one rule.
struct Rule {
    std::string_view name;
    std::uint32_t action;
    unsigned count;
    scmp_arg_cmp arg;
    std::optional<scmp_arg_cmp> second = std::nullopt;  // on another argument
};

std::uint32_t refused(int error) {
    return SCMP_ACT_ERRNO(static_cast<std::uint32_t>(error));
}

// The calls the process may make, whatever else the argument rules say of them.
std::vector<Rule> list_rules() {
    std::vector<Rule> rules;
    for (const std::string_view name : kAllowed) rules.push_back({name, SCMP_ACT_ALLOW, 0, {}});
    // No memory becomes executable: what needs such memory (the extension modules) is loaded before.
    const scmp_arg_cmp not_executable = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
    rules.push_back({"mmap", SCMP_ACT_ALLOW, 1, not_executable});
    rules.push_back({"mprotect", SCMP_ACT_ALLOW, 1, not_executable});
    // The kernel reads ioctl's request as 32 bits.
    for (const scmp_datum_t request : kIoctls) {
        rules.push_back({"ioctl", SCMP_ACT_ALLOW, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, request)});
    }
    // clone3 passes its flags in memory the filter cannot read; ENOSYS makes glibc fall back to clone,
    // which is refused.
    rules.push_back({"clone3", refused(ENOSYS), 0, {}});
    return rules;
}

// What the listed calls may not do with their arguments.
std::vector<Rule> argument_rules(KeptOutput kept) {
    std::vector<Rule> rules;
    // 1: the runner is the first process of its pid namespace.
    const scmp_datum_t own = static_cast<scmp_datum_t>(::getpid());
    // Signals only to the process itself: kill(0) would reach its process group.
    rules.push_back({"kill", refused(EPERM), 1, SCMP_A0(SCMP_CMP_NE, own)});
    rules.push_back({"tgkill", refused(EPERM), 1, SCMP_A0(SCMP_CMP_NE, own)});
    rules.push_back({"rt_sigqueueinfo", refused(EPERM), 1, SCMP_A0(SCMP_CMP_NE, own)});
    rules.push_back({"rt_tgsigqueueinfo", refused(EPERM), 1, SCMP_A0(SCMP_CMP_NE, own)});
    // Nothing set on any process or thread but the caller (pid 0), the runner's own time-limit thread
    // included: priority, scheduling, affinity, I/O priority, limits; and its death signal stays.
    rules.push_back({"setpriority", refused(EPERM), 1, SCMP_A0(SCMP_CMP_NE, PRIO_PROCESS)});
    rules.push_back({"setpriority", refused(EPERM), 1, SCMP_A1(SCMP_CMP_NE, 0)});
    for (const std::string_view name :
         {"sched_setaffinity", "sched_setscheduler", "sched_setparam", "sched_setattr", "prlimit64"}) {
        rules.push_back({name, refused(EPERM), 1, SCMP_A0(SCMP_CMP_NE, 0)});
    }
    rules.push_back({"ioprio_set", refused(EPERM), 1, SCMP_A0(SCMP_CMP_NE, kIoprioWhoProcess)});
    rules.push_back({"ioprio_set", refused(EPERM), 1, SCMP_A1(SCMP_CMP_NE, 0)});
    rules.push_back({"prctl", refused(EPERM), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, kLow, PR_SET_PDEATHSIG)});
    // The kernel reads fcntl's command and ioctl's request as 32 bits. No owner of a file's signals
    // (SIGIO, SIGURG), no signal of its choice, no signal-driven mode, no lock or lease.
    for (const scmp_datum_t command :
         {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLK, F_SETLKW, F_OFD_SETLK, F_OFD_SETLKW, F_SETLEASE}) {
        rules.push_back({"fcntl", refused(EPERM), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, command)});
    }
    rules.push_back({"fcntl", refused(EPERM), 2, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, F_SETFL),
                     SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, O_ASYNC)});
    for (const scmp_datum_t request : {TIOCSTI, FIOASYNC, FIOSETOWN, SIOCSPGRP}) {
        rules.push_back({"ioctl", refused(EPERM), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, request)});
    }

    if (kept.out >= 0) {
        // The wire's output as argument `arg` (descriptors too are 32 bits to the kernel).
        const auto at = [&](unsigned arg) {
            return scmp_arg_cmp{arg, SCMP_CMP_MASKED_EQ, kLow, static_cast<scmp_datum_t>(kept.out)};
        };
        const scmp_arg_cmp out = at(0);
        const auto from = static_cast<scmp_datum_t>(reinterpret_cast<std::uintptr_t>(kept.buffer));
        rules.push_back({"write", refused(EPERM), 2, out, SCMP_A1(SCMP_CMP_NE, from)});
        for (const std::string_view name :
             {"writev", "pwrite64", "pwritev", "pwritev2", "sendfile", "dup", "dup2", "dup3"}) {
            rules.push_back({name, refused(EPERM), 1, out});
        }
        rules.push_back({"tee", refused(EPERM), 1, at(1)});
        rules.push_back({"splice", refused(EPERM), 1, at(2)});
        rules.push_back({"copy_file_range", refused(EPERM), 1, at(2)});
        rules.push_back({"fcntl", refused(EPERM), 2, out, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, F_DUPFD)});
        rules.push_back(
            {"fcntl", refused(EPERM), 2, out, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, F_DUPFD_CLOEXEC)});
    }
    return rules;
}

// A filter of `rules`, every other call taking `otherwise`, made for every thread of the process.
std::expected<void, std::string> make(const Context& ctx, const std::vector<Rule>& rules) {
    if (faulted("filter:init") || ctx.get() == nullptr)
        return filter_failure("the system call filter", -EPERM);
    // The runner's own threads (started before the filter) get it too.
    const int synced =
        faulted("filter:tsync") ? -EPERM : seccomp_attr_set(ctx.get(), SCMP_FLTATR_CTL_TSYNC, 1);
    if (synced != 0) return filter_failure("the system call filter", synced);
    // A call through another ABI (x32, int 0x80) ends the whole process, not only the calling thread, which
    // would leave the others running without it.
    const int bad_arch = faulted("filter:badarch")
                             ? -EPERM
                             : seccomp_attr_set(ctx.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    if (bad_arch != 0) return filter_failure("the system call filter", bad_arch);
    for (const Rule& rule : rules) {
        const std::string name(rule.name);
        const int nr = syscall_number(name);
        if (nr == __NR_SCMP_ERROR) continue;  // a call this architecture does not have
        int rc = rule.count == 0   ? seccomp_rule_add(ctx.get(), rule.action, nr, 0)
                 : rule.count == 1 ? seccomp_rule_add(ctx.get(), rule.action, nr, 1, rule.arg)
                                   : seccomp_rule_add(ctx.get(), rule.action, nr, 2, rule.arg, *rule.second);
        if (faulted("filter:" + name)) rc = -EPERM;
        if (rc != 0) return filter_failure("the system call filter's rule for " + name, rc);
    }
    return {};
}

// The calls the kernel answers before any filter: uretprobe and uprobe, which end a caller that is not the
// kernel's own probe code with a signal.
#if defined(__x86_64__)
constexpr int kPassedByTheKernel[] = {335, 336};
#else
constexpr int kPassedByTheKernel[] = {};
#endif

// The test build's stand-in for native code of a script that tries every call off the list, and memory
// made executable: one line "<number> <errno>" per call (0 when it was let through), "<number> passed" for
// those the kernel answers before the filter (untried: the first would end the sweep), "mmap <errno>",
// "mprotect <errno>" and "pkey_mprotect <errno>", on standard error. "calls:passed" instead makes those.
void try_every_call() {
#ifdef QUONDEL_SCRIPT_FAULTS
    if (faulted("calls:passed")) {
        for (const int nr : kPassedByTheKernel) (void)::syscall(nr, 0, 0, 0, 0, 0, 0);
    }
    if (!faulted("calls:off-list")) return;
    std::string report;
    const auto put = [&report](const std::string& what, long result) {
        report += what + " " + std::to_string(result < 0 ? errno : 0) + "\n";
    };
    std::vector<bool> listed(kLastCall + 1, false);
    for (const std::string_view name : kAllowed) {
        const int nr = syscall_number(name);
        if (nr >= 0 && nr <= kLastCall) listed[static_cast<std::size_t>(nr)] = true;
    }
    for (const std::string_view name : {"mmap", "mprotect", "ioctl"}) {
        listed[static_cast<std::size_t>(syscall_number(name))] = true;
    }
    for (const int nr : kPassedByTheKernel) {
        listed[static_cast<std::size_t>(nr)] = true;
        report += std::to_string(nr) + " passed\n";
    }
    for (int nr = 0; nr <= kLastCall; ++nr) {
        if (!listed[static_cast<std::size_t>(nr)]) put(std::to_string(nr), ::syscall(nr, 0, 0, 0, 0, 0, 0));
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    void* made = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    put("mmap", made == MAP_FAILED ? -1 : 0);
    void* plain = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    put("mprotect", ::mprotect(plain, static_cast<std::size_t>(page), PROT_READ | PROT_EXEC));
    put("pkey_mprotect", ::syscall(SYS_pkey_mprotect, plain, page, PROT_READ | PROT_EXEC, -1));
    (void)!::write(2, report.data(), report.size());
#endif
}

}  // namespace

std::expected<void, std::string> load_filter(KeptOutput kept) {
    // Made whole before either is loaded: a process with half a filter runs no script, but nothing is
    // loaded that a later failure would leave behind.
    Context arguments(SCMP_ACT_ALLOW);
    if (auto made = make(arguments, argument_rules(kept)); !made) return made;
    Context list(SCMP_ACT_ERRNO(EPERM));
    if (auto made = make(list, list_rules()); !made) return made;
    // The list last: of two filters that both refuse a call, the error of the one loaded last holds.
    for (const Context* ctx : {&arguments, &list}) {
        int rc = seccomp_load(ctx->get());
        if (faulted("filter:load")) rc = -EPERM;
        if (rc != 0) return filter_failure("loading the system call filter", rc);
    }
    try_every_call();
    return {};
}

}  // namespace quondel_script
