// Readers of the constructs that the block parser (`doc::parse`) takes apart: display math, the embed
// line, the rows of a table, and the heading line the editor's source marks share with it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/md/heading.hpp"

namespace ostrel_core::md {

// The "$$" math block that starts at line `at`: its source (the parts of its lines joined with a single
// space) and the index of its last line. An unclosed block runs to the last line.
std::optional<std::pair<std::string, std::size_t>> display_math(std::span<const std::string_view> lines,
                                                                std::size_t at);

// An embed line: "![[target|width]]" or "![alt](destination)" alone on the line (white space around it
// is allowed). Gives the target and, for a wiki embed whose alias reads as a number, the width.
std::optional<std::pair<std::string, std::optional<float>>> embed(std::string_view line);

// The rows of a table's lines as lists of cell texts, separator rows and rows without cells left out.
std::vector<std::vector<std::string>> table_rows(std::span<const std::string_view> lines);

}  // namespace ostrel_core::md
