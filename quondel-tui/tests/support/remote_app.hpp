// The program end to end beside the git package's https test remote (ostrel-git/tests/with-remote.sh): the
// remote's script, the variables it sets for the tests it runs, and the sign-in the program then asks for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "e2e/pty_app.hpp"

namespace remote_app {

// A variable the test remote set, or "" outside it.
std::string env_of(const char* name);
// The test remote's script, found from the test program's place in the build folder
// (build/<kind>/quondel-tui/) or else from the sources'.
std::filesystem::path remote_script();
// Signs in at the test remote when asked to (English texts); on a system without a password store the
// sign-in is kept in the settings, and the notice saying so is closed, once the screen shows `then` (when
// given: what the run that asked does once signed in, before a key closing the notice clears it).
void sign_in(e2e::PtyApp& app, std::string_view then = {});
// Waits for the notice that tells where the sign-in was kept, showing `text`: once the password's prompt
// is gone, whose own line may show the same words (the place it is kept in) before its Done was taken.
bool told_after_sign_in(e2e::PtyApp& app, std::string_view text);

}  // namespace remote_app
