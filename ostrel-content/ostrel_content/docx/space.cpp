#include "ostrel_content/docx/space.hpp"

namespace ostrel_content::docx {
namespace {

bool is_ascii_white(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The code point that starts at s[i] and its length; an invalid byte counts as one non-blank byte.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    len = 1;
    if (c < 0x80) return c;
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return 0xFFFD;
    char32_t cp = c & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    len = n;
    return cp;
}

}  // namespace

bool is_white(char32_t cp) {
    if (cp < 0x80) return is_ascii_white(static_cast<unsigned char>(cp));
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
           cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view trim_start(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (is_ascii_white(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) break;
        std::size_t len;
        if (!is_white(decode_at(s, i, len))) break;
        i += len;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        const auto c = static_cast<unsigned char>(s[end - 1]);
        if (is_ascii_white(c)) {
            --end;
            continue;
        }
        if (c < 0x80) break;
        // Back to the lead byte of the last code point.
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t len;
        const char32_t cp = decode_at(s, start, len);
        if (start + len != end || !is_white(cp)) break;
        end = start;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) {
    return trim_end(trim_start(s));
}

std::optional<std::uint8_t> small_number(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    unsigned v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(v);
}

}  // namespace ostrel_content::docx
