#include "ostrel_tui/term/stage.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>

#include "termkit/tty.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#include <sanitizer/common_interface_defs.h>
#define OSTREL_TUI_SANITIZED 1
#endif

namespace ostrel_tui::term {
namespace {

std::mutex stage_mutex;
Stage stage_flags;
// A copy of `taken` for the paths that cannot take a lock (signal handlers).
std::atomic<bool> taken_now{false};
// Never destroyed: a signal handler may use it while the process ends.
termkit::TerminalSession* session = nullptr;

// Standard error while the terminal is taken: the real one kept aside, and the memory file holding it.
std::atomic<int> real_stderr{-1};
std::atomic<int> held_stderr{-1};

void hold_stderr() {
    if (held_stderr.load() >= 0) return;
    const int held = ::memfd_create("quondel-stderr", MFD_CLOEXEC);
    if (held < 0) return;  // nothing held: standard error stays where it was
    const int real = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (real < 0 || ::dup2(held, STDERR_FILENO) < 0) {
        if (real >= 0) ::close(real);
        ::close(held);
        return;
    }
    real_stderr.store(real);
    held_stderr.store(held);
}

// Puts standard error back and writes out what it received meanwhile. Only async-signal-safe calls.
void release_stderr() noexcept {
    const int held = held_stderr.exchange(-1);
    const int real = real_stderr.exchange(-1);
    if (held < 0 || real < 0) return;
    (void)::dup2(real, STDERR_FILENO);
    ::close(real);
    char buf[4096];
    off_t at = 0;
    while (true) {
        const ssize_t n = ::pread(held, buf, sizeof buf, at);
        if (n <= 0) break;
        at += n;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(STDERR_FILENO, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
        }
    }
    ::close(held);
}

void give_back_in_extremis() noexcept {
    if (!taken_now.exchange(false)) return;
    if (session != nullptr) session->give_back_from_signal();
    release_stderr();
}

extern "C" void on_fatal_signal(int sig) {
    const int saved = errno;
    give_back_in_extremis();
    errno = saved;
    // The handler was reset to the default one: the signal ends the process now.
    ::raise(sig);
}

std::terminate_handler earlier_terminate = nullptr;

void on_terminate() {
    // Only tried: std::terminate may come while the lock is held.
    std::unique_lock lock(stage_mutex, std::try_to_lock);
    if (lock.owns_lock()) stage_flags.taken = false;
    give_back_in_extremis();
    if (earlier_terminate != nullptr) earlier_terminate();
    std::abort();
}

#ifdef OSTREL_TUI_SANITIZED
extern "C" void on_sanitizer_death() {
    give_back_in_extremis();
}
#endif

extern "C" void on_exit_while_taken() {
    give_back_in_extremis();
}

std::mutex wake_mutex;
std::optional<Sender> wake_sender;

}  // namespace

void set_terminal(int tty_fd, int out_fd) {
    static termkit::TerminalSession* const made = new termkit::TerminalSession(tty_fd, out_fd);
    session = made;
}

std::unique_lock<std::mutex> lock_stage() {
    return std::unique_lock(stage_mutex);
}

Stage& stage() {
    return stage_flags;
}

std::expected<void, termkit::Error> take_terminal() {
    std::lock_guard lock(stage_mutex);
    stage_flags.taken = true;
    taken_now.store(true);
    auto taken = session->take();
    hold_stderr();
    return taken;
}

std::expected<void, termkit::Error> give_back() {
    taken_now.store(false);
    auto given = session->give_back();
    release_stderr();
    return given;
}

std::expected<void, termkit::Error> restore() {
    std::lock_guard lock(stage_mutex);
    stage_flags.taken = false;
    return give_back();
}

void install_fatal_paths() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(sig, &action, nullptr);
    earlier_terminate = std::set_terminate(on_terminate);
    std::atexit(on_exit_while_taken);
#ifdef OSTREL_TUI_SANITIZED
    __sanitizer_set_death_callback(on_sanitizer_death);
#endif
}

void set_wake(Sender sender) {
    std::lock_guard lock(wake_mutex);
    wake_sender.reset();
    wake_sender.emplace(std::move(sender));
}

void clear_wake() {
    std::lock_guard lock(wake_mutex);
    wake_sender.reset();
}

void wake() {
    std::lock_guard lock(wake_mutex);
    if (wake_sender) (void)wake_sender->send(Wake{});
}

}  // namespace ostrel_tui::term
