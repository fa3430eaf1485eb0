/*
 * Decides whether a picker may open now and, if so, places it in the App's overlay with an empty
 * query on row 0. open_picker() asks can_open() first, so a refusal leaves the present overlay
 * untouched and only puts up a message. The models picker also starts a request through the
 * agent's panel.
 */
#include "ostrel_tui/app/picker_open.hpp"

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::app {

using pick::PickKind;
using pick::PKind;

bool can_open(const App& app, const PKind& kind) {
    const ostrel_core::app::Core& core = app.core;
    switch (kind.kind) {
        case PickKind::Templates:
            return core.workspace.tab().kind == ostrel_core::workspace::Tab::Note;
        case PickKind::MergeWith: {
            // Only a note merges into another: a base, a canvas, a workbook or a script does not.
            const std::optional<ostrel_core::paths::Path> file = core.workspace.current_file();
            return file && core.vault.note(*file) != nullptr;
        }
        case PickKind::Commands:
        case PickKind::Vaults:
        case PickKind::Settings:
        case PickKind::Language:
        case PickKind::ManageVaults:
        case PickKind::VaultPrefs:
            return true;
        // Any kind not listed above needs an open vault folder, and so does a kind added later
        // unless it gets its own case.
        default:
            return core.vault.folder() != nullptr;
    }
}

void open_picker(App& app, const PKind& kind) {
    if (!can_open(app, kind)) {
        const bool no_vault = app.core.vault.folder() == nullptr;
        const bool file_shown = app.core.workspace.current_file().has_value();
        if (kind.kind == PickKind::Templates) {
            app.note(ostrel_core::i18n::tr("Open a note first."));
        } else if (kind.kind == PickKind::MergeWith && file_shown) {
            // With a canvas shown this message appears; with no file at all, MergeWith falls
            // through to "No file is shown."
            app.note(ostrel_core::i18n::tr("Only a note can be merged into another note."));
        } else if (no_vault && (kind.kind == PickKind::Switcher || kind.kind == PickKind::MoveTo)) {
            app.note(ostrel_core::i18n::tr("No vault is open."));
        } else {
            app.note(ostrel_core::i18n::tr("No file is shown."));
        }
        return;
    }
    app.overlay = Overlay::of(pick::Picker{pick::Field(), kind, 0});
    // The models picker asks the endpoint anew each time it opens; the tick tells the agent when it closed.
    if (kind.kind == PickKind::AgentModels &&
        lend_panel(app.core, [&](ostrel_core::agent::Panel& p) { p.list_models(app.core); })) {
        // Set only when lend_panel() returned true; for the other kinds the && skips the call.
        app.models_asked = true;
    }
}

}  // namespace ostrel_tui::app
