// The App's part that holds the questions that lose or overwrite data, which act only once the frame that
// showed them was drawn and the loop confirmed it: the changed-on-disk question and the quit question
// (what is at stake, the stamp of the question shown), and what a run's end could not keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/loss.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::app {

// What quitting now would lose.
using ostrel_core::app::Loss;

struct Confirmations {
    // Filled by the frame: the path whose changed-on-disk question it showed.
    std::optional<ostrel_core::paths::Path> conflict_drawn;
    std::optional<ostrel_core::paths::Path> conflict_ready;
    std::optional<std::uint8_t> quit_kind;
    std::vector<std::string> quit_told;
    Loss quit_loss;
    std::uint64_t quit_stamp = 0;
    // Filled by the frame: the stamp of the quit question it showed.
    std::optional<std::uint64_t> quit_drawn;
    std::optional<std::uint64_t> presented;
    std::optional<std::string> losses;
};

}  // namespace ostrel_tui::app
