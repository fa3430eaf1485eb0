// The visual selection of an editor and the two ways of taking its text out of the lines.
#pragma once

#include <optional>
#include <vector>

#include "tevrol/lines.hpp"

namespace tevrol::state::selection {

struct Selection {
    // The row that stays put while a line-wise selection follows the cursor.
    std::optional<Position> anchor;
    Position start;
    // Inclusive; may lie before `start`: the ends are ordered only when the text is taken.
    Position end;
    bool line_mode = false;

    // The inclusive range the selection covers: line-wise whole rows, else the ordered ends.
    std::pair<Position, Position> range(const Lines& lines) const;
    // Removes the selected text and returns it as lines; line-wise with an empty line in front, so that
    // joined with line feeds it forms the line-wise text.
    std::vector<Line> extract_from(Lines& lines) const;
    // What `extract_from` returns, as a copy.
    std::vector<Line> copy_from(const Lines& lines) const;

    friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace tevrol::state::selection

namespace tevrol::state {
using selection::Selection;
}
