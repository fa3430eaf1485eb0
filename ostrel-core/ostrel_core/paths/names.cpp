/*
 * Formats vault names and numbers for display and makes a typed folder absolute. `typed_dir`
 * expands a leading "~" through `home_folder`, then puts a path that is still relative behind
 * `current_folder`. When either lookup fails it goes on with what it has, so its result can be
 * relative.
 */
#include "ostrel_core/paths/names.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::paths {
namespace {

std::optional<std::string> home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // `sysconf` may return -1 when there is no fixed limit, hence the fallback size.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        // Copied because `pw_dir` points into `buf`, which ends with this call.
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::string> current_folder() {
    std::vector<char> buf(4096);
    while (true) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        // Only a too small buffer is worth another try; the size doubles from 4096 and the last
        // attempt is made with 2 MiB.
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::string vault_name(const Path& folder) {
    std::vector<std::string_view> comps = folder.components();
    if (comps.empty() || comps.back() == "/") return shown(folder);
    return text::lossy(comps.back());
}

std::string thousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // For 1234567 a comma goes in where 6 and 3 digits remain, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

Path typed_dir(std::string_view typed) {
    std::string_view t = text::trim(typed);
    if (t.empty()) return Path();
    Path path(t);
    if (t == "~" || t.starts_with("~/")) {
        if (std::optional<std::string> home = home_folder()) {
            std::string_view rest = t.substr(1);
            // The separators must go, since joining an absolute path to the home folder would
            // return that path alone.
            std::size_t skip = rest.find_first_not_of("/\\");
            rest = skip == std::string_view::npos ? std::string_view() : rest.substr(skip);
            path = Path(*home) / Path(rest);
        }
    }
    if (path.is_absolute()) return path;
    std::optional<std::string> cwd = current_folder();
    if (!cwd) return path;
    std::string out = *cwd;
    ComponentCursor cur(path.bytes());
    std::string_view c;
    while (cur.next(c)) {
        // The cursor drops later "." components but hands out a leading one. ".." is kept as
        // typed, because removing it by text could give another folder where a link is involved:
        // "./a/../b" in "/w" becomes "/w/a/../b".
        if (c == ".") continue;
        if (out.empty() || out.back() != '/') out.push_back('/');
        out.append(c);
    }
    return Path(std::move(out));
}

}  // namespace ostrel_core::paths
