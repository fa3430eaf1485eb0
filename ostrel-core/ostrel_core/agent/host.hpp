// The language-model agent as the application core sees it: the core keeps one in its `agent` slot and
// lends it out for each call, passing itself along. The agent's other operations join as the agent commands
// of the core are built.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ostrel_core/vault/write/docs.hpp"
#include "ostrel_core/vault/write/effect.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_core::agent {

class Host {
  public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Host() = default;
    // Drains the agent's threads into effects; called by every tick.
    virtual void pump(app::Core& core, Instant now, vault::write::Docs& docs, vault::write::Effects& out) = 0;
    // Forgets the chat state (another vault was opened).
    virtual void clear() = 0;
    // Saves every session that changed; none on success, else why not (the agent then reports its
    // sessions unkept until a later keep succeeds).
    virtual std::optional<std::string> keep() = 0;
    // Whether a session could not be kept.
    virtual bool unkept() const = 0;
    // Whether the agent can take a message now (an endpoint is set, its key was read, it answers).
    virtual bool ready() const = 0;
    // Whether an endpoint is configured.
    virtual bool set_up() const = 0;
};

}  // namespace ostrel_core::agent
