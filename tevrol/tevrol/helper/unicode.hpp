// Unicode facts about single characters that the editor needs: character properties, case mappings,
// display widths and conversion between UTF-8 texts and lines of characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevrol::helper {

bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
bool is_white_space(char32_t c);
bool is_lowercase(char32_t c);
bool is_uppercase(char32_t c);
// Space, tab, line feed, form feed and carriage return (not the vertical tab).
inline bool is_ascii_whitespace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r';
}
// A space or a tab.
inline bool is_blank(char32_t c) {
    return c == U' ' || c == U'\t';
}

// The full lower-case form of one character (can be more than one character: U+0130 gives "i̇").
std::u32string lower_full(char32_t c);
// The single-character lower and upper case of a character, or none when its mapping is not exactly one
// character.
std::optional<char32_t> lower_one(char32_t c);
std::optional<char32_t> upper_one(char32_t c);

std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

}  // namespace tevrol::helper
