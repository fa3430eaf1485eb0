// `trim` for texts read in bulk: a vault's open trims every line of every note and every link text, and
// most of them begin and end with a byte that is ASCII and no white space, which is their own trimmed text.
#pragma once

#include <string_view>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::text {

// The same as `trim`, without its calls for a text whose first and last bytes are ASCII and no white space.
inline std::string_view trim_plain(std::string_view s) {
    const auto plain = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D);
    };
    if (!s.empty() && plain(s.front()) && plain(s.back())) return s;
    return trim(s);
}

}  // namespace ostrel_core::text
