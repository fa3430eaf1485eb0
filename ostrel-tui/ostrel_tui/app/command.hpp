// The App's own running of a core command: the command goes to the core, its effects come back into the
// App, and a few commands get their follow-up in the shell (a new note or folder is named at once).
#pragma once

#include "ostrel_core/command/command.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::app {

class App;

// Runs a command of the core and takes in its effects, with the follow-ups of a few commands: a template
// or base goes in below the editor's cursor line, a new note or folder is named at once.
void run_command(App& app, ostrel_core::command::Command cmd);

// Asks for the new name of a file or folder: the name without its last extension (a folder's whole
// name), shown selected.
void ask_rename(App& app, const ostrel_core::paths::Path& path);

}  // namespace ostrel_tui::app
