// The input thread: blocks on the terminal's input, sends every event read to the loop, and ends with one
// `InputFailed` whatever stops it (a read error, the end of input, an exception), so the loop never waits
// for input that cannot come.
#pragma once

#include "ostrel_tui/term/events.hpp"
#include "termkit/input_reader.hpp"

namespace ostrel_tui::term {

// Starts the (unnamed, detached) thread; it ends quietly once the loop is gone.
void start_input(termkit::InputReader reader, Sender sender);

}  // namespace ostrel_tui::term
