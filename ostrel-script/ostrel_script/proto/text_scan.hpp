// What reading and writing wire texts share: finding, eight bytes at a time, the next byte that is not
// copied as it is, and checking the UTF-8 of a multi-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "utf8kit/utf8.hpp"

namespace ostrel_script::proto::text_scan {

// Whether a byte of a text is copied as it is: not a control character, the quotation mark, the
// backslash, nor a byte of a multi-byte character.
constexpr bool is_plain(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Whether all eight bytes of a word are plain (is_plain).
constexpr bool word_is_plain(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // A byte of x is zero exactly where (x - 1) & ~x has its high bit set, and below 0x20 exactly where
    // w - 0x20 borrows; taken over the word, only a true hit sets a high bit.
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t slash = w ^ (ones * '\\');
    const std::uint64_t hits =
        ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((w - ones * 0x20) & ~w) | w;
    return (hits & highs) == 0;
}

// The first byte from `p` on that is not plain, or `end`.
inline const char* skip_plain(const char* p, const char* end) {
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (!word_is_plain(w)) break;
        p += 8;
    }
    while (p != end && is_plain(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The length of the well-formed UTF-8 character at `s` (2 to 4 bytes: no overlong form, no surrogate,
// nothing past U+10FFFF), or 0 when none begins there.
inline std::size_t utf8_length(const unsigned char* s, std::size_t left) {
    const utf8kit::Decoded d = utf8kit::decode(std::string_view(reinterpret_cast<const char*>(s), left), 0);
    return d.valid && d.len > 1 ? d.len : 0;
}

}  // namespace ostrel_script::proto::text_scan
