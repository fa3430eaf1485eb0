// What the documents of a YAML text are, as far as front matter needs to know: whether each is a
// mapping (with its distinct keys), null, a string or something else. Keys are compared as written
// (untyped): the plain key 1 and the quoted key "1" are one key. Aliases are resolved for key
// comparison only, within a fixed budget, so alias bombs are an error rather than a hang.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/yaml/events.hpp"

namespace ostrel_core::yaml {

// The outline of one document.
struct Shape {
    enum class Kind : std::uint8_t { Mapping, Null, String, Other };

    Kind kind = Kind::Null;
    std::string text;               // String: the scalar's text
    std::size_t key_count = 0;      // Mapping: the number of distinct keys
    std::vector<std::string> keys;  // Mapping: the distinct keys that are scalars, in order

    bool has_key(std::string_view key) const;
};

// Bytes that resolving aliases inside keys may produce for one text before it counts as an error.
inline constexpr std::size_t max_key_bytes = 1 << 20;

// Loads every document of a text; an error when the text is not valid YAML, refers to an unknown
// anchor, nests too deeply, or needs more than `max_key_bytes` to tell its keys apart.
errors::Result<std::vector<Shape>> load(std::string_view text);

}  // namespace ostrel_core::yaml
