/*
 * Reads a RON map of strings with a small recursive-descent parser that moves one position through
 * the text. `read_ron_map` checks the encoding, then `map` skips the optional header and collects
 * the pairs, with `blank` called between tokens and `string` for both keys and values. A failing
 * step returns false or none up to `map`, which drops everything read so far, so a partial map is
 * not returned.
 */
#include "ostrel_core/settings/ron.hpp"

#include <cctype>
#include <cstdint>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::settings {

namespace {

class RonReader {
  public:
    explicit RonReader(std::string_view text) : s_(text) {}

    // Accepts {} and a comma after the last pair, since the closing brace is tried again at the
    // start of each round. A pair without a comma behind it must be followed by the brace.
    std::optional<LegacyMap> map() {
        if (!blank() || !header() || !blank() || !take('{')) return std::nullopt;
        LegacyMap out;
        for (;;) {
            if (!blank()) return std::nullopt;
            if (take('}')) break;
            auto key = string();
            if (!key || !blank() || !take(':') || !blank()) return std::nullopt;
            auto value = string();
            if (!value || !blank()) return std::nullopt;
            // When a key occurs twice, the later value wins.
            out.insert_or_assign(std::move(*key), std::move(*value));
            if (take(',')) continue;
            if (!take('}')) return std::nullopt;
            break;
        }
        // Text after the map, other than white space and comments, makes the whole input fail.
        if (!blank() || i_ != s_.size()) return std::nullopt;
        return out;
    }

  private:
    bool at_end() const { return i_ >= s_.size(); }
    // Gives '\0' past the end, so looking ahead needs no bounds check and matches none of the
    // characters it is compared with.
    char peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
    bool take(char c) {
        if (at_end() || s_[i_] != c) return false;
        ++i_;
        return true;
    }

    // White space and comments; false on an unclosed block comment.
    bool blank() {
        for (;;) {
            while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
            if (peek() == '/' && peek(1) == '/') {
                while (!at_end() && s_[i_] != '\n') ++i_;
            } else if (peek() == '/' && peek(1) == '*') {
                i_ += 2;
                std::size_t depth = 1;
                while (depth > 0) {
                    if (at_end()) return false;
                    if (peek() == '/' && peek(1) == '*') {
                        ++depth;
                        i_ += 2;
                    } else if (peek() == '*' && peek(1) == '/') {
                        --depth;
                        i_ += 2;
                    } else {
                        ++i_;
                    }
                }
            } else {
                return true;
            }
        }
    }

    // Needs at least one character and also lets a digit lead. The cast is there because
    // `std::isalnum` is undefined for negative values, which bytes of non-ASCII text can be.
    bool ident() {
        std::size_t start = i_;
        while (!at_end() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
        return i_ > start;
    }

    // Any number of `#![enable(name, …)]` attributes.
    bool header() {
        while (peek() == '#') {
            ++i_;
            if (!take('!') || !blank() || !take('[') || !blank() || !ident() || !blank() || !take('(')) {
                return false;
            }
            // Like the map, the list may be empty or end with a comma; the names are checked for
            // their form and not kept.
            for (;;) {
                if (!blank()) return false;
                if (take(')')) break;
                if (!ident() || !blank()) return false;
                if (take(',')) continue;
                if (!take(')')) return false;
                break;
            }
            if (!blank() || !take(']') || !blank()) return false;
        }
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The end of the text counts as a character that is no hex digit, so too few digits give none.
    std::optional<std::uint32_t> hex_digits(std::size_t count) {
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < count; ++k) {
            int d = hex(peek());
            if (d < 0) return std::nullopt;
            n = n * 16 + static_cast<std::uint32_t>(d);
            ++i_;
        }
        return n;
    }

    // Surrogates and values above 0x10FFFF have no valid UTF-8 form; refusing them keeps the
    // output valid.
    static bool append_utf8(std::string& out, std::uint32_t cp) {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        text::append_utf8(out, static_cast<char32_t>(cp));
        return true;
    }

    // Expects the position just behind the backslash and not at the end of the text, which
    // `string` checks before the call.
    bool escape(std::string& out) {
        char c = peek();
        ++i_;
        switch (c) {
            case '"':
            case '\\':
            case '/':
            case '\'':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case '0':
                out += '\0';
                return true;
            case 'x': {
                auto n = hex_digits(2);
                // A byte escape stands for an ASCII character only: anything above would break the text.
                return n && *n < 0x80 && append_utf8(out, *n);
            }
            case 'u': {
                if (take('{')) {
                    std::uint32_t cp = 0;
                    std::size_t digits = 0;
                    while (!take('}')) {
                        int d = hex(peek());
                        // Six digits reach at most 0xFFFFFF, so `cp` cannot overflow;
                        // `append_utf8` checks the real upper limit. A missing brace fails here as
                        // well, at the first character that is no hex digit.
                        if (d < 0 || ++digits > 6) return false;
                        cp = cp * 16 + static_cast<std::uint32_t>(d);
                        ++i_;
                    }
                    return digits > 0 && append_utf8(out, cp);
                }
                auto hi = hex_digits(4);
                if (!hi) return false;
                if (*hi >= 0xD800 && *hi < 0xDC00 && peek() == '\\' && peek(1) == 'u') {
                    i_ += 2;
                    auto lo = hex_digits(4);
                    if (!lo || *lo < 0xDC00 || *lo > 0xDFFF) return false;
                    return append_utf8(out, 0x10000 + ((*hi - 0xD800) << 10) + (*lo - 0xDC00));
                }
                return append_utf8(out, *hi);
            }
            default:
                return false;
        }
    }

    std::optional<std::string> string() {
        if (peek() == 'r' && (peek(1) == '"' || peek(1) == '#')) return raw_string();
        if (!take('"')) return std::nullopt;
        std::string out;
        for (;;) {
            if (at_end()) return std::nullopt;
            // Copies whole runs up to the next quote or backslash. Bytes of multi-byte characters
            // are 0x80 or above, so none of them is taken for either.
            std::size_t start = i_;
            while (!at_end() && s_[i_] != '"' && s_[i_] != '\\') ++i_;
            out.append(s_.substr(start, i_ - start));
            if (at_end()) return std::nullopt;
            if (take('"')) return out;
            ++i_;  // the backslash
            if (at_end() || !escape(out)) return std::nullopt;
        }
    }

    std::optional<std::string> raw_string() {
        ++i_;  // r
        std::size_t hashes = 0;
        while (take('#')) ++hashes;
        if (!take('"')) return std::nullopt;
        // The end mark repeats the number of hashes: r#"a"b"# ends at "#, so the quote after a
        // belongs to the text. Escapes are not decoded in this form.
        const std::string close = "\"" + std::string(hashes, '#');
        std::size_t end = s_.find(close, i_);
        if (end == std::string_view::npos) return std::nullopt;
        std::string out(s_.substr(i_, end - i_));
        i_ = end + close.size();
        return out;
    }

    // Borrowed from the caller, whose text has to outlive the reader; the strings in the map are
    // copies.
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<LegacyMap> read_ron_map(std::string_view text) {
    // Checked once up front; the reader cuts the text at ASCII characters only, so the pieces stay
    // valid UTF-8.
    if (!text::is_valid_utf8(text)) return std::nullopt;
    return RonReader(text).map();
}

}  // namespace ostrel_core::settings
