// A block of text drawn into an area: each line cut at the right edge, or wrapped at word boundaries,
// and scrolled down by a number of rows.
#pragma once

#include <cstdint>
#include <optional>

#include "termkit/buffer.hpp"
#include "termkit/text.hpp"

namespace termkit {

// Word wrapping. Without `trim` the blanks a line begins with are kept; with it they are dropped. The
// blanks where a line is broken are always dropped, and a word longer than the width is cut between
// grapheme clusters.
struct Wrap {
    bool trim = false;
};

struct Paragraph {
    Text text;
    Style style;               // the whole area, under the lines
    std::optional<Wrap> wrap;  // none: every line one row, cut at the right edge
    std::uint16_t scroll = 0;  // rows skipped at the top

    void render(Rect area, Buffer& buf) const;
    // The number of rows the text takes at that width (before scrolling).
    std::size_t line_count(std::uint16_t width) const;
};

}  // namespace termkit
