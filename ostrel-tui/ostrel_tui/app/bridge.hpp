// The App's side of the editors: which editor the current tab shows, entering and leaving it, the keys,
// editor actions and pastes it is given, and what happens around every edit. Before an edit every editor
// takes the core's text of its file when that text's revision moved on (`pull`); after it the current
// editor's text goes back to the core (`push`). An editor remembers the rows it last exchanged with the
// core, so that telling whether its text changed costs a comparison of shared row pointers, not of texts.
// Main thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ostrel_tui/editor/ed.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "termkit/event.hpp"

namespace ostrel_tui::app {

class App;
struct View;

// The current tab's editor: a note or script tab in live or source mode whose `Ed` edits the same path
// and is editing, and whose file the vault could read; else none.
editor::Ed* editor(App& app);
const editor::Ed* editor(const App& app);

// Opens the current tab in its editor, in Insert mode when `insert`; refuses with a message on a tab
// that is no note or script, or whose file could not be read.
void enter_editor(App& app, bool insert);
// Settles the current editor, stops showing it and scrolls the reading page to its cursor's line.
void leave_editor(App& app);
// Starts the current editor's own search ("/" in Normal mode), leaving any other mode first.
void editor_search(App& app);
// The editor-side actions (lists, Enter, indenting, leaving, Esc) on the current editor.
void editor_act(App& app, const pick::Act& act);
// One key for the current editor, followed by the typographic fix of a typed character when a setting
// asks for it.
void edit_key(App& app, const termkit::KeyEvent& key);
// A terminal paste into the current editor, its line ends made LF; one undo step. False when no editor
// takes it (the paste is then dropped).
bool paste_into_editor(App& app, std::string_view text);
// Runs a text operation on the current editor as one recorded change, then hands the text over.
void change(App& app, editor::TextOp op);

// Every editor takes its file's current text when the revision moved on and it does not hold it yet.
void pull(App& app);
// Hands the current editor's text to the core (a note) or to the open script, when it changed.
void push(App& app);

// The view of the current tab (a fresh one when none fits); `view_mut` stores it for changing.
View view(const App& app);
View& view_mut(App& app);

// A pasted text as an editor takes it: every CR LF pair and every other CR made LF.
std::string editor_paste_text(std::string_view text);

}  // namespace ostrel_tui::app
