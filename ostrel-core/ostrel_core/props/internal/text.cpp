/*
 * Reads UTF-8 one code point at a time and builds trimming, blank tests and lower-casing on that.
 * Everything goes through `decode`, which reports a length of at least 1 even for an invalid byte,
 * so the loops that step by it come to an end. The trimming functions return views into the
 * caller's text, which must outlive them.
 */
#include "ostrel_core/props/internal/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace ostrel_core::props::internal {

// `at` must be below the text's size, since the first byte is read unchecked. The lead byte gives
// the number of continuation bytes and the top bits, and each continuation byte adds six more: E2
// 82 AC starts with 0x2, becomes 0x82 and ends as 0x20AC.
char32_t decode(std::string_view text, std::size_t at, std::size_t* len) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(at);
    if (b0 < 0x80) {
        *len = 1;
        return b0;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to the invalid
    // case.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        *len = 1;
        return 0xFFFD;
    }
    // The last continuation byte would lie at `at + need`, which must still be inside the text.
    if (at + need >= text.size()) {
        *len = 1;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        unsigned char b = byte(at + i);
        if ((b & 0xC0) != 0x80) {
            *len = 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (below `min`), values above the Unicode range, and surrogates, which
    // UTF-8 may not hold.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *len = 1;
        return 0xFFFD;
    }
    *len = need + 1;
    return cp;
}

bool is_space(char32_t c) {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

std::string_view trim_start(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t len = 0;
        if (!is_space(decode(text, at, &len))) {
            break;
        }
        at += len;
    }
    return text.substr(at);
}

// Code points are decoded forwards, so the text is walked from its start and `keep` remembers the
// end of the last one that is not white space.
std::string_view trim_end(std::string_view text) {
    std::size_t keep = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t len = 0;
        bool space = is_space(decode(text, at, &len));
        at += len;
        if (!space) {
            keep = at;
        }
    }
    return text.substr(0, keep);
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

bool is_blank(std::string_view text) {
    return trim_start(text).empty();
}

std::string lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t len = 0;
        char32_t c = decode(text, at, &len);
        if (c < 0x80) {
            // In ASCII a capital and its small letter lie 32 apart.
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        } else if (c == 0xFFFD && len == 1) {
            // The length tells a bad byte from a real U+FFFD, which takes three bytes.
            out += text[at];  // a byte that is not UTF-8 stays as it is
        } else {
            UChar in[2];
            int32_t in_len = 0;
            U16_APPEND_UNSAFE(in, in_len, static_cast<UChar32>(c));
            // Lower-casing may lengthen a character: U+0130 becomes "i" and a combining dot, hence
            // more room than the two units of the input.
            UChar lowered[8];
            UErrorCode status = U_ZERO_ERROR;
            int32_t n = u_strToLower(lowered, 8, in, in_len, "", &status);
            if (U_FAILURE(status)) {
                // If ICU reports a failure here or in the conversion below, the character keeps
                // its original bytes.
                out.append(text.substr(at, len));
            } else {
                char buf[32];
                int32_t written = 0;
                u_strToUTF8(buf, sizeof buf, &written, lowered, n, &status);
                if (U_FAILURE(status)) {
                    out.append(text.substr(at, len));
                } else {
                    out.append(buf, static_cast<std::size_t>(written));
                }
            }
        }
        at += len;
    }
    return out;
}

}  // namespace ostrel_core::props::internal
