// The agent in the program: installed into the core's agent slot when the App is built, set up from the
// settings right after the start (the key is read from the password store on a thread of its own,
// "ostrel-ag-key", so a slow or locked store never holds up the screen), given new endpoint settings and a
// new key, and reached from outside through the core's slot.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/secrets/store.hpp"

namespace ostrel_agent {

// Where the key is kept and how its thread starts: the system's password store and a detached thread by
// default; tests put their own in.
struct KeyPlace {
    // A new handle of the password store, moved to the key's thread.
    std::function<std::unique_ptr<ostrel_core::secrets::Store>()> store;
    // Starts `work` on a thread of its own; false when none could be started.
    std::function<bool(std::move_only_function<void()> work)> spawn;
};
// The program's: `secrets::store()` and a detached thread named "ostrel-ag-key".
KeyPlace system_key_place();

// Puts a new agent into the core's agent slot, dropping the host that was there.
void install(ostrel_core::app::Core& core);

// Gives the installed agent the endpoint of the settings (the default one when the value cannot be read)
// and starts reading its key; without an agent in the slot it does nothing. Never waits for the store.
void setup(ostrel_core::app::Core& core, const KeyPlace& place = system_key_place());

// Stores the endpoint in the settings (in memory) and gives it to the agent at once. A key (empty: none is
// to be kept) goes to the password store on the key's thread, so that a store asking to be unlocked cannot
// hold up the screen: an earlier reading is abandoned, and the agent takes the key when the store took it
// (or, on a system without a password store, once it is kept in the settings); a refusal reaches the user
// as a notice of the agent's pump, the agent keeping its previous key.
void save_settings(ostrel_core::app::Core& core, config::Endpoint endpoint, std::optional<Secret> key,
                   const KeyPlace& place = system_key_place());

// As above, for the agent given (none: no agent), which may be out of the core's slot: lent to its own call.
void save_settings(ostrel_core::app::Core& core, Agent* agent, config::Endpoint endpoint,
                   std::optional<Secret> key, const KeyPlace& place);

// The agent in the core's slot; none when the slot is empty or holds another host.
const Agent* agent(const ostrel_core::app::Core& core);
Agent* agent_mut(ostrel_core::app::Core& core);

// Runs `op(agent, core)` with the agent taken out of the slot; whatever `op` puts into the slot meanwhile
// is dropped and the agent put back. None (for an operation without a result: false) when the slot holds
// no agent.
template <class Op>
auto with_agent(ostrel_core::app::Core& core, Op&& op) {
    using R = std::invoke_result_t<Op, Agent&, ostrel_core::app::Core&>;
    using Out = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;
    std::unique_ptr<ostrel_core::agent::Host> host = std::move(core.agent);
    auto* taken = dynamic_cast<Agent*>(host.get());
    if (taken == nullptr) {
        core.agent = std::move(host);
        return Out{};
    }
    struct PutBack {
        ostrel_core::app::Core& core;
        std::unique_ptr<ostrel_core::agent::Host>& host;
        ~PutBack() { core.agent = std::move(host); }
    } put_back{core, host};
    if constexpr (std::is_void_v<R>) {
        op(*taken, core);
        return true;
    } else {
        return Out(op(*taken, core));
    }
}

}  // namespace ostrel_agent
