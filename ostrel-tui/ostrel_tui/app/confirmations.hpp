// The App's part that holds the questions that lose or overwrite data, which act only once the frame that
// showed them was drawn and the loop confirmed it: the changed-on-disk question and the quit question
// (what is at stake, the stamp of the question shown), and what a run's end could not keep. The
// changed-on-disk question comes up by itself, over whatever the user was typing into: it takes an answer
// only once it has been up for `conflict_guard` since the loop confirmed it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/app/loss.hpp"
#include "ostrel_core/clock/instant.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::app {

// What quitting now would lose.
using ostrel_core::app::Loss;

// How long the changed-on-disk question stays deaf after it was confirmed drawn: keys typed ahead for what
// it replaced (a name in the quick switcher, a word in the editor) arrive within it and are swallowed.
inline constexpr std::chrono::milliseconds conflict_guard{500};

struct Confirmations {
    // Filled by the frame: the path whose changed-on-disk question it showed.
    std::optional<ostrel_core::paths::Path> conflict_drawn;
    std::optional<ostrel_core::paths::Path> conflict_ready;
    // When the loop confirmed `conflict_ready`.
    std::optional<ostrel_core::clock::Instant> conflict_since;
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
