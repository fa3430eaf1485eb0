// The one rule for heading lines, shared by the block parser, sections, the note's outline and the
// editor's line markers.
#pragma once

#include <string_view>

namespace ostrel_core::md {

// The level (1 to 6) of a heading line: 1 to 6 "#" at the very start of the line and a space; 0 for any
// other line.
int heading_level(std::string_view line);

}  // namespace ostrel_core::md
