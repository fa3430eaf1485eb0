/*
 * Cuts the text of a formula into numbers, strings, names and symbols. The lexer holds one
 * position in the text; each read skips white space, chooses the kind of token by its first
 * character and moves the position past the token. next turns the end of the text into an empty
 * optional, and tokenize collects tokens until it sees that. rest_fault instead runs over the
 * remaining text only to find its first error.
 */
#include "ostrel_core/bases/expr/tok.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

// A pair added here also needs to pass the test in read_symbol, which decides whether this table
// is searched at all.
constexpr std::array<std::string_view, 6> kPairs{"==", "!=", "<=", ">=", "&&", "||"};
// A lone "=", "&" or "|" is not listed, so it ends as an unexpected character.
constexpr std::array<std::string_view, 16> kSingles{"+", "-", "*", "/", "%", "(", ")", "[",
                                                    "]", ",", ".", "!", "<", ">", "{", "}"};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool starts_name(char32_t cp) {
    return cp == '_' || cp == '$' || text::is_alphabetic(cp);
}
// Digits are allowed after the first character only: "a1" is one name, while "1a" is the number 1
// followed by the name a.
bool continues_name(char32_t cp) {
    return cp == '_' || cp == '$' || text::is_alphanumeric(cp);
}

// A run of digits with points between digits, read as a decimal number. A run too long for a double reads
// as infinity, a fraction too small as 0, as a decimal reader does.
std::optional<double> read_run(std::string_view run) {
    double value = 0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    // The conversion stops at the first character that does not fit, so "1.2.3" ends at its second
    // point and is refused.
    if (end != run.data() + run.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // The out-of-range code does not tell too large from too small. With nothing but zeros
        // before the point the number can only be too small.
        const std::string_view whole = run.substr(0, run.find('.'));
        return whole.find_first_not_of('0') == std::string_view::npos
                   ? 0.0
                   : std::numeric_limits<double>::infinity();
    }
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

}  // namespace

errors::Result<std::optional<Tok>> Lexer::next() {
    Tok tok;
    auto got = read(tok);
    if (!got) return std::unexpected(std::move(got.error()));
    if (!*got) return std::nullopt;
    return tok;
}

// Returns true with `tok` filled, or false when only white space was left. On an error the
// position stays at the start of the failing token, so another call gives the same error.
errors::Result<bool> Lexer::read(Tok& tok) {
    const std::string_view s = text_;
    while (pos_ < s.size()) {
        // ASCII bytes are their own characters; only others are decoded.
        if (static_cast<unsigned char>(s[pos_]) < 0x80) {
            if (!text::is_white_space(static_cast<unsigned char>(s[pos_]))) break;
            ++pos_;
            continue;
        }
        const text::Decoded d = text::decode_at(s, pos_);
        if (!text::is_white_space(d.cp)) break;
        pos_ += d.len;
    }
    if (pos_ >= s.size()) return false;

    // Each branch below sets only the fields of its own kind, so values left in a reused token are
    // cleared first.
    tok.number = 0;
    tok.text.clear();
    tok.symbol = {};
    const char c = s[pos_];
    if (is_digit(c)) {
        std::size_t end = pos_;
        bool point = false;
        while (end < s.size()) {
            if (is_digit(s[end])) {
                ++end;
            } else if (s[end] == '.' && end + 1 < s.size() && is_digit(s[end + 1])) {
                // A point belongs to the number only when a digit follows, so "1.foo" gives 1, "."
                // and the name foo.
                point = true;
                ++end;
            } else {
                break;
            }
        }
        tok.kind = Tok::Kind::Number;
        if (!point && end - pos_ <= 15) {
            // Up to 15 digits are a whole number below 2^53: summed up exactly, as the decimal reader
            // would give it.
            std::uint64_t whole = 0;
            for (std::size_t i = pos_; i < end; ++i)
                whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
            tok.number = static_cast<double>(whole);
            pos_ = end;
            return true;
        }
        const auto value = read_run(s.substr(pos_, end - pos_));
        if (!value) return fault(std::string("bad number"));
        pos_ = end;
        tok.number = *value;
        return true;
    }
    // Only the same quote character closes the string; the other kind is ordinary text, as in
    // "it's".
    if (c == '\'' || c == '"') {
        std::size_t i = pos_ + 1;
        std::string& out = tok.text;
        // A backslash takes the next byte as it is; the rest of a multi-byte character follows unchanged.
        // The bytes up to the next quote or backslash are taken in one piece.
        while (true) {
            std::size_t run = i;
            while (run < s.size() && s[run] != c && s[run] != '\\') ++run;
            out.append(s.data() + i, run - i);
            i = run;
            if (i >= s.size() || s[i] == c) break;
            // There are no control escapes: a backslash before n gives a plain n. A backslash as
            // the very last byte has nothing to take, is added itself, and the string then fails
            // as unclosed.
            if (i + 1 < s.size()) ++i;
            out.push_back(s[i]);
            ++i;
        }
        if (i >= s.size()) return fault(std::string("unclosed string"));
        pos_ = i + 1;
        tok.kind = Tok::Kind::String;
        if (!text::is_valid_utf8(out)) out = text::lossy(out);
        return true;
    }
    // Digits and quotes were handled above, so an ASCII character that cannot start a name has to
    // be a symbol or an error.
    if (static_cast<unsigned char>(c) < 0x80 && !starts_name(static_cast<unsigned char>(c))) {
        if (read_symbol(tok)) return true;
        std::string message = "unexpected '";
        message += c;
        message += "'";
        return fault(std::move(message));
    }
    const text::Decoded first = static_cast<unsigned char>(c) < 0x80
                                    ? text::Decoded{static_cast<unsigned char>(c), 1, true}
                                    : text::decode_at(s, pos_);
    if (starts_name(first.cp)) {
        std::size_t end = pos_ + first.len;
        while (end < s.size()) {
            if (static_cast<unsigned char>(s[end]) < 0x80) {
                if (!continues_name(static_cast<unsigned char>(s[end]))) break;
                ++end;
                continue;
            }
            const text::Decoded d = text::decode_at(s, end);
            if (!continues_name(d.cp)) break;
            end += d.len;
        }
        tok.kind = Tok::Kind::Name;
        tok.text.assign(s.substr(pos_, end - pos_));
        pos_ = end;
        return true;
    }
    // Only non-ASCII characters get here, so the message is written from the decoded character and
    // not from its first byte alone.
    std::string message = "unexpected '";
    text::append_utf8(message, first.cp);
    message += "'";
    return fault(std::move(message));
}

