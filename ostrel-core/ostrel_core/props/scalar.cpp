/*
 * Decides whether a text can stand bare in YAML and otherwise builds its double-quoted form.
 * `needs_quote` looks at the ends and at marker characters first, then decodes the text to find
 * unprintable ones. `scalar` returns the text unchanged when neither its caller nor that check
 * asks for quotes.
 */
#include "ostrel_core/props/scalar.hpp"

#include <cstdio>

#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::props {

namespace unicode = ostrel_core::text;

bool unprintable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE ||
           c == 0xFFFF;
}

bool needs_quote(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    // White space at either end is not part of a plain scalar, so reading would lose it.
    if (unicode::trim(text).size() != text.size()) {
        return true;
    }
    // Only the pairs matter: "a: b" would read as a mapping and "a #b" as a comment, while "a:b"
    // and "a#b" stay bare.
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) {
        return true;
    }
    if (text.back() == ':') {
        return true;
    }
    if (std::string_view("?:,[]{}#&*!|>'\"%@`").find(text.front()) != std::string_view::npos) {
        return true;
    }
    // A leading "-" is allowed for numbers, so "-5" stays bare and "-x" is quoted.
    if (text.front() == '-' && !is_number(text)) {
        return true;
    }
    for (std::size_t at = 0; at < text.size();) {
        unicode::Decoded d = unicode::decode_at(text, at);
        if (d.valid && unprintable(d.cp)) {
            return true;
        }
        at += d.len;
    }
    return false;
}

std::string scalar(std::string_view text, bool quote) {
    if (!quote && !needs_quote(text)) {
        return std::string(text);
    }
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        unicode::Decoded d = unicode::decode_at(text, at);
        char32_t c = d.cp;
        std::size_t len = d.len;
        bool invalid = !d.valid;
        char buf[16];
        // Bytes that do not decode are copied unchanged, so quoting never loses them.
        if (invalid) {
            out.append(text.substr(at, len));
        } else if (c == 0) {
            out += "\\0";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // U+0085, for example, becomes \x85.
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
        } else if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            out.append(text.substr(at, len));
        }
        at += len;
    }
    out += '"';
    return out;
}

}  // namespace ostrel_core::props
