// Reading the simple front-matter entries that make up nearly all real notes without the YAML parser:
// a plain or quoted one-line scalar, a one-line flow list and a block list of one-line items, under a
// plain key. Every answer is the one the full reading (`yaml_value` in `props/read.hpp`) gives; where the
// text leaves any doubt the answer is none and the caller reads the entry in full.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ostrel_core/props/prop.hpp"

namespace ostrel_core::props::quick {

// Whether a line holds only characters the quick reading knows how the YAML parser takes: printable
// ASCII and well-formed UTF-8 of printable code points, no tab, no carriage return, no byte-order mark
// and none of the Unicode line or paragraph separators.
bool readable(std::string_view line);

// Whether the YAML parser passes over a line: nothing but blanks, or a comment.
bool passed_over(std::string_view line);

// The value of the entry on `lines` (its key line first, then the lines that carry it on), whose key
// line has `key` ending at the ":" at byte `colon`; none when the entry is not of a simple form. The
// lines must be `readable`.
std::optional<Val> value(std::span<const std::string_view> lines, std::string_view key, std::size_t colon);

}  // namespace ostrel_core::props::quick
