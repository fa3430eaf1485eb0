// One key event through the App (input/router.cpp, where every key, paste and click is routed): the box on
// top first, by its row of the table of boxes (app/boxes.hpp), then the key table in the current context;
// an action goes to `apply`, an unbound key to the text field being typed into or to the editor, or nowhere.
#pragma once

#include "ostrel_tui/input/editor_port.hpp"
#include "ostrel_tui/keys/table.hpp"
#include "termkit/event.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::input {

void key(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor = current_editor());

// The answer to a question on the page in front (a script's run, the agent), `Respond` or the agent's
// Answer, from a key (`from_key`) or a picker's row: true when the router kept it from acting now (typed
// before the question was on screen a moment, from a key before a box of the user's own that hid it was
// gone from the screen, or a consent that waits for the keyboard to stay quiet).
bool page_answer(app::App& app, const keys::Act& act, bool from_key);

// An act of the list of acts (app/boxes.hpp: stop, run again, close a live page, remove a row's item), from
// a key (`from_key`) or a picker's row: true when the router kept it from acting (a second one of a single
// run of keys; from a key, one under a question of the page not typed alone for it, or a stop with no run
// shown). Also a key taking a row of the picker that came back after the same run removed one of its items.
bool deed_held(app::App& app, const keys::Act& act, bool from_key);

}  // namespace ostrel_tui::input
