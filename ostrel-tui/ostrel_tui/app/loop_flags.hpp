// The App's part the event loop reads after each batch of events: whether a frame is due, whether the
// terminal is to be measured again or the process suspended, whether the run ends, and when to wake.
#pragma once

#include <optional>

#include "ostrel_tui/app/msg.hpp"

namespace ostrel_tui::app {

struct LoopFlags {
    bool dirty = true;
    bool resize_wanted = false;
    bool suspend_wanted = false;
    bool quit = false;
    std::optional<Instant> wake_at;
};

}  // namespace ostrel_tui::app
