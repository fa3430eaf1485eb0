/*
 * Starts the runner as a child process on three pipes, finds its executable and makes sure that no
 * child is left running or unwaited for by its owner. `spawn_runner` hands the parent's pipe ends
 * and the pid to owning objects, which close or reap what they still hold when dropped or
 * overwritten. A `Child` goes through `reap`, which kills the process and leaves the wait to a
 * detached thread, so the owner is not blocked. Code that has itself collected the exit status
 * must therefore release the `Child` first, or a reused pid could be killed.
 */
#include "ostrel_script/run/process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace ostrel_script::run {

namespace {

void wait_end(pid_t pid) {
    name_thread("ostrel-script-end");
    int status = 0;
    // A signal handler can interrupt the wait, which then has to start again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void name_thread(std::string_view name) {
    // A longer name would be refused outright rather than shortened: "ostrel-script-end" becomes
    // "ostrel-script-e".
    const std::string os(name.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), os.c_str());
}

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::variant<Spawn, int> spawn_runner(const Path& runner) {
    int fds[3][2];
    // Counts the pipes fully made, so that `undo` closes just those when a later one fails.
    int made = 0;
    auto undo = [&] {
        for (int i = 0; i < made; ++i) {
            ::close(fds[i][0]);
            ::close(fds[i][1]);
        }
    };
    for (; made < 3; ++made) {
        if (::pipe2(fds[made], O_CLOEXEC) != 0) {
            // Saved first, as the closes in `undo` may change `errno`.
            const int err = errno;
            undo();
            return err;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_adddup2(&actions, fds[0][0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1][1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, fds[2][1], 2);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Ignored signals and the signal mask survive an exec, so both are reset for the runner.
    sigset_t all, none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string file = runner.bytes();
    char* argv[] = {const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = -1;
    // Returns the error number itself instead of setting `errno`. The runner's pipe ends are
    // closed here afterwards, since an open write end in this process would keep the output from
    // ever reaching its end.
    const int rc = ::posix_spawn(&pid, file.c_str(), &actions, &attr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    ::close(fds[0][0]);
    ::close(fds[1][1]);
    ::close(fds[2][1]);
    // Built before `rc` is looked at, so that the parent's ends are closed on failure too.
    Spawn s{Child(pid), Fd(fds[0][1]), Fd(fds[1][0]), Fd(fds[2][0])};
    if (rc != 0) {
        // After a failed start the pid means nothing and must not reach `reap`.
        s.child.release();
        return rc;
    }
    return s;
}

Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

void Fd::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        // The process held so far is ended before its pid is overwritten.
        if (held()) reap(Child(release()));
        pid_ = std::exchange(o.pid_, -1);
    }
    return *this;
}

Child::~Child() {
    if (held()) reap(Child(release()));
}

void reap(Child child) {
    const pid_t pid = child.release();
    // A pid of 0 or below would make `kill` signal a whole group of processes.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    try {
        std::thread(wait_end, pid).detach();
    } catch (const std::system_error&) {
        // let go without waiting
    }
}

std::optional<Path> worker_path() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    const auto dir = exe.parent_path();
    if (dir.empty()) return std::nullopt;
    const char* name = "quondel-script";
    std::vector<std::filesystem::path> places{dir / name};
    // For /opt/app/bin/x this tries /opt/app/bin first, then /opt/app. The root directory is its
    // own parent and is not tried twice.
    if (dir.has_relative_path()) places.push_back(dir.parent_path() / name);
    for (const auto& p : places) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return Path::from_fs(p);
    }
    return std::nullopt;
}

}  // namespace ostrel_script::run
