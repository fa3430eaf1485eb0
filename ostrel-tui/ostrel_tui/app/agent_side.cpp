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

namespace {

// The message prompt when it is open.
pick::Prompt* open_message(App& app) {
    if (!app.overlay || !app.overlay->prompt || app.overlay->prompt->ask.kind != pick::AskKind::AgentMessage)
        return nullptr;
    return &*app.overlay->prompt;
}

// Texts typed earlier and not sent (kept by an earlier run, or taken off the queue) go back before what the
// prompt holds now, which was typed after them (sending takes the prompt's whole text): in its kept text
// and, when it is open, in its field. The prompt holds one line: they follow each other, oldest first.
void put_back(App& app, const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) joined += ' ';
        joined += text;
    }
    if (!app.draft.empty())
        app.draft = joined + ' ' + app.draft;
    else
        app.draft = joined;
    if (pick::Prompt* open = open_message(app)) {
        if (open->field.text.empty()) {
            open->field = pick::Field(joined);
        } else {
            const std::string before = joined + ' ';
            const std::size_t cursor = open->field.cursor + pick::Field(before).chars();
            open->field = pick::Field(before + open->field.text);
            open->field.cursor = cursor;
        }
    }
}

}  // namespace

std::optional<std::string> keep_typed(App& app) {
    ostrel_core::agent::Panel* panel = panel_of(app.core);
    if (panel == nullptr) return std::nullopt;
    const pick::Prompt* open = open_message(app);
    auto kept = panel->keep_unsent(app.core.vault.folder(), open != nullptr ? open->field.text : app.draft);
    if (!kept) return kept.error().text();
    return std::nullopt;
}

void take_unsent(App& app) {
    ostrel_core::agent::Panel* panel = panel_of(app.core);
    if (panel == nullptr) return;
    if (std::vector<std::string> kept = panel->take_kept(); !kept.empty()) {
        put_back(app, kept);
        app.note(
            ostrel_core::i18n::tr("The messages not sent when the app last ended are back in the message "
                                  "prompt (i)."));
        app.dirty = true;
    }
    std::vector<std::string> unsent = panel->take_unsent();
    if (unsent.empty()) return;
    put_back(app, unsent);
    // A turn that failed sends none of them; the chat says why it failed.
    app.note(
        panel->state().end.is == ostrel_core::agent::End::Is::Error
            ? ostrel_core::i18n::tr("The turn failed, so the messages that waited were not sent: they are "
                                    "back in the message prompt (i).")
            : ostrel_core::i18n::tr("The messages that waited were not sent: they are back in the message "
                                    "prompt (i)."));
    app.dirty = true;
}

bool holds_quit_for_messages(App& app, const std::string& why) {
    const ostrel_core::agent::Panel* panel = panel_of(app.core);
    const bool waiting = panel != nullptr && !panel->state().waiting.empty();
    const bool open = app.overlay && app.overlay->prompt &&
                      app.overlay->prompt->ask.kind == pick::AskKind::AgentMessage &&
                      !app.overlay->prompt->field.text.empty();
    if (!waiting && !open && app.draft.empty()) return false;
    app.hold_quit(
        quit_typed,
        {ostrel_core::i18n::fill(
            ostrel_core::i18n::tr("The messages typed for the agent could not be kept ({})."), {why})});
    return true;
}

}  // namespace ostrel_tui::app
