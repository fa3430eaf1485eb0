// LaTeX math as plain Unicode text, for the reading view: Greek letters and operators become their
// characters, "^" and "_" become superscript and subscript characters where every character has one,
// fractions become "a⁄b" and roots "√x". Nothing fails; what is not known passes through as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel_core::mathtext {

// The Unicode text of a math source (UTF-8 in, UTF-8 out). Arguments nested deeper than a fixed limit
// (far beyond what anyone writes) pass through unconverted, which bounds the work and the stack.
std::string to_text(std::string_view source);

// One argument at `pos` of the source's characters: a command with its backslash, the inside of a braced
// group (to the end when the "}" is missing), or a single character. Gives the argument and the position
// after it; at or past the end an empty argument and `pos` unchanged.
std::pair<std::u32string, std::size_t> group(std::u32string_view chars, std::size_t pos);

}  // namespace ostrel_core::mathtext
