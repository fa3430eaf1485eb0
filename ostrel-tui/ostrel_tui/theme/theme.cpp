/*
 * Decides on colours from the environment; even NO_COLOR=0 turns them off.
 */
#include "ostrel_tui/theme/theme.hpp"

#include <cstdlib>

namespace ostrel_tui::theme {

Theme Theme::from_env() {
    const char* value = std::getenv("NO_COLOR");
    return Theme{value == nullptr || *value == '\0'};
}

}  // namespace ostrel_tui::theme
