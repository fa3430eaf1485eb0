/*
 * Builds the path from the environment first and asks the user database for a home folder only
 * when neither variable holds an absolute path.
 */
#include "ostrel_core/sys/storage.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel_core::sys {

namespace {

std::optional<std::string> home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, hence the fixed fallback.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    // A user without an entry is no error: the call returns 0 and leaves found null, so both are
    // tested.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
    // pw_dir points into buf, so the text is copied out before buf goes away.
    return std::string(found->pw_dir);
}

}  // namespace

std::optional<paths::Path> storage_dir(std::string_view name) {
    std::string base;
    // A relative XDG_DATA_HOME is to be ignored: it would make the folder depend on the current folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        auto home = home_folder();
        if (!home) return std::nullopt;
        base = *home + "/.local/share";
    }
    std::string cleaned(name);
    // "My Notes" becomes "My-Notes", one "-" for each blank.
    for (char& c : cleaned) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') c = '-';
    }
    return paths::Path(std::move(base)) / paths::Path(std::move(cleaned));
}

}  // namespace ostrel_core::sys
