// Which entry of a file's history a click in the right sidebar lands on. The history lays out as its
// header lines, one row for the file's uncommitted changes when it has some, two rows per commit, and a
// last row while more of the history is being read or can be read; the view scrolls so that the selected
// entry shows with room below it. The git panel gives the shape; this finds the entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostrel_tui::mouse {

// The rows of a file's history as drawn.
struct HistoryShape {
    std::size_t header = 0;    // header lines
    bool uncommitted = false;  // a row for the uncommitted changes
    std::size_t commits = 0;   // two rows each
    std::uint8_t more = 0;     // 0 nothing more, 1 more being read, 2 more can be read
};

// The entry (the uncommitted changes, then the commits, then the row that reads more when it can) shown
// on screen line `line` of an area `height` rows high while `selected` is the selection; none on a
// header line, past the end, or on the last row while more is being read.
std::optional<std::size_t> history_pick(const HistoryShape& shape, std::size_t selected, std::size_t height,
                                        std::size_t line);

}  // namespace ostrel_tui::mouse