bool Lexer::read_symbol(Tok& tok) {
    const std::string_view s = text_;
    const char c = s[pos_];
    const char after = pos_ + 1 < s.size() ? s[pos_ + 1] : '\0';
    // The two-character symbols first: "==", "!=", "<=", ">=", "&&" and "||".
    const bool pair = (after == '=' && (c == '=' || c == '!' || c == '<' || c == '>')) ||
                      (after == c && (c == '&' || c == '|'));
    // Pairs are tried before single characters; otherwise "<=" would be read as "<" and then fail
    // at the lone "=".
    if (pair) {
        for (std::string_view p : kPairs) {
            if (p[0] == c && p[1] == after) {
                tok.kind = Tok::Kind::Symbol;
                tok.symbol = p;
                pos_ += 2;
                return true;
            }
        }
    }
    for (std::string_view single : kSingles) {
        if (single[0] == c) {
            tok.kind = Tok::Kind::Symbol;
            tok.symbol = single;
            pos_ += 1;
            return true;
        }
    }
    return false;
}

// Gives the first error in the text not yet read, or nothing. The tokens are dropped and the
// position moves on, so no more tokens can be read after a run without error.
std::optional<errors::Error> Lexer::rest_fault() {
    // Characters that always make a token of their own where a token starts (a point after a digit is
    // taken by the number before it).
    constexpr std::string_view kAlone = " +-*/%()[],.{}";
    while (pos_ < text_.size()) {
        // These characters cannot fail, so they are stepped over without building a token. "!",
        // "<" and ">" are not among them: skipping the "!" of "!=" would leave a lone "=" and
        // report a false error.
        if (kAlone.find(text_[pos_]) != std::string_view::npos) {
            ++pos_;
            continue;
        }
        auto tok = next();
        if (!tok) return std::move(tok.error());
        if (!*tok) break;
    }
    return std::nullopt;
}

errors::Result<std::vector<Tok>> tokenize(std::string_view text) {
    Lexer lexer(text);
    std::vector<Tok> out;
    while (true) {
        auto tok = lexer.next();
        // The first error discards the tokens collected so far; a blank text is no error and gives
        // an empty list.
        if (!tok) return std::unexpected(std::move(tok.error()));
        if (!*tok) return out;
        out.push_back(std::move(**tok));
    }
}

}  // namespace ostrel_core::bases::expr
