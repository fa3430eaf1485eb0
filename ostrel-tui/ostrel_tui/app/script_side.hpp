// The App's part for the scripts: the Python marks of the open script for its page and its editor. What
// the shell keeps of its own for a running script (its prompts, its output's view) goes here; what it
// reads of the script host's runs, and the Respond key, are in app/script_runs.hpp.
#pragma once

#include "ostrel_tui/app/script_marks.hpp"

namespace ostrel_tui::app {

struct ScriptSide {
    // The Python marks of the open script read last, for its page and its editor.
    ScriptMarks script_marks;
};

}  // namespace ostrel_tui::app
