/*
 * Reads bookmarks from tab-separated lines by cutting one line at a time off the front of the
 * text. A line yields a bookmark only if both halves read back as paths.
 */
#include "ostrel_core/bookmarks/lines.hpp"

#include <optional>

#include "ostrel_core/paths/forms.hpp"

namespace ostrel_core::bookmarks {

Bookmarks bookmarks_from(std::string_view text) {
    Bookmarks out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The text advances before any check, so skipping a line with `continue` cannot loop
        // forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        std::optional<paths::Path> vault = paths::text_path(line.substr(0, tab));
        std::optional<paths::Path> file = paths::text_path(line.substr(tab + 1));
        if (vault && file) out.push_back(Bookmark{std::move(*vault), std::move(*file)});
    }
    return out;
}

}  // namespace ostrel_core::bookmarks
