// What key dispatch reads of, and hands to, the editor of the current tab: its mode, whether it offers a
// completion list, whether its only pending key is g, and the keys it is given. `current_editor()` reaches
// them through the editor bridge; tests give their own.
#pragma once

#include <functional>
#include <optional>

#include "termkit/event.hpp"
#include "tevrol/state/mode.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::input {

struct EditorPort {
    // The mode of the current tab's editor; none when the tab shows no editor.
    std::function<std::optional<tevrol::state::EditorMode>(const app::App&)> mode;
    // The editor in insert mode offers a completion list.
    std::function<bool(const app::App&)> offer;
    // The editor's only pending key is g.
    std::function<bool(const app::App&)> pending_g;
    // Drops the editor's pending keys and counts.
    std::function<void(app::App&)> drop_pending;
    // One key for the editor; only keys the editor widget takes are given (see `editor_takes`).
    std::function<void(app::App&, const termkit::KeyEvent&)> take;
    // The editor holds a key waiting for more: a count, an operator, a prefix, a key waiting for its
    // character.
    std::function<bool(const app::App&)> pending;
};

// The current tab's editor as the editor bridge gives it (app/bridge.hpp), its completion list as
// app/offer.hpp offers it.
const EditorPort& current_editor();

// Whether the editor widget takes the key: a character or one of the thirteen keys it knows. Function
// keys, Shift-Tab and Insert never reach it.
bool editor_takes(const termkit::KeyEvent& event);

}  // namespace ostrel_tui::input
