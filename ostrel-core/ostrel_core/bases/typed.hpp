// A property value from a text a script gives for it, shaped after the value the property has now.
#pragma once

#include <optional>
#include <string_view>

#include "ostrel_core/props/prop.hpp"

namespace ostrel_core::bases {

// The value for `text` (none without a text). A property that holds a list, or a new "aliases" or "tags"
// property, gets a list: the text read as the inside of a YAML flow sequence, else split at ",". Any other
// property gets a scalar, quoted when its current scalar is.
std::optional<props::Val> typed(std::string_view key, const props::Val* current,
                                std::optional<std::string_view> text);

}  // namespace ostrel_core::bases
