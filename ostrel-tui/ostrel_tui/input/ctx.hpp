// The key context the App is in: a held conflict first, then a pending prefix, an open overlay, the
// recovery view, the find line and the search line, the editor, a base, and otherwise the focused panel.
#pragma once

#include "ostrel_tui/input/editor_port.hpp"
#include "ostrel_tui/keys/table.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::input {

using keys::Act;
using keys::AgentAct;
using keys::Ctx;
using keys::EditorMode;
using keys::PickKind;
using keys::PKind;

Ctx ctx(const app::App& app, const EditorPort& editor = current_editor());
// The context as if what the program put up by itself were not there (the changed-on-disk question, an
// overlay the program opened): where the user was typing when it came up.
Ctx beneath(const app::App& app, const EditorPort& editor = current_editor());
// Whether the context is one where text is typed: the editor in any mode (its normal mode's keys are vim's
// commands on the text), its completion list, the find and search lines, a prompt or picker.
bool typed_text(Ctx c);
// Whether what the program put up by itself stands aside, taking no key: the user types text beneath it
// and has not turned to it.
bool aside(const app::App& app, const EditorPort& editor = current_editor());

}  // namespace ostrel_tui::input
