#include "quondel_script/filter.hpp"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

// Refused whatever their arguments.
constexpr std::string_view kRefused[] = {
    // sockets: the runner talks to the app over pipes only
    "socket", "socketpair", "connect", "bind", "listen", "accept", "accept4",
    // new programs, processes and threads: the runner's own thread started before the filter
    "execve", "execveat", "fork", "vfork", "clone",
    // other processes
    "ptrace", "process_vm_readv", "process_vm_writev", "kcmp", "pidfd_open", "pidfd_send_signal",
    "pidfd_getfd", "process_madvise", "process_mrelease", "tkill", "setpgid",
    // locks: one held on a vault file or folder would stop the app's saves
    "flock",
    // mounts and namespaces
    "mount", "umount2", "pivot_root", "chroot", "unshare", "setns", "open_tree", "move_mount", "fsopen",
    "fsconfig", "fsmount", "fspick", "mount_setattr",
    // ids
    "setuid", "setgid", "setreuid", "setregid", "setresuid", "setresgid", "setfsuid", "setfsgid", "setgroups",
    // the kernel's rarer surfaces
    "bpf", "perf_event_open", "userfaultfd", "keyctl", "add_key", "request_key", "io_uring_setup",
    "io_uring_enter", "io_uring_register", "memfd_create", "memfd_secret", "kexec_load", "kexec_file_load",
    "init_module", "finit_module", "delete_module", "reboot", "swapon", "swapoff", "acct", "settimeofday",
    "clock_settime", "clock_adjtime", "adjtimex", "syslog", "name_to_handle_at", "open_by_handle_at",
    "quotactl", "iopl", "ioperm", "vhangup", "uselib", "lookup_dcookie", "fanotify_init", "migrate_pages",
    "move_pages", "personality", "seccomp",
    // kernel objects that outlive a call and that no script needs: SysV queues, semaphores and shared
    // memory (kernel memory held for the whole run), timers
    "msgget", "msgsnd", "msgrcv", "msgctl", "semget", "semop", "semtimedop", "semctl", "shmget", "shmat",
    "shmdt", "shmctl", "ipc", "timer_create", "timerfd_create",
    // the mount table read through these tells the vault's host path and device
    "statmount", "listmount"};

// Calls that libseccomp may not know by name yet, by their numbers on this architecture.
struct Numbered {
    std::string_view name;
    int nr;
};
#if defined(__x86_64__) || defined(__aarch64__)
constexpr Numbered kNumbered[] = {{"statmount", 457}, {"listmount", 458}};
#else
constexpr Numbered kNumbered[] = {};
#endif

// The call's number on this architecture, or __NR_SCMP_ERROR for one it does not have.
int syscall_number(const std::string& name) {
    const int nr = seccomp_syscall_resolve_name(name.c_str());
    if (nr != __NR_SCMP_ERROR) return nr;
    for (const Numbered& known : kNumbered) {
        if (known.name == name) return known.nr;
    }
    return __NR_SCMP_ERROR;
}

constexpr scmp_datum_t kLow = 0xffffffffU;
constexpr scmp_datum_t kIoprioWhoProcess = 1;  // IOPRIO_WHO_PROCESS (no header of glibc's has it)

class Context {
  public:
    Context() : ctx_(seccomp_init(SCMP_ACT_ALLOW)) {}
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

}  // namespace

