/*
 * Answers three questions about a path through one shared stat helper: the checks differ only in
 * which file type bits they accept.
 */
#include "ostrel_core/workspace/on_disk.hpp"

#include <sys/stat.h>

#include "ostrel_core/fs/c_path.hpp"
#include "ostrel_core/fs/calls.hpp"

namespace ostrel_core::workspace {

namespace {

bool stat_of(const paths::Path& path, struct stat& st) {
    // An empty path, or one that yields no C string, is answered with false before any system
    // call.
    if (path.empty()) return false;
    auto c = fs::c_path(path);
    return c && fs::calls().stat(*c, &st) == 0;
}

}  // namespace

bool is_file_at(const paths::Path& path) {
    struct stat st {};
    return stat_of(path, st) && S_ISREG(st.st_mode);
}

bool is_folder_at(const paths::Path& path) {
    struct stat st {};
    return stat_of(path, st) && S_ISDIR(st.st_mode);
}

bool exists_at(const paths::Path& path) {
    struct stat st {};
    return stat_of(path, st);
}

}  // namespace ostrel_core::workspace
