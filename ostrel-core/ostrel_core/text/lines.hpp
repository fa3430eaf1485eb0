// A text's lines, for code that walks a note or a file line by line.
#pragma once

#include <string_view>
#include <vector>

namespace ostrel_core::text {

// The pieces of `text` between "\n"s, "\r" kept; a text ending in "\n" ends with an empty piece, and the
// empty text is one empty line. The pieces point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace ostrel_core::text
