/*
 * Compares and rebuilds paths by their components, so that repeated separators do not matter.
 * `relative`, `joined`, `inside` and `moved` work on the text alone, while `canonical` and
 * `within` ask the file system. The component views point into the paths and link they were cut
 * from, and `join` copies them into a new string before a result is returned.
 */
#include "ostrel_core/paths/relations.hpp"

#include <climits>
#include <cstdlib>
#include <memory>

#include "ostrel_core/paths/forms.hpp"

namespace ostrel_core::paths {
namespace {

// The components joined with "/", a leading root component kept as the single "/".
std::string join(const std::vector<std::string_view>& comps, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < comps.size(); ++i) {
        // A root component already ends in "/", so "/" and "a" give "/a", not "//a".
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(comps[i]);
    }
    return out;
}

}  // namespace

std::optional<Path> canonical(const Path& p) {
    // `c_str()` would end at an embedded NUL, and a different, shorter path would be resolved.
    if (p.bytes().find('\0') != std::string::npos) return std::nullopt;
    // Given a null buffer, `realpath` allocates the result with `malloc`, so it must be released
    // with `free`.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(p.bytes().c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return Path(std::string(resolved.get()));
}

std::string relative(const Path& folder, const Path& target) {
    std::vector<std::string_view> f = folder.components();
    std::vector<std::string_view> t = target.components();
    std::size_t shared = 0;
    while (shared < f.size() && shared < t.size() && f[shared] == t[shared]) ++shared;
    std::string out;
    // From "a/b" to "a/c/d" one component is shared, so the "b" left over gives one "../" and the
    // result is "../c/d".
    for (std::size_t i = shared; i < f.size(); ++i) out += "../";
    out += rel_str(Path(join(t, shared)));
    return out;
}

std::optional<Path> joined(const Path& folder, std::string_view link) {
    std::vector<std::string_view> comps = folder.components();
    std::size_t i = 0;
    // The last segment sets `i` to one past the size, which ends the loop; an empty link gives the
    // folder itself.
    while (i <= link.size()) {
        std::size_t j = link.find('/', i);
        if (j == std::string_view::npos) j = link.size();
        std::string_view seg = link.substr(i, j - i);
        i = j + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (comps.empty()) return std::nullopt;
            comps.pop_back();
        } else {
            comps.push_back(seg);
        }
    }
    return Path(join(comps));
}

bool inside(const Path& p) {
    ComponentCursor cur(p.bytes());
    std::string_view c;
    bool any = false;
    while (cur.next(c)) {
        if (c == "/" || c == "." || c == "..") return false;
        any = true;
    }
    return any;
}

bool within(const Path& root, const Path& rel) {
    std::optional<Path> real_root = canonical(root);
    if (!real_root) return false;
    Path target = root / rel;
    Path folder = target.has_parent() ? target.parent() : root;
    // A one-component relative target has an empty parent, which `realpath` cannot resolve.
    if (folder.bytes().empty()) folder = root;
    std::optional<Path> real_folder = canonical(folder);
    if (!real_folder) return false;
    // Compared by components, so "/vault2" does not count as lying under "/vault".
    return real_folder->starts_with(*real_root);
}

std::optional<Path> moved(const Path& p, const Path& old_prefix, const Path& new_prefix) {
    ComponentCursor cp(p.bytes());
    ComponentCursor co(old_prefix.bytes());
    std::string_view a;
    std::string_view b;
    while (co.next(b)) {
        if (!cp.next(a) || a != b) return std::nullopt;
    }
    std::string rest;
    while (cp.next(a)) {
        if (!rest.empty() && rest.back() != '/') rest.push_back('/');
        rest.append(a);
    }
    // `p` is the old prefix itself. Otherwise the remaining components go below the new one:
    // "a/b/c" moved from "a/b" to "x" gives "x/c".
    if (rest.empty()) return new_prefix;
    return new_prefix / Path(std::move(rest));
}

}  // namespace ostrel_core::paths
