/*
 * Decodes and encodes UTF-8 and builds character tests, trimming and counting on top. Forward
 * scans step by the length that decode gives, which is at least 1 even for an invalid byte, so
 * they end; backward scans use prev_start, which checks itself against decode so that both
 * directions split a text at the same places. ASCII is answered directly and ICU is asked about
 * the rest.
 */
#include "ostrel_core/md/chars.hpp"

#include <unicode/uchar.h>

namespace ostrel_core::md::chars {

Decoded decode(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t need = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 could only start overlong two-byte forms and bytes past F4 would exceed U+10FFFF,
    // so they count as invalid leads along with stray continuation bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    // A character cut off by the end of the text consumes one byte only, and its remaining bytes
    // are then read one by one.
    if (pos + need >= s.size()) return {0xFFFD, 1};
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro
        // sign.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses what the lead byte alone cannot rule out: overlong forms (E0 80 80 gives 0, below
    // 0x800), surrogates and values past the Unicode range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
    return {cp, need + 1};
}

std::size_t prev_start(std::string_view s, std::size_t end) {
    std::size_t start = end - 1;
    // A character is at most four bytes; step back over continuation bytes and check the lead decodes
    // to exactly this span, else the last byte stands alone (an invalid byte).
    for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
        const auto b = static_cast<unsigned char>(s[end - back]);
        if ((b & 0xC0) != 0x80) {
            // For C3 A9 the lead is found at `back` 2 and decodes to two bytes, so both belong
            // together. For "a" followed by a stray 80, "a" decodes to one byte, and the 80 stands
            // alone.
            if (decode(s, end - back).len == back) start = end - back;
            break;
        }
    }
    return start;
}

// The caller passes a valid code point, as nothing is checked here. U+00E9 takes the two-byte
// branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_space(char32_t cp) {
    if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

bool is_alpha(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    return u_isUAlphabetic(static_cast<UChar32>(cp));
}

bool is_numeric(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    const auto cat = u_charType(static_cast<UChar32>(cp));
    return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto d = decode(s, i);
        if (!is_space(d.cp)) break;
        i += d.len;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        // Steps by whole characters, since white space such as U+3000 takes three bytes.
        const auto start = prev_start(s, end);
        if (!is_space(decode(s, start).cp)) break;
        end = start;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::size_t count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += decode(s, i).len) ++n;
    return n;
}

}  // namespace ostrel_core::md::chars
