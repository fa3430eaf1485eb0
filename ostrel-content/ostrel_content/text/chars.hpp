// The character-level helpers the text readers and highlighters of this package share: stepping through
// UTF-8 (by the rule every package shares, utf8kit/utf8.hpp: an ill-formed sequence counts as one
// character, so scans always move forward), Unicode white space and trimming by it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utf8kit/utf8.hpp"

namespace ostrel_content::text {

// The code point and byte length of the character at `pos` (< size); an invalid sequence gives U+FFFD
// with the length of its maximal valid prefix (at least 1).
using Char = utf8kit::Decoded;
inline Char char_at(std::string_view s, std::size_t pos) {
    return utf8kit::decode(s, pos);
}

inline void append_utf8(std::string& out, char32_t cp) {
    utf8kit::append(out, cp);
}

namespace detail {
bool is_white_space_slow(char32_t cp);
}

// Unicode White_Space.
inline bool is_white_space(char32_t cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    return detail::is_white_space_slow(cp);
}

// The byte length of the white space that starts `s` / ends `s`.
std::size_t leading_white(std::string_view s);
std::size_t trailing_white(std::string_view s);

inline std::string_view trim_end(std::string_view s) {
    return s.substr(0, s.size() - trailing_white(s));
}
inline std::string_view trim(std::string_view s) {
    s.remove_prefix(leading_white(s));
    return trim_end(s);
}

}  // namespace ostrel_content::text
