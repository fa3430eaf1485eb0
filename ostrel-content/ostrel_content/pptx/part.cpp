/*
 * Resolves a relative target by stacking the folder's segments, applying the target's segments to
 * that stack and joining what is left with single slashes.
 */
#include "ostrel_content/pptx/part.hpp"

#include <vector>

namespace ostrel_content::pptx {

namespace {

// Empty segments are passed on as well: "a//b" gives "a", "" and "b", and an empty path gives one
// empty segment. The callers drop them.
template <typename F>
void each_segment(std::string_view path, F&& f) {
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        f(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return;
        start = slash + 1;
    }
}

}  // namespace

std::string part(std::string_view folder, std::string_view target) {
    if (target.starts_with('/')) return std::string(target.substr(1));
    std::vector<std::string_view> segments;
    each_segment(folder, [&](std::string_view s) {
        if (!s.empty()) segments.push_back(s);
    });
    each_segment(target, [&](std::string_view s) {
        if (s.empty() || s == ".") return;
        if (s == "..") {
            // On an empty stack ".." does nothing, which keeps the path inside the package.
            if (!segments.empty()) segments.pop_back();
            return;
        }
        segments.push_back(s);
    });
    std::string out;
    for (const std::string_view s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

}  // namespace ostrel_content::pptx
