// One key event through the App: the quit question first, then the key table in the current context; an
// action goes to `apply`, an unbound key to the text field being typed into or to the editor, or nowhere.
#pragma once

#include "ostrel_tui/input/editor_port.hpp"
#include "termkit/event.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::input {

void key(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor = current_editor());

}  // namespace ostrel_tui::input
