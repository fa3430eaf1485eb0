// The command palette as a user drives it: opened with ":", a command typed, its row taken with Enter.
#pragma once

#include <string_view>

#include "e2e/pty_app.hpp"

namespace e2e {

// Opens the palette, types `typed`, waits until `row` shows and takes it, then waits until `then` shows.
// False, with a failure that names the step and shows the screen and what the program wrote on standard
// error, when one of them did not show.
bool palette_command(PtyApp& app, std::string_view typed, std::string_view row, std::string_view then);
// The same in a palette already open.
bool palette_command_typed(PtyApp& app, std::string_view typed, std::string_view row, std::string_view then);

}  // namespace e2e
