#include "ostrel_git/repo/unsigned.hpp"

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_git::repo {

namespace unsigned_cpp {

using ostrel_core::text::decode_at;

// U+0001 is not a scheme character, so scheme_start takes just the "w" as the scheme. It also ends
// an address, so a mark closes the address before it.
constexpr std::string_view kMark = "\x01w://";

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The start of the scheme that ends at `end` (the position of a "://"): the run of scheme characters
// before it, from its first ASCII letter; `end` itself when the run holds no letter.
std::size_t scheme_start(std::string_view s, std::size_t end) {
    std::size_t run = end;
    while (run > 0 && is_scheme_char(s[run - 1])) --run;
    while (run < end && !is_letter(s[run])) ++run;
    return run;
}

// The position of the first character at or after `from`, before `end`, that ends an address (`end` when
// none does).
std::size_t address_end(std::string_view s, std::size_t from, std::size_t end) {
    while (from < end) {
        const auto d = decode_at(s, from);
        if (ends_an_address(d.cp)) return from;
        from += d.len;
    }
    return end;
}

// The word with its sign-in part cut (see `unnamed`).
void cut_word(std::string& out, std::string_view word, bool at_stretch_end, bool scheme_follows) {
    // Runs from the last byte down to index 1, since an "@" at index 0 can have no ":" before it.
    // The last "@" that qualifies wins, so "u:p@q@host" becomes "host".
    for (std::size_t at = word.size(); at-- > 1;) {
        if (word[at] != '@') continue;
        if (word.substr(0, at).find(':') == std::string_view::npos) continue;
        bool qualifies = false;
        if (at + 1 < word.size()) {
            const char32_t next = decode_at(word, at + 1).cp;
            qualifies = next == '[' || ostrel_core::text::is_alphanumeric(next);
        } else {
            qualifies = at_stretch_end && scheme_follows;
        }
        if (qualifies) {
            out.append(word.substr(at + 1));
            return;
        }
    }
    out.append(word);
}

// Marks each "//" that begins an address without a scheme as U+0001 "w://", so that it is cleaned as an
// address with one; U+0001 already in the text is dropped so that no mark can be forged.
std::string marked(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char32_t before = 0;
    bool at_start = true;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\x01') {
            ++i;
            continue;
        }
        if (text.substr(i, 2) == "//") {
            const bool opens = at_start || ostrel_core::text::is_white_space(before) ||
                               ends_an_address(before) || before == '=' || before == '[' || before == '{' ||
                               before == '(';
            // Any U+0001 here will be dropped from the output, so the test must look at the
            // character that will really follow the slashes.
            std::size_t after = i + 2;
            while (after < text.size() && text[after] == '\x01') ++after;
            if (opens && after < text.size()) {
                const char32_t next = decode_at(text, after).cp;
                // "// note" and "///" are left alone, as no host follows the slashes.
                if (!ostrel_core::text::is_white_space(next) && next != '/') {
                    out.append(kMark);
                    before = '/';
                    at_start = false;
                    i += 2;
                    continue;
                }
            }
        }
        const auto d = decode_at(text, i);
        out.append(text.substr(i, d.len));
        before = d.cp;
        at_start = false;
        i += d.len;
    }
    return out;
}

}  // namespace unsigned_cpp

bool ends_an_address(char32_t c) {
    switch (c) {
        case '"':
        case '\'':
        case ')':
        case ',':
        case ';':
        case '<':
        case '>':
        case ']':
        case '`':
        case '}':
            return true;
        default:
            return unsigned_cpp::is_control(c) || ostrel_core::text::is_white_space(c);
    }
}

std::string unnamed(std::string_view stretch, bool scheme_follows) {
    using ostrel_core::text::decode_at;
    std::string out;
    out.reserve(stretch.size());
    std::size_t i = 0;
    while (i < stretch.size()) {
        const auto d = decode_at(stretch, i);
        if (ends_an_address(d.cp)) {
            out.append(stretch.substr(i, d.len));
            i += d.len;
            continue;
        }
        // Characters that end an address were copied above, so a word is the run between two of
        // them. Only the last word can touch a scheme that follows.
        const std::size_t end = unsigned_cpp::address_end(stretch, i, stretch.size());
        unsigned_cpp::cut_word(out, stretch.substr(i, end - i), end == stretch.size(), scheme_follows);
        i = end;
    }
    return out;
}

std::string unsigned_text(std::string_view text) {
    using namespace unsigned_cpp;
    const std::string s = marked(text);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t sep = s.find("://", pos);
        if (sep == std::string::npos) {
            out += unnamed(std::string_view(s).substr(pos), false);
            break;
        }
        // Never before `pos`, so text already copied or cut is not taken again.
        const std::size_t start = std::max(scheme_start(s, sep), pos);
        const bool has_scheme = start < sep;
        out += unnamed(std::string_view(s).substr(pos, start - pos), has_scheme);
        out.append(s, start, sep + 3 - start);
        pos = sep + 3;
        // Without a scheme only "://" is copied, and the next round treats what follows as plain
        // text: "://u:p@h" becomes "://h".
        if (!has_scheme) continue;

        // The body stops where the next address's scheme begins, so each address is cleaned on its
        // own.
        const std::size_t next = s.find("://", pos);
        const std::size_t body_end =
            next == std::string::npos ? s.size() : std::max(scheme_start(s, next), pos);
        const std::string_view body = std::string_view(s).substr(0, body_end);
        // The authority: up to the first "/", "?", "#", white space or control character.
        std::size_t auth_end = pos;
        while (auth_end < body_end) {
            const auto d = decode_at(body, auth_end);
            if (d.cp == '/' || d.cp == '?' || d.cp == '#' || ostrel_core::text::is_white_space(d.cp) ||
                is_control(d.cp))
                break;
            auth_end += d.len;
        }
        const std::size_t at = body.substr(pos, auth_end - pos).rfind('@');
        std::size_t host = at == std::string_view::npos ? pos : pos + at + 1;
        std::size_t host_end = address_end(body, host, auth_end);
        // "]" ends an address, so for a host like "[::1]:8080" the search starts again after the
        // bracket and keeps the port.
        if (host < auth_end && body[host] == '[') {
            const std::size_t close = body.substr(host, auth_end - host).find(']');
            if (close != std::string_view::npos) host_end = address_end(body, host + close + 1, auth_end);
        }
        out.append(body.substr(host, host_end - host));
        const std::size_t path_end = address_end(body, host_end, body_end);
        const std::string_view path = body.substr(host_end, path_end - host_end);
        // With neither "?" nor "#" the minimum is npos and the whole path is kept; "/r.git?t=1#f"
        // leaves "/r.git".
        out.append(path.substr(0, std::min(path.find('?'), path.find('#'))));
        pos = path_end;
    }
    std::string back;
    back.reserve(out.size());
    // `marked` dropped every U+0001 of the input, so a mark found here is its own. "=//u:p@h/x"
    // was scanned with the mark in place of "//" and ends as "=//h/x".
    for (std::size_t i = 0; i < out.size();) {
        if (std::string_view(out).substr(i, kMark.size()) == kMark) {
            back += "//";
            i += kMark.size();
        } else {
            back += out[i++];
        }
    }
    return back;
}

}  // namespace ostrel_git::repo
