/*
 * Turns a screen line into a history entry by rebuilding the drawn layout in numbers: how many
 * rows there are, where the selected entry starts, and how far the view has scrolled to show it.
 */
#include "ostrel_tui/mouse/history_hit.hpp"

#include <algorithm>

namespace ostrel_tui::mouse {

std::optional<std::size_t> history_pick(const HistoryShape& shape, std::size_t selected, std::size_t height,
                                        std::size_t line) {
    const std::size_t u = shape.uncommitted ? 1 : 0;
    const bool more_row = shape.more == 1 || shape.more == 2;
    const std::size_t entries = u + shape.commits + (shape.more == 2 ? 1 : 0);
    const std::size_t total = shape.header + u + 2 * shape.commits + (more_row ? 1 : 0);
    const std::size_t s = entries == 0 ? 0 : std::min(selected, entries - 1);
    const std::size_t row_of_s = shape.header + (u == 1 && s == 0 ? 0 : 2 * (s - u) + u);
    const std::size_t wanted = row_of_s + 3 > height ? row_of_s + 3 - height : 0;
    const std::size_t top = std::min(wanted, total > height ? total - height : 0);
    const std::size_t at = top + line;
    if (at < shape.header || at >= total) return std::nullopt;
    const std::size_t k = at - shape.header;
    if (u == 1 && k == 0) return 0;
    const std::size_t c = k - u;
    if (c < 2 * shape.commits) return u + c / 2;
    if (shape.more == 2) return u + shape.commits;
    return std::nullopt;
}

}  // namespace ostrel_tui::mouse