std::expected<void, std::string> load_filter(KeptOutput kept) {
    Context ctx;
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
    // 1: the runner is the first process of its pid namespace.
    const scmp_datum_t own = static_cast<scmp_datum_t>(::getpid());
    // Each rule has one comparison: libseccomp refuses two comparisons of one argument in one rule.
    struct Rule {
        std::string_view name;
        int action_errno;
        unsigned count;
        scmp_arg_cmp arg;
        std::optional<scmp_arg_cmp> second = std::nullopt;  // on another argument
    };
    std::vector<Rule> rules;
    for (std::string_view name : kRefused) rules.push_back({name, EPERM, 0, {}});
    // clone3 passes its flags in memory the filter cannot read; ENOSYS makes glibc fall back to clone,
    // refused above.
    rules.push_back({"clone3", ENOSYS, 0, {}});
    // Signals only to the process itself: kill(0) would reach its process group.
    rules.push_back({"kill", EPERM, 1, SCMP_A0(SCMP_CMP_NE, own)});
    rules.push_back({"tgkill", EPERM, 1, SCMP_A0(SCMP_CMP_NE, own)});
    rules.push_back({"rt_sigqueueinfo", EPERM, 1, SCMP_A0(SCMP_CMP_NE, own)});
    rules.push_back({"rt_tgsigqueueinfo", EPERM, 1, SCMP_A0(SCMP_CMP_NE, own)});
    // Nothing set on any process or thread but the caller (pid 0), the runner's own time-limit thread
    // included: priority, scheduling, affinity, I/O priority, limits; and its death signal stays.
    rules.push_back({"setpriority", EPERM, 1, SCMP_A0(SCMP_CMP_NE, PRIO_PROCESS)});
    rules.push_back({"setpriority", EPERM, 1, SCMP_A1(SCMP_CMP_NE, 0)});
    for (const std::string_view name :
         {"sched_setaffinity", "sched_setscheduler", "sched_setparam", "sched_setattr", "prlimit64"}) {
        rules.push_back({name, EPERM, 1, SCMP_A0(SCMP_CMP_NE, 0)});
    }
    rules.push_back({"ioprio_set", EPERM, 1, SCMP_A0(SCMP_CMP_NE, kIoprioWhoProcess)});
    rules.push_back({"ioprio_set", EPERM, 1, SCMP_A1(SCMP_CMP_NE, 0)});
    rules.push_back({"prctl", EPERM, 1, SCMP_A0(SCMP_CMP_MASKED_EQ, kLow, PR_SET_PDEATHSIG)});
    // The kernel reads fcntl's command and ioctl's request as 32 bits. No owner of a file's signals
    // (SIGIO, SIGURG), no signal of its choice, no signal-driven mode, no lock or lease.
    for (const scmp_datum_t command :
         {F_SETOWN, F_SETOWN_EX, F_SETSIG, F_SETLK, F_SETLKW, F_OFD_SETLK, F_OFD_SETLKW, F_SETLEASE}) {
        rules.push_back({"fcntl", EPERM, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, command)});
    }
    rules.push_back({"fcntl", EPERM, 2, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, F_SETFL),
                     SCMP_A2(SCMP_CMP_MASKED_EQ, O_ASYNC, O_ASYNC)});
    for (const scmp_datum_t request : {TIOCSTI, FIOASYNC, FIOSETOWN, SIOCSPGRP}) {
        rules.push_back({"ioctl", EPERM, 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, request)});
    }

    if (kept.out >= 0) {
        // The wire's output as argument `arg` (descriptors too are 32 bits to the kernel).
        const auto at = [&](unsigned arg) {
            return scmp_arg_cmp{arg, SCMP_CMP_MASKED_EQ, kLow, static_cast<scmp_datum_t>(kept.out)};
        };
        const scmp_arg_cmp out = at(0);
        const auto from = static_cast<scmp_datum_t>(reinterpret_cast<std::uintptr_t>(kept.buffer));
        rules.push_back({"write", EPERM, 2, out, SCMP_A1(SCMP_CMP_NE, from)});
        for (const std::string_view name :
             {"writev", "pwrite64", "pwritev", "pwritev2", "sendfile", "dup", "dup2", "dup3"}) {
            rules.push_back({name, EPERM, 1, out});
        }
        rules.push_back({"tee", EPERM, 1, at(1)});
        rules.push_back({"splice", EPERM, 1, at(2)});
        rules.push_back({"copy_file_range", EPERM, 1, at(2)});
        rules.push_back({"fcntl", EPERM, 2, out, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, F_DUPFD)});
        rules.push_back({"fcntl", EPERM, 2, out, SCMP_A1(SCMP_CMP_MASKED_EQ, kLow, F_DUPFD_CLOEXEC)});
    }

    for (const Rule& rule : rules) {
        const std::string name(rule.name);
        const int nr = syscall_number(name);
        if (nr == __NR_SCMP_ERROR) continue;  // a call this architecture does not have
        const auto action = SCMP_ACT_ERRNO(static_cast<std::uint32_t>(rule.action_errno));
        int rc = rule.count == 0   ? seccomp_rule_add(ctx.get(), action, nr, 0)
                 : rule.count == 1 ? seccomp_rule_add(ctx.get(), action, nr, 1, rule.arg)
                                   : seccomp_rule_add(ctx.get(), action, nr, 2, rule.arg, *rule.second);
        if (faulted("filter:" + name)) rc = -EPERM;
        if (rc != 0) return filter_failure("the system call filter's rule for " + name, rc);
    }
    int rc = seccomp_load(ctx.get());
    if (faulted("filter:load")) rc = -EPERM;
    if (rc != 0) return filter_failure("loading the system call filter", rc);
    return {};
}

}  // namespace quondel_script
