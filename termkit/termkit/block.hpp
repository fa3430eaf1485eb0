// A box of single-line borders ("┌┐└┘│─") around an area, with a title at the top left and a hint at
// the bottom right, both standing in the border; `inner` gives the area left inside.
#pragma once

#include <cstdint>

#include "termkit/buffer.hpp"
#include "termkit/text.hpp"

namespace termkit {

struct Borders {
    static constexpr std::uint8_t None = 0, Top = 1, Right = 2, Bottom = 4, Left = 8, All = 15;
};

struct Block {
    std::uint8_t borders = Borders::All;
    Style border_style;  // the border lines
    Style style;         // the whole area, under everything else
    Line title;          // in the top row, from the left (after the corner)
    Line hint;           // in the bottom row, ending at the right (before the corner)

    // The area inside the borders.
    Rect inner(Rect area) const;
    void render(Rect area, Buffer& buf) const;
};

// Clearing an area: every cell back to a blank without style (for a box drawn over other content).
struct Clear {
    void render(Rect area, Buffer& buf) const { buf.reset(area); }
};

}  // namespace termkit
