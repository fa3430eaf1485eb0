/*
 * Binds the port's functions to the editor of the current tab. Each function looks the editor up
 * again through the bridge when called, so one static port serves however tabs change, and those
 * that use the editor's state check for a missing editor first. `editor_takes` is separate: it
 * judges a key by its code alone.
 */
#include "ostrel_tui/input/editor_port.hpp"

#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/offer.hpp"
#include "tevrol/events/key/input.hpp"

namespace ostrel_tui::input {

const EditorPort& current_editor() {
    static const EditorPort port{
        [](const app::App& app) -> std::optional<tevrol::state::EditorMode> {
            const editor::Ed* ed = app::editor(app);
            if (ed == nullptr) return std::nullopt;
            return ed->state.borrow()->mode;
        },
        [](const app::App& app) { return app::offer(app).has_value(); },
        [](const app::App& app) {
            const editor::Ed* ed = app::editor(app);
            if (ed == nullptr) return false;
            const auto& k = ed->keys.key_handler;
            // A typed count rules this out: after `g` alone it is true, after `2g` it is false.
            return !k.count && !k.op_count && !k.waiting && k.pending.size() == 1 &&
                   k.pending[0] == tevrol::events::key::KeyInput{U'g'};
        },
        [](app::App& app) {
            if (editor::Ed* ed = app::editor(app)) ed->keys.key_handler.reset();
        },
        [](app::App& app, const termkit::KeyEvent& key) { app::edit_key(app, key); },
        [](const app::App& app) {
            const editor::Ed* ed = app::editor(app);
            if (ed == nullptr) return false;
            const auto& k = ed->keys.key_handler;
            // Wider than the test for a lone g: one such sign is enough, so it is true for that g
            // too.
            return k.count || k.op_count || k.waiting || !k.pending.empty();
        },
    };
    return port;
}

// Refuses by list: a key code not named here counts as taken.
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

}  // namespace ostrel_tui::input
