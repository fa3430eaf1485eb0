// The start-up record of the core: the settings as read at start and the lists as the start left them.
// While nothing else changed, keeping the settings uses it to undo the start's own changes, so that a start
// alone does not rewrite the settings file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/settings/settings.hpp"

namespace ostrel_core::app {

struct Shown {
    settings::Settings settings;
    // The recent files after the start dropped the missing ones.
    std::vector<paths::Path> recent;
    // The known vaults after the start dropped those that are no folders.
    std::vector<paths::Path> vaults;
    // The vault opened at start (its key path) and its session text then, when it was the last vault.
    std::optional<std::pair<paths::Path, std::string>> session;
    // The settings' last vault in its kept spelling, when it was a folder at start.
    std::optional<paths::Path> last;
};

}  // namespace ostrel_core::app
