/*
 * Takes the key table's Markdown from the `keys` module unchanged.
 */
#include "ostrel_tui/cli/key_list.hpp"

#include "ostrel_tui/keys/lookup.hpp"

namespace ostrel_tui::cli {

std::string key_list() {
    return keys::markdown();
}

}  // namespace ostrel_tui::cli
