// The escape of a byte a JSON string cannot hold as it is (a quote, a backslash, a control byte), as every
// JSON writer of ours writes it: the two-character form where JSON has one, else \u00XX in lower-case hex.
#pragma once

#include <string>

namespace ostrel_core::text {

// Appends the escape of `c`, a quote, a backslash or a byte below 0x20.
inline void append_json_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(u, sizeof u);
        }
    }
}

}  // namespace ostrel_core::text
