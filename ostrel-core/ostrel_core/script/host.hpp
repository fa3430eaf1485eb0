// The scripting host as the application core sees it: the core keeps one in its `scripts` slot and lends
// it out for each call, passing itself along. The documents and the effect list are those of the command or
// tick in progress: serving a script's call may write, move and report through them.
#pragma once

#include <chrono>
#include <optional>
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
    // Starts a run of the script at `path` (a vault script, saved) with its text; `active` is the file the
    // script calls the active one. The vault folder and the wake function come from the core.
    virtual void start(app::Core& core, const paths::Path& path, std::string text,
                       std::optional<paths::Path> active, vault::write::Docs& docs,
                       vault::write::Effects& out) = 0;
    // Stops the run of the path, if it is live; none: every live run.
    virtual void stop(app::Core& core, const std::optional<paths::Path>& path) = 0;
    // The user's consent (or refusal) to the change the script's run waits on.
    virtual void allow(app::Core& core, const paths::Path& path, bool yes, vault::write::Docs& docs,
                       vault::write::Effects& out) = 0;
    // The answer to the question the script's run waits on.
    virtual void answer(app::Core& core, const paths::Path& path, std::string text, vault::write::Docs& docs,
                        vault::write::Effects& out) = 0;
    // Takes up the runs' events and serves their calls; called by every tick.
    virtual void pump(app::Core& core, Instant now, vault::write::Docs& docs, vault::write::Effects& out) = 0;
    // Follows moved files in the runs.
    virtual void moved(const vault::write::MoveFn& map) = 0;
    // Stops and forgets all runs (another vault was opened).
    virtual void clear() = 0;
};

}  // namespace ostrel_core::script
