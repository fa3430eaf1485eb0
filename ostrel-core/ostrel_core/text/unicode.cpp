#include "ostrel_core/text/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstring>

namespace ostrel_core::text {
namespace detail {

bool is_white_space_slow(char32_t cp) {
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE) != 0;
}

bool is_alphabetic_slow(char32_t cp) {
    return u_isUAlphabetic(static_cast<UChar32>(cp)) != 0;
}

bool is_numeric_slow(char32_t cp) {
    int8_t type = u_charType(static_cast<UChar32>(cp));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace detail

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
                ++i;
                continue;
            }
            break;
        }
        Decoded d = decode_at(s, i);
        if (!d.valid || !is_white_space(d.cp)) break;
        i += d.len;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        unsigned char b = static_cast<unsigned char>(s[end - 1]);
        if (b < 0x80) {
            if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
                --end;
                continue;
            }
            break;
        }
        std::size_t start = char_start_before(s, end);
        Decoded d = decode_at(s, start);
        if (!d.valid || !is_white_space(d.cp)) break;
        end = start;
    }
    return s.substr(0, end);
}

bool is_blank(std::string_view s) {
    return trim_start(s).empty();
}

namespace {

using CaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// One non-ASCII character through an ICU full case mapping; unchanged when ICU cannot map it.
void append_mapped(std::string& out, char32_t cp, CaseMap map) {
    UChar src[2];
    int32_t src_len = 0;
    UBool error = false;
    U16_APPEND(src, src_len, 2, static_cast<UChar32>(cp), error);
    if (error) {
        append_utf8(out, cp);
        return;
    }
    UChar dest[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = map(dest, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || n > 8) {
        append_utf8(out, cp);
        return;
    }
    for (int32_t i = 0; i < n;) {
        UChar32 c;
        U16_NEXT(dest, i, n, c);
        append_utf8(out, static_cast<char32_t>(c));
    }
}

}  // namespace

void append_lower(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
        return;
    }
    // Latin-1's capitals, the most common letters past ASCII, are 0x20 below their small letters.
    if (cp < 0x100) {
        append_utf8(out, cp >= 0xC0 && cp <= 0xDE && cp != 0xD7 ? cp + 0x20 : cp);
        return;
    }
    append_mapped(out, cp, u_strToLower);
}

void append_upper(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - 32 : cp));
        return;
    }
    // Latin-1's small letters map 0x20 down, but for three whose capitals lie elsewhere (µ, ß and ÿ).
    if (cp < 0x100 && cp != 0xB5 && cp != 0xDF && cp != 0xFF) {
        append_utf8(out, cp >= 0xE0 && cp != 0xF7 ? cp - 0x20 : cp);
        return;
    }
    append_mapped(out, cp, u_strToUpper);
}

namespace {

// Whether every byte of `s` is ASCII (checked eight bytes at a time).
bool all_ascii(std::string_view s) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        any |= word;
    }
    for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
    return (any & 0x8080808080808080ull) == 0;
}

// Flips the case of the ASCII letters from `first` to `first` + 25 in `p`, whose bytes are all ASCII: eight
// bytes at a time, each byte's top bit set by an addition where the byte is at or past a bound (no byte
// carries into the next, all being below 0x80).
void map_ascii(char* p, std::size_t n, char first) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t from = kOnes * static_cast<std::uint64_t>(0x80 - first);
    const std::uint64_t past = kOnes * static_cast<std::uint64_t>(0x80 - (first + 26));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        const std::uint64_t letters = (word + from) & ~(word + past) & (kOnes * 0x80);
        word ^= letters >> 2;
        std::memcpy(p + i, &word, 8);
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(p[i] - first) < 26) p[i] = static_cast<char>(p[i] ^ 0x20);
    }
}

// Appends `s` with its letters mapped as `append_one` maps a character, the ASCII letters from `first` to
// `first` + 25 flipped to the other case; a byte that begins no character is kept as it is.
template <char first, void (*append_one)(std::string&, char32_t)>
void append_cased(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // A run of ASCII bytes is mapped in one go (most texts are nothing else).
        std::size_t run = i;
        while (run < s.size() && static_cast<unsigned char>(s[run]) < 0x80) ++run;
        if (run > i) {
            const std::size_t at = out.size();
            out.resize(at + (run - i));
            char* to = out.data() + at;
            for (; i < run; ++i)
                *to++ = s[i] >= first && s[i] <= first + 25 ? static_cast<char>(s[i] ^ 0x20) : s[i];
            continue;
        }
        Decoded d = decode_at(s, i);
        if (d.valid) {
            append_one(out, d.cp);
        } else {
            out.append(s.substr(i, d.len));
        }
        i += d.len;
    }
}

}  // namespace

void lower_into(std::string& out, std::string_view s) {
    if (all_ascii(s)) {
        // Most texts are nothing else: one copy, mapped in place.
        out.assign(s);
        map_ascii(out.data(), out.size(), 'A');
        return;
    }
    out.clear();
    append_cased<'A', append_lower>(out, s);
}

std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    lower_into(out, s);
    return out;
}

std::string upper(std::string_view s) {
    if (s.size() < 16) {
        // A short text (a tag, a word) is copied and mapped in one pass, and kept when it was all ASCII.
        std::string out;
        unsigned char any = 0;
        out.resize_and_overwrite(s.size(), [&](char* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                const auto c = static_cast<unsigned char>(s[i]);
                any |= c;
                p[i] = static_cast<char>(static_cast<unsigned char>(c - 'a') < 26 ? c ^ 0x20 : c);
            }
            return n;
        });
        if (any < 0x80) return out;
    } else if (all_ascii(s)) {
        std::string out(s);
        map_ascii(out.data(), out.size(), 'a');
        return out;
    }
    std::string out;
    out.reserve(s.size());
    append_cased<'a', append_upper>(out, s);
    return out;
}

}  // namespace ostrel_core::text
