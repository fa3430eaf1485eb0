// What kind of entry stands at a path, asked through the file layer's table of system calls (links
// followed); any error reads as "no such entry". Used where the workspace and the core check that a kept
// tab, folder or recent file still exists.
#pragma once

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::workspace {

bool is_file_at(const paths::Path& path);
bool is_folder_at(const paths::Path& path);
// Whether anything stands at the path (a metadata query that succeeds).
bool exists_at(const paths::Path& path);

}  // namespace ostrel_core::workspace
