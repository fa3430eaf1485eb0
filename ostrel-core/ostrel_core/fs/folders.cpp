// Making folders with their missing ancestors through the system-call table.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/internal/low.hpp"

namespace ostrel_core::fs {

Status make_folders(const Path& path, unsigned mode) {
    auto target = internal::c_path(path);
    if (!target) return std::unexpected(target.error());
    if (path.empty()) return internal::error_of(ENOENT);
    // Up from the path to the deepest folder that exists (or that this call made), then down again.
    std::vector<std::string> missing;
    bool existed = false;  // the path itself was there already (or something else is in the way)
    for (std::string at = path.bytes();;) {
        if (calls().mkdir(at.c_str(), static_cast<mode_t>(mode)) == 0) break;
        if (errno == EEXIST) {
            existed = missing.empty();
            break;
        }
        if (errno != ENOENT) return internal::last_error();
        missing.push_back(at);
        std::size_t slash = at.find_last_of('/');
        while (slash != std::string::npos && slash > 0 && at[slash - 1] == '/') --slash;
        if (slash == std::string::npos || slash == 0) return internal::error_of(ENOENT);
        at.resize(slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (calls().mkdir(it->c_str(), static_cast<mode_t>(mode)) == 0) continue;
        if (errno != EEXIST) return internal::last_error();
        existed = it + 1 == missing.rend();
    }
    if (!existed) return {};
    struct stat st;
    if (calls().stat(*target, &st) != 0) return internal::last_error();
    if (!S_ISDIR(st.st_mode)) return internal::error_of(ENOTDIR);
    return {};
}

}  // namespace ostrel_core::fs
