// UTF-8 as every package reads and writes it: decoding that never fails, encoding, validity, counting and
// the lossy conversion of any bytes to text.
//
// The one rule for bytes that are not UTF-8: each maximal subpart of an ill-formed sequence reads as one
// U+FFFD. A maximal subpart is the longest start of a well-formed sequence that the bytes hold (a lead byte
// and the continuation bytes that may follow it), or one byte where no sequence can start: a stray
// continuation byte, C0, C1, F5 to FF, or a lead byte whose next byte is out of its range (an overlong form,
// a surrogate, a value past U+10FFFF). So a sequence cut off ("\xE2\x82" then "a") is one U+FFFD, while
// "\xED\xA0\x80" (a surrogate) is three. It is the practice the Unicode Standard recommends (chapter 3,
// "U+FFFD Substitution of Maximal Subparts") and what the WHATWG decoder, ICU and Python give, so a text
// has as many characters here as in the scripts that read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8kit {

inline constexpr char32_t replacement = U'\uFFFD';

// One decoded character: its code point (U+FFFD when ill-formed), its length in bytes (1 to 4) and whether
// the bytes were well-formed.
struct Decoded {
    char32_t cp;
    std::uint8_t len;
    bool valid;
};

namespace detail {
Decoded decode_multi(std::string_view s, std::size_t pos);
}

// The character that starts at byte `pos` of `s` (`pos` < size).
inline Decoded decode(std::string_view s, std::size_t pos) {
    const auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) return {b, 1, true};
    return detail::decode_multi(s, pos);
}

// The start of the character that ends right before byte `end` (0 < `end` <= size), as a forward decode
// splits the text.
std::size_t start_before(std::string_view s, std::size_t end);

// The number of leading bytes that are well-formed UTF-8 (the size for a valid text).
std::size_t valid_prefix(std::string_view s);
inline bool is_valid(std::string_view s) {
    return valid_prefix(s) == s.size();
}

// The number of characters (Unicode scalar values; an ill-formed subpart counts as one).
std::size_t count(std::string_view s);

// The UTF-8 form of one code point: 1 to 4 bytes written at `out`, their number returned. A surrogate or a
// value past U+10FFFF is written as U+FFFD, so the output is always valid.
std::size_t encode(char32_t c, char* out);
void append(std::string& out, char32_t c);
std::string encode(std::u32string_view chars);

// The characters of `s`, by the rule above.
std::u32string decode_all(std::string_view s);

// The bytes read as text: every ill-formed subpart replaced by U+FFFD; a valid text comes back unchanged.
std::string lossy(std::string_view bytes);

}  // namespace utf8kit
