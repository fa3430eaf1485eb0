// Paths as C strings for the system calls of the file layer and the system helpers.
#pragma once

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::fs {

// The path as a C string; a path holding a NUL byte gives an InvalidInput error. The pointer lives as long as
// the path.
Result<const char*> c_path(const paths::Path& path);
Result<const char*> c_path(paths::Path&& path) = delete;

}  // namespace ostrel_core::fs
