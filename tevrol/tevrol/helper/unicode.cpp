/*
 * Answers character questions through ICU and converts between UTF-8 and UTF-32. The property
 * tests and case mappings share one range check, since a char32_t can hold values past the last
 * code point; such a value has no properties and maps to itself. ASCII letters are mapped by
 * arithmetic, other characters by ICU's UTF-16 string functions.
 */
#include "tevrol/helper/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "utf8kit/utf8.hpp"

namespace tevrol::helper {

namespace {

bool valid(char32_t c) {
    return c <= 0x10FFFF;
}

// Runs an ICU full case mapping over one character; returns the result as characters.
template <class Map>
std::u32string map_full(char32_t c, Map map) {
    // One character takes one or two UTF-16 units. U16_APPEND_UNSAFE checks nothing, so callers
    // must have tested the character with valid first.
    UChar src[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
    UChar dst[16];
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = map(dst, 16, src, n, "", &err);
    // On an ICU error or a result longer than the buffer, the character stands for itself.
    if (U_FAILURE(err) || len > 16) return std::u32string(1, c);
    std::u32string out;
    for (int32_t i = 0; i < len;) {
        UChar32 ch;
        U16_NEXT(dst, i, len, ch);
        out.push_back(static_cast<char32_t>(ch));
    }
    return out;
}

}  // namespace

bool is_alphabetic(char32_t c) {
    return valid(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
    if (!valid(c)) return false;
    auto t = u_charType(static_cast<UChar32>(c));
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) {
    return valid(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_lowercase(char32_t c) {
    return valid(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool is_uppercase(char32_t c) {
    return valid(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

std::u32string lower_full(char32_t c) {
    if (c < 0x80) return std::u32string(1, (c >= U'A' && c <= U'Z') ? c + 32 : c);
    if (!valid(c)) return std::u32string(1, c);
    return map_full(c, u_strToLower);
}

std::optional<char32_t> lower_one(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    if (!valid(c)) return c;
    auto s = map_full(c, u_strToLower);
    if (s.size() != 1) return std::nullopt;
    return s[0];
}

std::optional<char32_t> upper_one(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') ? c - 32 : c;
    if (!valid(c)) return c;
    auto s = map_full(c, u_strToUpper);
    // Sharp s (U+00DF) maps to SS, two characters, so it has no single upper case.
    if (s.size() != 1) return std::nullopt;
    return s[0];
}

void append_utf8(std::string& out, char32_t c) {
    utf8kit::append(out, c);
}

std::string to_utf8(std::u32string_view text) {
    // Rows are mostly ASCII: those characters are stored one byte each without the encoder.
    std::string out(text.size(), '\0');
    std::size_t i = 0;
    for (; i < text.size() && text[i] < 0x80; ++i) out[i] = static_cast<char>(text[i]);
    if (i == text.size()) return out;
    // Cuts the buffer back to the ASCII prefix: for aé the loop stops at 1, and é is then appended
    // as two bytes.
    out.resize(i);
    for (; i < text.size(); ++i) {
        if (text[i] < 0x80) {
            out.push_back(static_cast<char>(text[i]));
        } else {
            append_utf8(out, text[i]);
        }
    }
    return out;
}

std::u32string to_u32(std::string_view s) {
    // Ill-formed sequences become U+FFFD, so no input is dropped silently.
    return utf8kit::decode_all(s);
}

}  // namespace tevrol::helper
