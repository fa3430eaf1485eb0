// Reading a YAML text into documents of the document model (`yaml/node.hpp`). Plain scalars are typed by
// one small rule set: "~", "null" and the empty text are null; "true" and "false" booleans; decimal, 0x and
// 0o numbers that fit 64 bits integers; decimal and exponent forms, inf and nan (also after a "." and
// with a sign) reals kept as written; everything else, and every quoted or block scalar, a string.
// Aliases become copies of what they refer to, within a budget, so an alias bomb is an error, not a hang.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "ostrel_core/yaml/events.hpp"
#include "ostrel_core/yaml/node.hpp"

namespace ostrel_core::yaml {

// The most values the documents of one text may hold once aliases are copied out.
inline constexpr std::size_t max_nodes = 1'000'000;

// Every document of the text. An error when the text is not YAML, nests deeper than `max_depth` (copied
// aliases included), needs more than `max_nodes` values, repeats a key within one map or names an anchor
// that is not (yet) complete.
// Texts in the plain block form of `yaml/quick.hpp` are read by that reader, the others from libyaml's
// events.
errors::Result<std::vector<Node>> documents(std::string_view text);

// `documents` from libyaml's events alone, whatever the text: what the quick reader is held to.
errors::Result<std::vector<Node>> documents_from_events(std::string_view text);

// The value a plain scalar's text stands for, and only its kind.
Node plain(std::string text);
Node::Kind plain_kind(std::string_view text);

}  // namespace ostrel_core::yaml
