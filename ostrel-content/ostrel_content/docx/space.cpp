/*
 * Trims Unicode white space from UTF-8 text and parses small decimal numbers. Both trimming
 * directions test ASCII bytes directly and decode a code point just for bytes from 0x80 up. The
 * results of trimming are views into the caller's text, which must outlive them.
 */
#include "ostrel_content/docx/space.hpp"

#include "utf8kit/utf8.hpp"

namespace ostrel_content::docx {
namespace {

bool is_ascii_white(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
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
        const utf8kit::Decoded d = utf8kit::decode(s, i);
        if (!is_white(d.cp)) break;
        i += d.len;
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
        // Going backwards, the last byte may be the tail of a longer sequence, so its first byte
        // is found before decoding. A no-break space (C2 A0) is thus removed as two bytes.
        const std::size_t start = utf8kit::start_before(s, end);
        if (!is_white(utf8kit::decode(s, start).cp)) break;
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
        // Testing after each digit keeps `v` at 255 or less before the next multiplication, so
        // long digit strings cannot overflow it.
        if (v > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(v);
}

}  // namespace ostrel_content::docx
