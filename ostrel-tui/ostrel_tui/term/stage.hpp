// The terminal as the whole process sees it: whether it is taken (raw mode, alternate screen) and whether
// the application's loop runs, under one lock; taking it and giving it back; the wake function every thread
// may call; and the last-resort paths (fatal signals, std::terminate, a sanitizer's report, exit) that give
// the terminal back before the process dies.
//
// While the terminal is taken, standard error is held in a memory file and written out when the terminal
// is given back, so that nothing written there meanwhile (a failed check, a library's complaint) lands
// on the alternate screen and is lost with it.
#pragma once

#include <expected>
#include <mutex>

#include "ostrel_tui/term/events.hpp"
#include "termkit/error.hpp"

namespace ostrel_tui::term {

struct Stage {
    bool taken = false;    // raw mode on the alternate screen
    bool running = false;  // the application's loop has started; never cleared
};

// The one terminal of the process: `tty_fd` gets raw mode (standard input when it is a terminal, else
// /dev/tty), `out_fd` receives the sequences. Call once, before anything below.
void set_terminal(int tty_fd, int out_fd);

// The stage under its lock; the signal thread holds it while it ends the process.
std::unique_lock<std::mutex> lock_stage();
Stage& stage();  // read and written only under `lock_stage`

// Raw mode, then the sequences that take the terminal (under the lock). `taken` is set first and stays set
// when a step fails; the first error is returned.
[[nodiscard]] std::expected<void, termkit::Error> take_terminal();
// Clears `taken` and gives the terminal back, under the lock.
[[nodiscard]] std::expected<void, termkit::Error> restore();
// Gives the terminal back without the lock: leaves raw mode (errors ignored), writes the give-back
// sequences and then what standard error received meanwhile; the first write error is returned.
[[nodiscard]] std::expected<void, termkit::Error> give_back();

// Installs the handlers that give the terminal back before the process dies of SIGSEGV, SIGBUS, SIGILL,
// SIGFPE or SIGABRT, of std::terminate (the earlier terminate handler runs after, on the normal screen),
// of a sanitizer's report and of exit. Once per process.
void install_fatal_paths();

// The wake function's sender; replaces (and drops) the one held before.
void set_wake(Sender sender);
void clear_wake();
// Sends `Wake` to the loop when a sender is installed; from any thread, a failed send ignored.
void wake();

}  // namespace ostrel_tui::term
