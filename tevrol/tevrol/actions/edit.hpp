// Steps that several editing actions share: yanking, taking the selection out, and the word deletions.
#pragma once

#include <string>
#include <vector>

#include "tevrol/lines.hpp"

namespace tevrol::state {
class EditorState;
}

namespace tevrol::actions::edit {

// The lines joined with line feeds, as UTF-8.
std::string joined(const std::vector<Line>& rows);
// Puts the text into the editor's clipboard, replacing what it held.
void yank(state::EditorState& s, std::u32string_view text);
// What DeleteSelection does: without a selection nothing; else the selection is taken away, the cursor
// goes to its earlier end, the text is removed and yanked.
void delete_selection(state::EditorState& s);
// One repetition of the word deletions: forwards to the next word (taking the whitespace after the run
// in), or through the end of the run (`to_end`); `count` repetitions, each yanking what it removed.
void delete_word_forward(state::EditorState& s, std::size_t count, bool big, bool to_end);

}  // namespace tevrol::actions::edit
