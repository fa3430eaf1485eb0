// The terminal device: raw mode with the settings restored afterwards, its size, writing all bytes, and
// the sequences that take the terminal for a full-screen program and give it back.
#pragma once

#include <termios.h>

#include <atomic>
#include <expected>
#include <string_view>

#include "termkit/error.hpp"
#include "termkit/rect.hpp"

namespace termkit {

// Written after entering raw mode: the alternate screen; mouse reporting of clicks, drags and all
// motion in the urxvt and SGR encodings; bracketed paste.
inline constexpr std::string_view take_sequence =
    "\x1b[?1049h"
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h"
    "\x1b[?2004h";

// Written after leaving raw mode: everything above undone in reverse order, then the cursor shown.
inline constexpr std::string_view give_back_sequence =
    "\x1b[?2004l"
    "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l"
    "\x1b[?1049l"
    "\x1b[?25h";

// Writes every byte, through short writes, EINTR and a descriptor that is not blocking.
[[nodiscard]] std::expected<void, Error> write_all(int fd, std::string_view bytes);

// The size of the terminal of `fd` (TIOCGWINSZ). A terminal that reports 0 × 0 is an error too.
[[nodiscard]] std::expected<Size, Error> terminal_size(int fd);

// The terminal of one run: takes it (raw mode, then `take_sequence`) and gives it back (settings
// restored, then `give_back_sequence`), as often as the program suspends and continues.
class TerminalSession {
  public:
    // `tty_fd` is the terminal whose settings change (standard input when it is one, else /dev/tty);
    // `out_fd` receives the sequences. Neither is owned.
    TerminalSession(int tty_fd, int out_fd) : tty_fd_(tty_fd), out_fd_(out_fd) {}
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Raw mode, then the take sequence; the first error stops and is returned.
    [[nodiscard]] std::expected<void, Error> take();
    // Leaves raw mode (a failure there is ignored: the sequences matter more), then writes the give-back
    // sequence; its write error, if any, is returned.
    [[nodiscard]] std::expected<void, Error> give_back();
    // The same from a signal handler or a crash path: only async-signal-safe calls, no error reported.
    void give_back_from_signal() noexcept;

    bool is_raw() const { return raw_.load(); }

  private:
    int tty_fd_;
    int out_fd_;
    termios saved_{};
    std::atomic<bool> saved_valid_{false};
    std::atomic<bool> raw_{false};
};

}  // namespace termkit
