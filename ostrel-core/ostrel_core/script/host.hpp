// The scripting host as the application core sees it: the core keeps one in its `scripts` slot and lends
// it out for each call, passing itself along. The host's other operations join as the commands that use
// them are built.
#pragma once

#include <chrono>

#include "ostrel_core/vault/write/docs.hpp"
#include "ostrel_core/vault/write/effect.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_core::script {

class Host {
  public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Host() = default;
    // Drains the runs' events into effects; called by every tick.
    virtual void pump(app::Core& core, Instant now, vault::write::Docs& docs, vault::write::Effects& out) = 0;
    // Stops and forgets all runs (another vault was opened).
    virtual void clear() = 0;
    // Follows moved files in the runs and their output tabs.
    virtual void moved(const vault::write::MoveFn& map) = 0;
};

}  // namespace ostrel_core::script
