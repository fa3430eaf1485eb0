/*
 * Takes a terminal into raw mode and back, and writes the escape sequences that go with each
 * change. take() copies the settings before it alters them, and both ways of giving back restore
 * that copy only while raw_ says the terminal was made raw. The ordinary paths send their sequence
 * through write_all, which waits for a busy descriptor; the signal path has its own loop, which
 * does not.
 */
#include "termkit/tty.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace termkit {

std::expected<void, Error> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) return std::unexpected(Error::from_errno(errno));
            continue;
        }
        // A write that returns 0 sets no errno, so it is reported as EIO; retrying it could loop
        // forever.
        return std::unexpected(Error::from_errno(n < 0 ? errno : EIO));
    }
    return {};
}

std::expected<Size, Error> terminal_size(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return std::unexpected(Error::from_errno(errno));
    if (ws.ws_col == 0 || ws.ws_row == 0) return std::unexpected(Error{0, "the terminal reports no size"});
    return Size{ws.ws_col, ws.ws_row};
}

std::expected<void, Error> TerminalSession::take() {
    termios current{};
    if (::tcgetattr(tty_fd_, &current) != 0) return std::unexpected(Error::from_errno(errno));
    // Settings saved only while not raw, so that taking twice keeps the user's own settings.
    if (!raw_.load()) {
        saved_ = current;
        saved_valid_.store(true);
    }
    termios raw = current;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(tty_fd_, TCSANOW, &raw) != 0) return std::unexpected(Error::from_errno(errno));
    // Set only once the settings have changed: if a first take() fails before this, give_back()
    // leaves the settings alone and just writes its sequence.
    raw_.store(true);
    return write_all(out_fd_, take_sequence);
}

std::expected<void, Error> TerminalSession::give_back() {
    if (raw_.load() && saved_valid_.load()) {
        (void)::tcsetattr(tty_fd_, TCSANOW, &saved_);
    }
    raw_.store(false);
    return write_all(out_fd_, give_back_sequence);
}

void TerminalSession::give_back_from_signal() noexcept {
    if (raw_.load() && saved_valid_.load()) (void)::tcsetattr(tty_fd_, TCSANOW, &saved_);
    raw_.store(false);
    std::string_view rest = give_back_sequence;
    while (!rest.empty()) {
        const ssize_t n = ::write(out_fd_, rest.data(), rest.size());
        if (n > 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
        } else if (!(n < 0 && errno == EINTR)) {
            // Any failure but EINTR ends the loop, EAGAIN included, as a signal handler should not
            // wait for the terminal.
            break;
        }
    }
}

}  // namespace termkit
