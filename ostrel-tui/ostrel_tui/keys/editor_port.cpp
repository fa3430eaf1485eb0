/*
 * Offers a fixed editor port whose queries answer from the app's tabs or with false and whose two
 * actions do nothing, and a filter for the keys an editor accepts.
 */
#include "ostrel_tui/keys/editor_port.hpp"

#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::keys {

const EditorPort& stand_in_editor() {
    static const EditorPort port{
        [](const app::App& app) -> std::optional<tevrol::state::EditorMode> {
            const auto& ws = app.core.workspace;
            // With no tabs, current 0 is not below size 0, so this also covers the empty
            // workspace.
            if (ws.current >= ws.tabs.size()) return std::nullopt;
            const auto ed = app.editors.find(ws.tabs[ws.current].id);
            // Edit state that exists but is not editing counts as no mode.
            if (ed == app.editors.end() || !ed->second.editing) return std::nullopt;
            return tevrol::state::EditorMode::Normal;
        },
        [](const app::App&) { return false; },
        [](const app::App&) { return false; },
        [](app::App&) {},
        [](app::App&, const termkit::KeyEvent&) {},
    };
    return port;
}

bool editor_takes(const termkit::KeyEvent& event) {
    using termkit::KeyCode;
    switch (event.code) {
        case KeyCode::F:
        case KeyCode::BackTab:
        case KeyCode::Insert:
            return false;
        default:
            return true;
    }
}

}  // namespace ostrel_tui::keys
