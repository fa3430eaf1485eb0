/*
 * Sorts paths into kinds by comparing their extension, ASCII case ignored, with a fixed one.
 */
#include "ostrel_core/paths/kind.hpp"

namespace ostrel_core::paths {

namespace {

// `lower` must already be lower-case, as only `a` is folded; bytes outside A to Z have to match
// exactly.
bool ascii_iequal(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool is_note(const Path& path) {
    return ascii_iequal(path.extension(), "md");
}

bool is_canvas(const Path& path) {
    return ascii_iequal(path.extension(), "canvas");
}

bool is_base(const Path& path) {
    return ascii_iequal(path.extension(), "base");
}

bool is_script(const Path& path) {
    return ascii_iequal(path.extension(), "py");
}

bool has_note_extension(std::string_view text) {
    // The length test keeps `size() - 3` from wrapping. Unlike `is_note`, this accepts the bare
    // text ".md".
    return text.size() >= 3 && ascii_iequal(text.substr(text.size() - 3), ".md");
}

}  // namespace ostrel_core::paths
