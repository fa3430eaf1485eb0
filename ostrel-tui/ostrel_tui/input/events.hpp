// The three kinds of input event the loop hands to the App, each to its handler: a key through the key
// table (input/key.hpp), a mouse event to the click or wheel it makes (its handlers in mouse/mouse.hpp), a
// terminal paste into the field or editor that takes it. After a key or mouse event the base tab settles on
// what it shows.
#pragma once

#include <string>

#include "termkit/event.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::input {

// A key event: looked up in the key table for the current context and acted on.
void on_key(app::App& app, const termkit::KeyEvent& event);
// A mouse event: `mouse_event`, then the base tab settles on what it shows.
void on_mouse(app::App& app, const termkit::MouseEvent& event);
// A mouse report through key dispatch: a left press as the action `Click`, a vertical wheel step as
// `Wheel` (their handlers are in mouse/); every report ends a pending prefix key.
void mouse_event(app::App& app, const termkit::MouseEvent& event);
// A terminal paste: into the open picker's or prompt's field (line breaks as `picking::paste` makes them),
// into the find line as one line, or into the current editor outside its search; elsewhere it is dropped.
void on_paste(app::App& app, std::string text);
// The paste itself, routed as a key is (input/router.cpp).
void paste(app::App& app, std::string text);

}  // namespace ostrel_tui::input
