// The key and paste handler of one editor.
#pragma once

#include <string>

#include "tevrol/events/key/key.hpp"

namespace tevrol::events {

namespace paste {
// Turns pasted text into one action; it has no state.
class PasteEventHandler {
  public:
    // The text goes into the clipboard, then: Normal mode puts it after the cursor (as p), Insert mode
    // inserts it as one recorded action, Visual mode pastes it over the selection (not recorded for ".").
    void on_event(std::string text, state::EditorState& state);
};
}  // namespace paste

class EditorEventHandler {
  public:
    // The vim handler: the binding table of `vim_keybindings`, nothing pending.
    EditorEventHandler() : key_handler(key::vim_keybindings()) {}

    void on_key_event(key::KeyInput k, state::EditorState& state) { key_handler.on_event(k, state); }
    void on_paste_event(std::string text, state::EditorState& state) {
        paste_handler.on_event(std::move(text), state);
    }

    key::KeyEventHandler key_handler;
    paste::PasteEventHandler paste_handler;
};

}  // namespace tevrol::events
