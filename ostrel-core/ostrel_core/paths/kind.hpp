// What a path names by its extension alone: the one home of the tests that tell notes, the vault's own
// documents and scripts from other files.
#pragma once

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::paths {

// True when the path's extension is "py" in any ASCII letter case.
bool is_script(const Path& path);

}  // namespace ostrel_core::paths
