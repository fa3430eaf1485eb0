// Writing JSON the way boards are stored: two spaces of indentation per level, one member per line, "[]"
// and "{}" for empty containers, ": " between key and value, strings with only the escapes JSON needs,
// and numbers in the kind they hold (doubles in their shortest round-trip digits).
#pragma once

#include <string>
#include <string_view>

#include "ostrel_core/canvas/json.hpp"

namespace ostrel_core::canvas {

// A string in quotes: `"` and `\` escaped, U+0008/9/A/C/D as \b \t \n \f \r, other characters below
// U+0020 as \u00xx (lower-case hex); everything else as it is.
void write_string(std::string& out, std::string_view s);

// Integers in plain decimal. A double with the decimal exponent e of its first digit in -5..15 is written
// positionally with at least one digit after the point (100.0, 0.00001), any other as 1e+16 or 1.5e-6;
// zero is 0.0 or -0.0, and a value that is not finite is null.
void write_number(std::string& out, const Number& n);

// A line break and the indentation of `depth` levels.
void write_break(std::string& out, std::size_t depth);

// A value whose first line continues the current one and whose nested lines are indented below `depth`.
void write_value(std::string& out, const Value& v, std::size_t depth);

}  // namespace ostrel_core::canvas
