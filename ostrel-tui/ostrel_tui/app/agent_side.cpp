#include "ostrel_tui/app/agent_side.hpp"

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/pick/prompt.hpp"

namespace ostrel_tui::app {

ostrel_core::agent::Panel* panel_of(ostrel_core::app::Core& core) {
    return dynamic_cast<ostrel_core::agent::Panel*>(core.agent.get());
}

bool lend_panel(ostrel_core::app::Core& core, const std::function<void(ostrel_core::agent::Panel&)>& call) {
    bool lent = false;
    core.lend(&ostrel_core::app::Core::agent, [&](ostrel_core::agent::Host& host) {
        if (auto* panel = dynamic_cast<ostrel_core::agent::Panel*>(&host)) {
            lent = true;
            call(*panel);
        }
    });
    return lent;
}

void store_settings(App& app) {
    Effects out;
    app.core.store_into(true, std::nullopt, std::chrono::steady_clock::now(), out);
    app.take_in(std::move(out));
}

void take_unsent(App& app) {
    ostrel_core::agent::Panel* panel = panel_of(app.core);
    if (panel == nullptr) return;
    std::vector<std::string> unsent = panel->take_unsent();
    if (unsent.empty()) return;
    // The prompt holds one line: the messages follow each other in it, oldest first, after a draft.
    for (std::string& text : unsent) {
        if (!app.draft.empty()) app.draft += ' ';
        app.draft += text;
    }
    app.note(
        ostrel_core::i18n::tr("The messages that waited were not sent: they are back in the message "
                              "prompt (i)."));
    app.dirty = true;
}

bool holds_quit_for_messages(App& app) {
    if (app.quit_warned) return false;
    const ostrel_core::agent::Panel* panel = panel_of(app.core);
    const bool waiting = panel != nullptr && !panel->state().waiting.empty();
    const bool open = app.overlay && app.overlay->prompt &&
                      app.overlay->prompt->ask.kind == pick::AskKind::AgentMessage &&
                      !app.overlay->prompt->field.text.empty();
    if (!waiting && !open && app.draft.empty()) return false;
    app.quit_warned = true;
    app.note(waiting
                 ? ostrel_core::i18n::tr("Messages to the agent wait for its answer and are not sent yet: "
                                         "quit again to leave without them.")
                 : ostrel_core::i18n::tr("A message to the agent is not sent yet: quit again to leave "
                                         "without it."));
    app.dirty = true;
    return true;
}

}  // namespace ostrel_tui::app
