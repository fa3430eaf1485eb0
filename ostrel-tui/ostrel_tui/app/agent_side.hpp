// The App's part for the agent's panel and chat. The agent's state lives in the core's agent service and
// its chat pages are made by app/chat_source.hpp; what the shell keeps of its own for the agent goes here:
// whether the models picker asked the endpoint for its models (the tick tells the agent once it closed), and
// the message prompt's text while the prompt is closed unsent: what the user typed is theirs until it is
// sent, so every road that takes it unsent (Esc, a stop, a new session) leaves it there for the next `i`.
// The panel's actions reach the agent through `lend_panel`.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ostrel_core::app {
class Core;
}
namespace ostrel_core::agent {
class Panel;
}

namespace ostrel_tui::app {

class App;

struct AgentSide {
    bool models_asked = false;
    // The text the message prompt opens with; empty once it was sent.
    std::string draft;
};

// The texts the agent dropped unsent since the last look go into `draft`, after what it holds, and the
// message line says where they are. From the tick.
void take_unsent(App& app);

// A quit, a hang-up or a terminating signal: what was typed for the agent and not sent
// (waiting behind a turn, in the open message prompt or kept as its text) is kept for the next start on the
// vault, whose tick puts it back into the prompt (`take_unsent`). Why it could not be kept, or none.
std::optional<std::string> keep_typed(App& app);

// A quit that could not keep a message typed for the agent (`keep_typed` failed with `why`: in the open
// message prompt, kept in `draft`, or waiting for the answer before it) is held with the quit question, whose
// `y` leaves without the message; false when there is nothing to lose.
bool holds_quit_for_messages(App& app, const std::string& why);

// The agent in the core's agent slot as its panel; none when the slot is empty or holds a host that is no
// panel.
ostrel_core::agent::Panel* panel_of(ostrel_core::app::Core& core);

// Calls `call` with the agent's panel while the core lends the agent out of its slot, so that the agent may
// be handed the core; false (nothing called) without a panel.
bool lend_panel(ostrel_core::app::Core& core, const std::function<void(ostrel_core::agent::Panel&)>& call);

// Writes the settings file now, as a changed preference does, after the panel changed the agent's settings
// (its endpoint, where its key may go); what the write tells is taken in.
void store_settings(App& app);

}  // namespace ostrel_tui::app
