// The message line: one text with an optional second text (the file a failure notice is about), the
// instant it goes away (none for a message that stays until replaced or closed), whether only Close or a
// newer message removes it, and whether the clear notice may remove it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::app {

using Instant = std::chrono::steady_clock::time_point;

// How long a message put up by `App::note` stays.
inline constexpr std::chrono::seconds note_time{4};

struct Msg {
    std::string text;
    std::optional<ostrel_core::paths::Path> path;
    std::optional<Instant> expiry;
    bool lasting = false;
    bool removable = false;

    friend bool operator==(const Msg&, const Msg&) = default;
};

}  // namespace ostrel_tui::app
