// The handler of every action: what an action does once `apply` has given the changed-file question, a
// pending prefix, an open overlay and the recovery, find and search lines their turn. Each action kind
// has exactly one handler, bound to it in acts.cpp (the build fails when a kind has none or two); a key
// reaches its handler through its row's action, as a picker row, the palette and the mouse do.
#pragma once

#include "ostrel_tui/input/editor_port.hpp"
#include "ostrel_tui/pick/act.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::input {

using Handler = void (*)(app::App& app, const pick::Act& act, const EditorPort& editor);

// The handler bound to the kind.
Handler handler_of(pick::Act::Kind kind);

}  // namespace ostrel_tui::input
