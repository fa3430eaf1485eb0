// Carrying out one action: while the vault holds a file changed on disk only the quit and the confirmed
// answer to that question act; then a prefix key, an open overlay (the key help, a picker or prompt, a
// question) and the recovery, find and search lines take what is theirs; every other action goes to the
// handler bound to its kind (input/acts.hpp).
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

// The address the documentation link shows.
inline constexpr std::string_view docs_address = "https://quondel.app/docs/terminal";

void apply(app::App& app, Act act, const EditorPort& editor = current_editor());

// The acts of the find line that stay in it: its moves among the matches and the note's pages.
bool finds(Act::Kind k);

}  // namespace ostrel_tui::input
