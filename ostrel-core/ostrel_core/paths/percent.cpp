/*
 * Turns link text into plain bytes and back again. Both directions work byte by byte: decoding
 * reads digit pairs through `hex_value`, and encoding writes them through `append_pct`. UTF-8 is
 * looked at only once the whole text is decoded.
 */
#include "ostrel_core/paths/percent.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::paths {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == '_' || c == '~';
}

}  // namespace

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_pct(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

std::string pct_decoded(std::string_view text, bool plus) {
    std::string bytes;
    bytes.reserve(text.size());
    // An escape needs two more bytes, so a "%" among the last two is copied as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (plus && c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < text.size()) {
            int hi = hex_value(static_cast<unsigned char>(text[i + 1]));
            int lo = hex_value(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
            } else {
                // Only the "%" is consumed, so the bytes after it are read afresh: "%%41" gives
                // "%A".
                bytes.push_back('%');
            }
        } else {
            bytes.push_back(c);
        }
    }
    // One character may span several escapes ("%C3%A9"), so validity can only be judged on the
    // finished bytes.
    if (text::is_valid_utf8(bytes)) return bytes;
    return text::lossy(bytes);
}

std::string pct_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, so that bytes from 0x80 up do not turn negative.
        auto b = static_cast<unsigned char>(c);
        if (is_unreserved(b)) {
            out.push_back(c);
        } else {
            append_pct(out, b);
        }
    }
    return out;
}

}  // namespace ostrel_core::paths
