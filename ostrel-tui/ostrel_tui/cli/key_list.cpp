#include "ostrel_tui/cli/key_list.hpp"

namespace ostrel_tui::cli {

// Until the full key table is in place the shell acts on the quitting keys alone; the list says so rather
// than promising keys that do nothing.
std::string key_list() {
    return "## Everywhere\n"
           "\n"
           "| Key | Action |\n"
           "|---|---|\n"
           "| q, Ctrl-c | Quit, saving first |\n";
}

}  // namespace ostrel_tui::cli
