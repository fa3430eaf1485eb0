// The scripting host as the application core sees it: the core keeps one in its `scripts` slot and lends
// it out for each call, passing itself along.
#pragma once

#include <chrono>
#include <string>

#include "ostrel_core/paths/path.hpp"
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
    // Starts a run of the script at `path` (a vault script, saved) with its text.
    virtual void start(app::Core& core, const paths::Path& path, std::string text, vault::write::Docs& docs,
                       vault::write::Effects& out) = 0;
    // Stops the script's run, if it has one.
    virtual void stop(app::Core& core, const paths::Path& path) = 0;
    // The user's consent (or refusal) to the request the script's run waits on.
    virtual void allow(app::Core& core, const paths::Path& path, bool yes) = 0;
    // The answer to the question the script's run waits on.
    virtual void answer(app::Core& core, const paths::Path& path, std::string text) = 0;
};

}  // namespace ostrel_core::script
