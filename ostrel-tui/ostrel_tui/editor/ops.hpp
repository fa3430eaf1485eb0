// The App's own text operations on a note, as `Ed::edit` runs them: Enter that continues lists and
// quotes, indenting and outdenting a line, taking the chosen slash command, and the typographic fix after
// a typed character; and the indent hook every editor's shift operators use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ostrel_core/edit/slash.hpp"
#include "ostrel_tui/editor/ed.hpp"
#include "tevrol/state/state.hpp"

namespace ostrel_tui::editor {

TextOp note_enter();
// Enter and Tab in a script: the line's indent kept (four more after a ":"); blanks to the next multiple
// of four columns.
TextOp script_enter();
TextOp script_indent();
// Indents (`indent` true) or outdents the caret's line.
TextOp note_indent(bool indent);
// Takes entry `index` of the offer shown while the command was typed: a copy of it whose start is the
// caret less the typed query's length, so that the offer fits the caret the editor has now.
TextOp take_slash(ostrel_core::edit::Offer shown, std::size_t index);
// The typographic fix of the character just typed, by the switches of the settings word; none when it
// replaced nothing.
TextOp smart(std::uint32_t settings);
// The same fix as one recorded step of the editor, on the cursor's row alone: whether the row lies in
// code or front matter comes from the editor's memo, so a key costs the row, not the text.
void smart_type(Ed& ed, std::uint32_t settings);

// The hook of the > and < operators: the row indented or outdented as the note's indent rule does it.
tevrol::state::IndentHook indent_hook();

}  // namespace ostrel_tui::editor
