// What the user does to pickers and prompts, and the App's steps around them (a picker is opened by
// `app::open_picker`): the picker's handling of an action (moving, closing, taking a row and coming back
// afterwards), a prompt's Done and Cancel (refusing in place), the prompts that ask before an action acts,
// asking for a new name, running a command with its follow-ups and extracting the editor's selection.
//
// The key dispatch hands every action given while a picker or prompt is open to `act`, and every key it
// does not bind there to `type`. A taken row's action is not carried out here: `act` gives it back, the key
// dispatch carries it out as if the user had given it (with the handler its kind is bound to, as for a
// key), then hands it to `taken` for the picker that comes back.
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

// A row taken from a picker: its action, to be carried out as if the user had given it, and what follows.
struct Taken {
    Act act;
    PickKind from = PickKind::Commands;  // the picker's kind
    std::optional<Picker> back;          // the picker put back when the action leaves no overlay open
};

// An action given while a picker or a prompt is open: a movement or Close of the picker, Done or Cancel of
// the prompt; Open or OpenNewTab takes the picker's selected row, closes the picker and gives the row back.
// None when no row was taken (nothing is open, or the picker has no row there).
std::optional<Taken> act(app::App& app, const Act& act);
// After the taken row's action was carried out: the picker comes back when the action left no overlay open.
// (A row that opened a file or a view took the focus to the main pane as its command ran,
// `app::run_command`.)
void taken(app::App& app, Taken row);
// A key the key table does not bind while a picker or a prompt is open: it edits the field. A change of a
// picker's query selects the first row; a change of a prompt's text clears its notice. False when
// neither is open.
bool type(app::App& app, const termkit::KeyEvent& key);
// Pasted text into the open picker's or prompt's field: line breaks at the end dropped, others made
// blanks. False when neither is open.
bool paste(app::App& app, std::string_view text);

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

// The prompts that ask before their action acts: the commit message (holding the text kept so far), the
// remote, another vault's folder, a new vault's name, a setting and a folder setting of a vault (holding
// their values).
void ask_commit(app::App& app);
void ask_remote(app::App& app);
void ask_open_folder(app::App& app);
void ask_new_vault(app::App& app);
void ask_pref(app::App& app, pick::PrefIndex which);
void ask_vault_folder(app::App& app, const Path& vault, pick::VaultFolder which);
// A new property of the note shown; "Open a note first." when no note that could be read is shown.
void ask_add_prop(app::App& app);

// The character positions of a selection in lines (see `extract`), as byte offsets of the text the lines
// were split from: [start, end). `linewise` selects whole rows.
std::pair<std::size_t, std::size_t> selection_bytes(std::string_view text, std::size_t row_a,
                                                    std::size_t col_a, std::size_t row_b, std::size_t col_b,
                                                    bool linewise);

}  // namespace ostrel_tui::picking
