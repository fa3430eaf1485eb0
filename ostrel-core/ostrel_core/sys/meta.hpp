// Carrying a replaced file's metadata over to the file that takes its place (used when a save stage
// publishes a new version of a note).
#pragma once

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::sys {

// Gives `new_file` the permission bits, access control list and extended attributes of `old_file` (links
// followed). Best effort: every failure is passed over. Linux cannot set a creation time, so the new file
// keeps its own.
void keep_meta(const paths::Path& old_file, const paths::Path& new_file);

}  // namespace ostrel_core::sys
