// Reading one JSON text into a value tree, strictly: standard JSON only, valid UTF-8 (no lone surrogate,
// escaped or not), at most 127 arrays or objects nested in one another, nothing but white space after the
// value. Numbers keep their kind (see `Number`); a duplicate key keeps its last value.
#pragma once

#include <optional>
#include <string_view>

#include "ostrel_core/canvas/json.hpp"

namespace ostrel_core::canvas {

inline constexpr std::size_t kMaxDepth = 127;

// The value of the text, or none when it is not such JSON or holds a number beyond the double range (a
// number too small for a double reads as zero).
std::optional<Value> read_json(std::string_view text);

// `read_json` for a board: the objects in the top-level "nodes" and "edges" arrays keep their members in
// file order, duplicate keys included, for the board reader to take apart without sorting them.
std::optional<Value> read_board_json(std::string_view text);

// The kind and value of one JSON number literal (already checked by the reader's grammar); none when it
// lies beyond the double range.
std::optional<Number> read_number(std::string_view literal);

}  // namespace ostrel_core::canvas
