#include "ostrel_script/proto/json_text.hpp"

#include <cstring>

#include "ostrel_script/proto/text_scan.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_script::proto::json_text {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of the four hexadecimal digits at `p`, or -1.
long hex4(const char* p) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_digit(p[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The character a one-letter escape stands for, or 0 for a letter that is none.
char simple_escape(char e) {
    switch (e) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return 0;
    }
}

// The escape at `p` (its backslash), written at `w`.
Step escape(const char*& p, const char* end, char*& w) {
    const auto left = static_cast<std::size_t>(end - p);
    if (left < 2) return Step::More;
    if (const char c = simple_escape(p[1])) {
        *w++ = c;
        p += 2;
        return Step::Closed;
    }
    if (p[1] != 'u') return Step::Bad;
    if (left < 6) return Step::More;
    const long high = hex4(p + 2);
    if (high < 0 || (high >= 0xDC00 && high <= 0xDFFF)) return Step::Bad;  // a low surrogate alone
    unsigned long code = static_cast<unsigned long>(high);
    std::size_t length = 6;
    if (high >= 0xD800 && high <= 0xDBFF) {
        if (left < 12) return Step::More;
        const long low = p[6] == '\\' && p[7] == 'u' ? hex4(p + 8) : -1;
        if (low < 0xDC00 || low > 0xDFFF) return Step::Bad;
        code = 0x10000UL + ((code - 0xD800) << 10) + (static_cast<unsigned long>(low) - 0xDC00);
        length = 12;
    }
    p += length;
    w += utf8kit::encode(static_cast<char32_t>(code), w);
    return Step::Closed;
}

}  // namespace

Step decode(const char*& p, const char* end, char*& w) {
    for (;;) {
        // A run of bytes copied as they are: found first, then moved, since `w` may trail `p` by less.
        const char* plain = text_scan::skip_plain(p, end);
        if (plain != p) {
            const auto n = static_cast<std::size_t>(plain - p);
            if (w != p) std::memmove(w, p, n);
            w += n;
            p = plain;
        }
        if (p == end) return Step::More;
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"') {
            ++p;
            return Step::Closed;
        }
        if (c == '\\') {
            if (const Step step = escape(p, end, w); step != Step::Closed) return step;
            continue;
        }
        if (c < 0x80) return Step::Bad;  // a raw control character
        const auto left = static_cast<std::size_t>(end - p);
        const std::size_t n = text_scan::utf8_length(reinterpret_cast<const unsigned char*>(p), left);
        if (n == 0) return left < 4 ? Step::More : Step::Bad;  // a character that may not have come whole
        for (std::size_t i = 0; i < n; ++i) w[i] = p[i];
        w += n;
        p += n;
    }
}

}  // namespace ostrel_script::proto::json_text
