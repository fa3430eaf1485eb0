// Where the application keeps its own files: the settings folder under the user's data folder. The
// recovery area (snapshots, binding records) lives inside it.
#pragma once

#include <optional>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::sys {

// <data folder>/<name>, the data folder being $XDG_DATA_HOME when that is an absolute path, else
// <home>/.local/share. Tabs, line feeds, form feeds, carriage returns and blanks of the name become "-".
// None when no home folder can be found. Nothing is created.
std::optional<paths::Path> storage_dir(std::string_view name);

}  // namespace ostrel_core::sys
