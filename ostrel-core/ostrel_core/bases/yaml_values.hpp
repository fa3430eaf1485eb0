// Small helpers over the YAML values of a base: reading a key, the text of a scalar, making strings and
// lists of strings, and the one-line text of any value that problem texts quote.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/yaml/node.hpp"

namespace ostrel_core::bases {

// The value under the string key `key` of a map (case-sensitive; a key written as a number or a boolean
// does not match); none for a missing key or a value that is no map.
const yaml::Node* yget(const yaml::Node& map, std::string_view key);

// The text of a scalar: a string's own text, a real as written, an integer in decimal, "true" or "false",
// "null"; none for a list, a map or a bad value.
std::optional<std::string> ytext(const yaml::Node& value);

// A YAML string (written plain where it can be).
yaml::Node ystring(std::string_view text);
inline yaml::Node ystr(std::string_view text) {
    return ystring(text);
}

// A YAML list of strings.
yaml::Node list_yaml(std::span<const std::string> texts);

// The value written as YAML on one line: the words of its text joined by single blanks, cut after 60
// characters with "…".
std::string one_line(const yaml::Node& value);

}  // namespace ostrel_core::bases
