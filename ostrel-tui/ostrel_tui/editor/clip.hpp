// The clipboard shared by all editors. What is copied is also queued as OSC 52 strings, which the event
// loop takes out and writes to the terminal after each frame.
#pragma once

#include <string>
#include <vector>

namespace ostrel_tui::editor {

struct Clip {
    std::string text;
    std::vector<std::string> osc52;
};

}  // namespace ostrel_tui::editor
