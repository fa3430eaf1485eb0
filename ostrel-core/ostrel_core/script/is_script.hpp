// Telling the vault's Python scripts from its other files.
#pragma once

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::script {

// True when the path's extension is "py" in any ASCII letter case.
bool is_script(const paths::Path& path);

}  // namespace ostrel_core::script
