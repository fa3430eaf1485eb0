// The git service as the application core sees it: the core keeps one in its `git` slot and lends it out
// for each call, passing itself along. The service's other operations join as the git commands of the core
// are built.
#pragma once

#include <chrono>

#include "ostrel_core/vault/write/docs.hpp"
#include "ostrel_core/vault/write/effect.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_core::git {

class Host {
  public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Host() = default;
    // Takes in what the service's threads finished; called by every tick.
    virtual void pump(app::Core& core, Instant now, vault::write::Docs& docs, vault::write::Effects& out) = 0;
    // Forgets the state of the vault left (another vault was opened).
    virtual void clear() = 0;
};

}  // namespace ostrel_core::git
