// Cutting one laid-out line into the segments that fit the text width, one PDF text line each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ostrel_core/export/line.hpp"

namespace ostrel_core::export_ {

// The number of characters a segment of `line` may hold: max(10, ⌊(483 − indent) / (f × size)⌋), f = 0.6
// for Courier and 0.52 for Helvetica, in single precision.
std::size_t wrap_chars(const Line& line);

// The segments of the line's text, at least one (it may be empty). Code lines are cut every `wrap_chars`
// characters; other lines are wrapped word by word at single spaces by that count. A segment that the
// glyph widths of its font still make wider than the room (capitals, wide letters) is cut again at its
// last space that fits, or where the room ends when it has none (unless an indent past the text width
// leaves no room at all).
std::vector<std::string> wrap(const Line& line);

}  // namespace ostrel_core::export_
