// Code points of UTF-8 text and the few Unicode properties the note readers ask about (white space,
// alphabetic, numeric). Invalid bytes read as U+FFFD, one byte at a time, so a scan always moves on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel_core::md::chars {

// One decoded character: its code point and its length in bytes (1 to 4).
struct Decoded {
    char32_t cp;
    std::size_t len;
};

// The character at byte `pos` of `s` (`pos` < size).
Decoded decode(std::string_view s, std::size_t pos);

// The start of the character that ends at byte `end` (0 < `end` <= size).
std::size_t prev_start(std::string_view s, std::size_t end);

void append(std::string& out, char32_t cp);

bool is_space(char32_t cp);    // Unicode White_Space
bool is_alpha(char32_t cp);    // Unicode Alphabetic
bool is_numeric(char32_t cp);  // general categories Nd, Nl, No
inline bool is_alnum(char32_t cp) { return is_alpha(cp) || is_numeric(cp); }

std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// The number of characters of `s`.
std::size_t count(std::string_view s);

}  // namespace ostrel_core::md::chars
