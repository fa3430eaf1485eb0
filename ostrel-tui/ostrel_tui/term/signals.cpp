#include "ostrel_tui/term/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "ostrel_tui/term/stage.hpp"

namespace ostrel_tui::term {
namespace {

constexpr int handled[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP};
// The other signals whose default action ends the process, but for the faults the process brings on itself
// (a bad access, an abort): sent from outside, they end a run as the four above do, the user's work kept.
// One the process was started ignoring stays ignored.
constexpr int ending[] = {SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,
                          SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU,   SIGXFSZ};

std::atomic<int> write_end{-1};

extern "C" void on_signal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // A full socket already holds signals the thread has not read; another one of them changes nothing.
    (void)!::write(write_end.load(), &byte, 1);
    errno = saved;
}

bool install(int sig) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(sig, &action, nullptr) == 0;
}

void read_signals(int read_end, Sender sender) {
    while (true) {
        unsigned char byte = 0;
        const ssize_t n = ::read(read_end, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) std::terminate();  // the socket pair is ours alone: this cannot fail
        const int sig = byte;

        {
            auto lock = lock_stage();
            if (sig != SIGTSTP && !stage().running) {
                // Nothing of the user's exists yet: end as the signal's default action does.
                if (stage().taken) (void)give_back();
                struct sigaction action {};
                action.sa_handler = SIG_DFL;
                sigemptyset(&action.sa_mask);
                ::sigaction(sig, &action, nullptr);
                ::raise(sig);
                std::_Exit(128 + sig);
            }
        }
        if (!sender.send(Signal{sig == SIGTSTP})) return;
    }
}

}  // namespace

std::expected<void, std::string> start_signals(Sender sender) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return std::unexpected(std::generic_category().message(errno));
    // Only the handler's end may never block.
    const int flags = ::fcntl(fds[1], F_GETFL);
    if (flags < 0 || ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK) != 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return std::unexpected(std::generic_category().message(e));
    }
    write_end.store(fds[1]);
    for (const int sig : handled) {
        if (!install(sig)) return std::unexpected(std::generic_category().message(errno));
    }
    const auto unless_ignored = [](int sig) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) != 0) return false;
        return now.sa_handler == SIG_IGN || install(sig);
    };
    for (const int sig : ending) {
        if (!unless_ignored(sig)) return std::unexpected(std::generic_category().message(errno));
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        if (!unless_ignored(sig)) return std::unexpected(std::generic_category().message(errno));
    }
    try {
        std::thread(read_signals, fds[0], std::move(sender)).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
    return {};
}

void stop_process() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTSTP, &action, nullptr);
    ::raise(SIGTSTP);
    install(SIGTSTP);
}

}  // namespace ostrel_tui::term
