// What the user does to pickers and prompts, and the App's steps around them (a picker is opened by
// `app::open_picker`): the picker's handling of an action (moving, closing, taking a row and coming back
// afterwards), a prompt's Done and Cancel (refusing in place), asking for a new name, running a command with
// its follow-ups and extracting the editor's selection.
//
// The key dispatch hands every action given while a picker or prompt is open to `act`, and every key it
// does not bind there to `type`; `key` does both for the picker's and the prompt's own keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "ostrel_core/command/command.hpp"
#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/pick/kind.hpp"
#include "ostrel_tui/pick/picker.hpp"
#include "termkit/event.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::picking {

using ostrel_core::paths::Path;
using pick::Act;
using pick::AgentAct;
using pick::Field;
using pick::Item;
using pick::Picker;
using pick::PickKind;
using pick::PKind;
using pick::SettingRow;

// An action given while a picker or a prompt is open; false when neither is.
bool act(app::App& app, const Act& act);
// A key the key table does not bind while a picker or a prompt is open: it edits the field. A change of a
// picker's query selects the first row; a change of a prompt's text clears its notice. False when
// neither is open.
bool type(app::App& app, const termkit::KeyEvent& key);
// Pasted text into the open picker's or prompt's field: line breaks at the end dropped, others made
// blanks. False when neither is open.
bool paste(app::App& app, std::string_view text);
// A key while a picker or a prompt is open, with their own keys: in a picker Down, Ctrl-j, Ctrl-n; Up,
// Ctrl-k, Ctrl-p; PageDown, Ctrl-f; PageUp, Ctrl-b; Enter; Alt-Enter, Ctrl-t; Esc, Ctrl-c. In a prompt
// Enter, Esc and Ctrl-c. Every other key is typed. False when neither is open.
bool key(app::App& app, const termkit::KeyEvent& key);

// The settings picker with its selection on the first row whose English label is `label` (on the first
// row when there is none).
Picker settings_on(const app::App& app, std::string_view label);

// Done (`Act::Open`) or Cancel (`Act::Close`) of the open prompt; nothing otherwise.
void prompt_act(app::App& app, const Act& act);

// The sign-in prompt for the host of the open vault's remote, or of the remote of the vault in `vault`;
// a message when there is no https remote.
void ask_sign_in(app::App& app);
void ask_vault_sign_in(app::App& app, const Path& vault);

// Moves the editor's selection into a new note.
void extract(app::App& app);

// Carries out an action taken from a picker row.
void apply(app::App& app, const Act& act);

// The character positions of a selection in lines (see `extract`), as byte offsets of the text the lines
// were split from: [start, end). `linewise` selects whole rows.
std::pair<std::size_t, std::size_t> selection_bytes(std::string_view text, std::size_t row_a,
                                                    std::size_t col_a, std::size_t row_b, std::size_t col_b,
                                                    bool linewise);

}  // namespace ostrel_tui::picking
