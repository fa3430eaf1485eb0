// What ending a run now would lose, and what a hang-up could not keep. The quit asks `Core::at_stake` for a
// `Loss` to show in its question; a hang-up gets an `Ended` back and writes its texts down for the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::app {

// What quitting now would lose.
struct Loss {
    // Vault paths with pending edits that have no recovery copy yet, in ascending path order.
    std::vector<paths::Path> files;
    // The settings could not be written, or their write still waits for the settings lock.
    bool settings = false;
    // The agent reports a session it could not keep.
    bool agent = false;
    // Vault paths whose pending edit is kept only away from its note (in the snapshot store, or in a draft
    // in a folder above the note's), each with the copy's full path: quitting leaves the note unsaved,
    // and only the next opening says where its text is.
    std::vector<std::pair<paths::Path, paths::Path>> away = {};

    friend bool operator==(const Loss&, const Loss&) = default;
};

// What a hang-up could not keep.
struct Ended {
    // Empty when every pending edit was written or copied; else the texts of the failure notices met while
    // keeping the edits.
    std::vector<std::string> lost;
    // The settings write problem left after the last write attempt.
    std::optional<std::string> settings;
    // Why the agent's sessions could not be kept.
    std::optional<std::string> agent;
    // Every pending edit was written or has a recovery copy.
    bool kept = false;
    effects::Effects effects;
};

// Why a quit is held back; `Core::quit_held` tells whether the reason still holds.
enum class Hold : std::uint8_t {
    None = 0,
    // A pending edit could be neither written nor copied.
    Unkept = 1,
    // The settings could not be written.
    Settings = 2,
    // The settings write waits for the settings lock.
    Locked = 3,
    // The agent's session could not be kept.
    Agent = 4,
    // A pending edit is kept only away from its note (`Loss::away`).
    Away = 5,
};

}  // namespace ostrel_core::app
