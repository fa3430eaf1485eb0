// Setting, adding, removing or converting one property of a note's text: the one operation callers use to
// change properties. It writes through `replace_in`, so only the lines of that property change, and it
// rereads what it wrote: a text it cannot vouch for is never given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/props/prop.hpp"

namespace ostrel_core::props {

// What a caller wants done with one property.
struct Decision {
    enum class Kind : std::uint8_t { Keep, Remove, Set };

    Kind kind = Kind::Keep;
    Val val;  // Set: the new value

    static Decision keep() { return {}; }
    static Decision remove() { return {Kind::Remove, {}}; }
    static Decision set(Val val) { return {Kind::Set, std::move(val)}; }
};

// Asked with the property's current value, or null when the note does not have it.
using Decide = std::function<Decision(const Val* current)>;

// The note's text with the property `key` (matched byte for byte) changed as `decide` says; none when
// nothing changes or the result cannot be trusted: the front matter holds lines that are not properties,
// the property's value is nested, a value to set is nested, a removal finds no such property, or the new
// text does not read back as the expected mapping.
std::optional<std::string> edit(std::string_view text, std::string_view key, const Decide& decide);

// What the YAML of a front matter holds, as far as `edit` checks it.
struct Mapping {
    bool is_mapping = true;  // false when the front matter is not a mapping (nor empty)
    std::size_t keys = 0;    // the number of keys
    bool has_key = false;    // whether the asked key is one of them
};

// The front matter of a text read as YAML. A text without a complete front matter, or with an empty one,
// holds zero keys.
Mapping mapping(std::string_view text, std::string_view key);

}  // namespace ostrel_core::props
