// The views' picture of the App: the shell's state and the core's, copied into the plain `Model` the
// frame draws from. Built once per frame; what the frame reports back (`Drawn`) goes into the App's
// `quit_drawn` and `conflict_drawn`.
#pragma once

#include <cstdint>

#include "ostrel_core/md/counts.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::app {

class App;

// The word and character counts of the note the status line showed last, by its path and the revision
// of its text: a long note is not counted again for every frame while it stays as it is.
struct CountsSeen {
    ostrel_core::paths::Path path;
    std::uint64_t rev = 0;
    ostrel_core::md::Counts counts;
};

views::Model model_of(const App& app);

}  // namespace ostrel_tui::app
