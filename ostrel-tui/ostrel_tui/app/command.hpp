// The App's own running of a core command: the command goes to the core, its effects come back into the
// App, and a few commands get their follow-up in the shell (a new note or folder is named at once; a file
// or view opened takes the focus to the main pane).
#pragma once

#include "ostrel_core/command/command.hpp"
#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::app {

class App;

// Runs a command of the core and takes in its effects, with the follow-ups of a few commands: a template
// or base goes in below the editor's cursor line, a new note or folder is named at once. Every road that
// opens or makes a file or a view (the switcher and the palette, links, the side lists, the agent's tab)
// runs its command here: when the command takes the user there (`takes_there`), the focus goes to the
// main pane, so the keys that follow go to what was opened.
void run_command(App& app, ostrel_core::command::Command cmd);

// Whether a command took the user to a file or a view: it opens one (a file, a line of a note, a link, a
// tab of a view) or its effects made or found a file the core opened (a new note, canvas or base, the
// daily or a random note, a link to a missing note, a merge), and none of its effects is a failure (an
// opening that failed leaves the focus where it was).
bool takes_there(const ostrel_core::command::Command& cmd, const ostrel_core::effects::Effects& effects);

// Asks for the new name of a file or folder: the name without its last extension (a folder's whole
// name), shown selected.
void ask_rename(App& app, const ostrel_core::paths::Path& path);

}  // namespace ostrel_tui::app
