/*
 * Hands a path's own bytes to C calls, refusing an embedded NUL, since "a\0b" would otherwise name
 * "a".
 */
#include "ostrel_core/fs/c_path.hpp"

#include <string>

namespace ostrel_core::fs {

Result<const char*> c_path(const paths::Path& path) {
    const std::string& bytes = path.bytes();
    if (bytes.find('\0') != std::string::npos) {
        return std::unexpected(Error::own(ErrorKind::InvalidInput, "the path contains a NUL byte"));
    }
    return bytes.c_str();
}

}  // namespace ostrel_core::fs
