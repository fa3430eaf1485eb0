// Putting the git service into the application core; the program's shell does so when it builds the App.
#pragma once

namespace ostrel_core::app {
class Core;
}

namespace ostrel_git {

// Puts a new git service (no folder, reading, nothing held, no worker yet) into the core's git slot,
// dropping the one that was there.
void install(ostrel_core::app::Core& core);

}  // namespace ostrel_git
