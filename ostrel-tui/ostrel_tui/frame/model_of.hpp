// The views' picture of the App: the shell's state and the core's, copied into the plain `Model` the
// frame draws from. Built once per frame; what the frame reports back (`Drawn`) goes into the App's
// `quit_drawn` and `conflict_drawn`.
#pragma once

#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::frame {

views::Model model_of(const app::App& app);

}  // namespace ostrel_tui::frame
