// The agent panel's actions: a message or chat command typed into the message prompt, the actions of the
// agent's keys and of its settings rows and pickers, an edited field of the endpoint and saving the endpoint
// (which asks first when the API key would go unencrypted to another machine). The agent is reached through
// its panel in the core's slot; without one the actions do nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_tui/pick/act.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::picking {

// An agent action of a key or a picker row (`pick::AgentAct`, its payload in the act's number, text and
// more).
void agent_act(app::App& app, const pick::Act& act);

// What was typed into the message prompt: sent to the model, or carried out as a chat command; the effects
// of the core's command, or the refusal to show under the prompt ("Type a message.").
std::expected<ostrel_core::effects::Effects, std::string> agent_submit(app::App& app, std::string_view text);

// The text typed for a field of the endpoint (0 base URL, 2 model, 3 context size), saved; the refusal to
// show under the prompt when it is no context size. The API key (1) comes only through `agent_set_key`.
std::optional<std::string> agent_set(app::App& app, std::uint8_t field, std::string_view text);

// The API key typed into its prompt, blanks around it dropped, saved; an empty key changes nothing.
void agent_set_key(app::App& app, const ostrel_core::secrets::Secret& typed);

// Saves the endpoint, with the key when one is given; when the key would now go unencrypted to another
// machine, asks whether to allow that. The password store's refusal comes as a notice of the agent.
void agent_save(app::App& app, ostrel_core::agent::Endpoint endpoint,
                std::optional<ostrel_core::secrets::Secret> key);

}  // namespace ostrel_tui::picking
