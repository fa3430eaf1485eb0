#include "utf8kit/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>

namespace utf8kit {

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The bytes from `pos` up to the next byte that is not ASCII: sixteen at a time where the machine looks at
// their high bits at once (every note of a vault is checked so when it is read), then eight at a time.
std::size_t ascii_run(std::string_view s, std::size_t pos) {
    const std::size_t n = s.size();
#if defined(__SSE2__)
    // Thirty-two at a time first: a long run of ASCII (most of a note) costs half the looks.
    while (pos + 32 <= n) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
        pos += 32;
    }
    while (pos + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos));
        if (const auto high = static_cast<unsigned>(_mm_movemask_epi8(v)); high != 0)
            return pos + static_cast<std::size_t>(std::countr_zero(high));
        pos += 16;
    }
#endif
    while (pos + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + pos, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
        pos += 8;
    }
    while (pos < n && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
    return pos;
}

}  // namespace

namespace detail {

Decoded decode_multi(std::string_view s, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const std::size_t left = s.size() - pos;
    const unsigned char b0 = p[0];
    std::size_t need = 0;
    char32_t cp = 0;
    // The range of the second byte; every later one is a plain continuation byte.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // shorter forms are overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return {replacement, 1, false};
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= left || p[i] < lo || p[i] > hi) return {replacement, static_cast<std::uint8_t>(i), false};
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return {cp, static_cast<std::uint8_t>(need + 1), true};
}

}  // namespace detail

std::size_t start_before(std::string_view s, std::size_t end) {
    // Every byte that is not a continuation byte starts a character, and a character holds no such byte
    // but its first; so the character before `end` starts at the nearest such byte when its character ends
    // at `end`, and is the last byte alone (a stray continuation byte) otherwise.
    std::size_t k = end - 1;
    const std::size_t floor = end >= 4 ? end - 4 : 0;
    while (k > floor && is_continuation(static_cast<unsigned char>(s[k]))) --k;
    if (is_continuation(static_cast<unsigned char>(s[k]))) return end - 1;
    return k + decode(s, k).len == end ? k : end - 1;
}

std::size_t valid_prefix(std::string_view s) {
    // The ranges of `decode_multi`, checked without making the code point: a text's other characters
    // come in runs (accents, dashes, a script of its own), each looked at once.
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while ((i = ascii_run(s, i)) < n) {
        do {
            const unsigned char b0 = p[i];
            std::size_t need = 0;
            unsigned char lo = 0x80;
            unsigned char hi = 0xBF;
            if (b0 >= 0xC2 && b0 <= 0xDF) {
                need = 1;
            } else if (b0 >= 0xE0 && b0 <= 0xEF) {
                need = 2;
                if (b0 == 0xE0) lo = 0xA0;
                if (b0 == 0xED) hi = 0x9F;
            } else if (b0 >= 0xF0 && b0 <= 0xF4) {
                need = 3;
                if (b0 == 0xF0) lo = 0x90;
                if (b0 == 0xF4) hi = 0x8F;
            } else {
                return i;
            }
            if (n - i <= need || p[i + 1] < lo || p[i + 1] > hi) return i;
            for (std::size_t k = 2; k <= need; ++k) {
                if (!is_continuation(p[i + k])) return i;
            }
            i += need + 1;
        } while (i < n && p[i] >= 0x80);
    }
    return n;
}

std::size_t count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) i += decode(s, i).len;
    return n;
}

std::size_t encode(char32_t c, char* out) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return;
    }
    char bytes[4];
    out.append(bytes, encode(c, bytes));
}

std::string encode(std::u32string_view chars) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) append(out, c);
    return out;
}

std::u32string decode_all(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        out.push_back(d.cp);
        i += d.len;
    }
    return out;
}

std::string lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t run = ascii_run(bytes, i);
        out.append(bytes.substr(i, run - i));
        if ((i = run) >= bytes.size()) break;
        const Decoded d = detail::decode_multi(bytes, i);
        if (d.valid) {
            out.append(bytes.substr(i, d.len));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        i += d.len;
    }
    return out;
}

}  // namespace utf8kit
