// UTF-8 decoding, the Unicode character properties and the full lower-case mapping that the core's text
// readers share (links, tags, paths, search, link keys, the editor). Every function is total: bytes that are
// not UTF-8 read as U+FFFD by the rule every package shares (utf8kit/utf8.hpp: one per maximal subpart of
// an ill-formed sequence), so a scan always moves forward.
// ASCII takes a fast path everywhere; these functions run on every keystroke.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "utf8kit/utf8.hpp"

namespace ostrel_core::text {

inline constexpr char32_t kReplacement = utf8kit::replacement;

// One decoded character: its code point (U+FFFD when invalid), its length in bytes (1 to 4) and whether the
// bytes were valid UTF-8.
using Decoded = utf8kit::Decoded;

// The character that starts at byte `pos` of `s` (`pos` < size); an ill-formed sequence ("\xE2\x82" cut
// short, a stray continuation byte, an overlong form, a surrogate) gives U+FFFD with the length of its
// maximal subpart.
inline Decoded decode_at(std::string_view s, std::size_t pos) {
    return utf8kit::decode(s, pos);
}

// The start of the character that ends right before byte `end` (0 < `end` <= size), as a forward decode
// would have split the text there.
inline std::size_t char_start_before(std::string_view s, std::size_t end) {
    return utf8kit::start_before(s, end);
}

inline bool is_valid_utf8(std::string_view s) {
    return utf8kit::is_valid(s);
}

// The bytes read as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
inline std::string lossy(std::string_view bytes) {
    return utf8kit::lossy(bytes);
}

inline void append_utf8(std::string& out, char32_t cp) {
    utf8kit::append(out, cp);
}

namespace detail {
bool is_white_space_slow(char32_t cp);
bool is_alphabetic_slow(char32_t cp);
bool is_numeric_slow(char32_t cp);
}  // namespace detail

// Unicode White_Space (tab, line feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0, ...).
inline bool is_white_space(char32_t cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    return detail::is_white_space_slow(cp);
}

// Unicode Alphabetic.
inline bool is_alphabetic(char32_t cp) {
    if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
    return detail::is_alphabetic_slow(cp);
}

// Unicode numeric: the general categories Nd, Nl and No.
inline bool is_numeric(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    return detail::is_numeric_slow(cp);
}

inline bool is_alphanumeric(char32_t cp) {
    return is_alphabetic(cp) || is_numeric(cp);
}

// `s` without Unicode white space at the start, the end, or both.
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
inline std::string_view trim(std::string_view s) {
    // Most texts trimmed in bulk (every line and link text of a vault's notes) begin and end with an ASCII
    // byte that is no white space: they are their own trimmed text, without a call.
    const auto plain = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x80 && b != ' ' && (b < 0x09 || b > 0x0D);
    };
    if (!s.empty() && plain(s.front()) && plain(s.back())) return s;
    return trim_end(trim_start(s));
}
bool is_blank(std::string_view s);

// The number of characters (Unicode scalar values; each ill-formed sequence counts as one).
inline std::size_t char_count(std::string_view s) {
    return utf8kit::count(s);
}

// Full lower-case mapping of one character, without context and in no particular language (one
// character may become up to three; "ß" stays "ß"), appended to `out`.
void append_lower(std::string& out, char32_t cp);

// `s` lower-cased character by character with the full mapping, written into `out` (cleared first).
// Invalid bytes are copied unchanged. `out` keeps its capacity, so a reused buffer allocates nothing.
void lower_into(std::string& out, std::string_view s);
std::string lower(std::string_view s);

// Full upper-case mapping of one character, without context and in no particular language (one character
// may become up to three: "ß" becomes "SS"), appended to `out`.
void append_upper(std::string& out, char32_t cp);

// `s` upper-cased character by character with the full mapping; invalid bytes are copied unchanged.
std::string upper(std::string_view s);

}  // namespace ostrel_core::text
