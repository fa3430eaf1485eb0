/*
 * Finds the line by counting newlines, has `md::toggle_task` rewrite it alone, and splices the
 * result back in.
 */
#include "ostrel_core/vault/task_line.hpp"

#include "ostrel_core/md/task.hpp"

namespace ostrel_core::vault::files {

std::optional<std::string> toggle_task_line(std::string_view text, std::size_t line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < line; ++i) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) return std::nullopt;
        start = lf + 1;
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::optional<std::string> ticked = md::toggle_task(text.substr(start, end - start));
    if (!ticked) return std::nullopt;
    std::string out;
    out.reserve(text.size());
    // The tail begins at the "\n" itself, so line endings stay as they were.
    out.append(text.substr(0, start)).append(*ticked).append(text.substr(end));
    return out;
}

}  // namespace ostrel_core::vault::files
