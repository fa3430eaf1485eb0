// The signals the session handles (SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, and every other signal sent
// from outside whose default action ends the process, such as SIGUSR1 or SIGALRM), delivered through our
// own self-pipe (a socket pair) to a thread that reads them one by one: before the application's loop
// runs, those that end a run end the process at once (the terminal given back first); afterwards each
// becomes a `Signal` event of the loop. A handler only writes the signal's number, so children and exec
// inherit no blocked mask.
#pragma once

#include <expected>
#include <string>

#include "ostrel_tui/term/events.hpp"

namespace ostrel_tui::term {

// Registers the handlers and starts the (unnamed, detached) signal thread with `sender`. The error is the
// system's text when the socket pair or a registration fails.
[[nodiscard]] std::expected<void, std::string> start_signals(Sender sender);

// SIGTSTP's default action from the main thread: the process stops here until the shell continues it; our
// handler is back afterwards.
void stop_process();

}  // namespace ostrel_tui::term
