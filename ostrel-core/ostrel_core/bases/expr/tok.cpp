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

constexpr std::array<std::string_view, 6> kPairs{"==", "!=", "<=", ">=", "&&", "||"};
constexpr std::array<std::string_view, 16> kSingles{"+", "-", "*", "/", "%", "(", ")", "[",
                                                    "]", ",", ".", "!", "<", ">", "{", "}"};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool starts_name(char32_t cp) {
    return cp == '_' || cp == '$' || text::is_alphabetic(cp);
}
bool continues_name(char32_t cp) {
    return cp == '_' || cp == '$' || text::is_alphanumeric(cp);
}

// A run of digits with points between digits, read as a decimal number. A run too long for a double reads
// as infinity, a fraction too small as 0, as a decimal reader does.
std::optional<double> read_run(std::string_view run) {
    double value = 0;
    const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (end != run.data() + run.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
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

    tok.number = 0;
    tok.text.clear();
    tok.symbol = {};
    const char c = s[pos_];
    if (is_digit(c)) {
        std::size_t end = pos_;
        while (end < s.size() &&
               (is_digit(s[end]) || (s[end] == '.' && end + 1 < s.size() && is_digit(s[end + 1]))))
            ++end;
        const auto value = read_run(s.substr(pos_, end - pos_));
        if (!value) return fault(std::string("bad number"));
        pos_ = end;
        tok.kind = Tok::Kind::Number;
        tok.number = *value;
        return true;
    }
    if (c == '\'' || c == '"') {
        std::size_t i = pos_ + 1;
        std::string& out = tok.text;
        // A backslash takes the next byte as it is; the rest of a multi-byte character follows unchanged.
        while (i < s.size() && s[i] != c) {
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            out.push_back(s[i]);
            ++i;
        }
        if (i >= s.size()) return fault(std::string("unclosed string"));
        pos_ = i + 1;
        tok.kind = Tok::Kind::String;
        if (!text::is_valid_utf8(out)) out = text::lossy(out);
        return true;
    }
    const text::Decoded first = text::decode_at(s, pos_);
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
    tok.kind = Tok::Kind::Symbol;
    for (std::string_view pair : kPairs) {
        if (pos_ + 1 < s.size() && s[pos_] == pair[0] && s[pos_ + 1] == pair[1]) {
            tok.symbol = pair;
            pos_ += 2;
            return true;
        }
    }
    for (std::string_view single : kSingles) {
        if (single[0] == c) {
            tok.symbol = single;
            pos_ += 1;
            return true;
        }
    }
    std::string message = "unexpected '";
    text::append_utf8(message, first.cp);
    message += "'";
    return fault(std::move(message));
}

std::optional<errors::Error> Lexer::rest_fault() {
    // Characters that always make a token of their own where a token starts (a point after a digit is
    // taken by the number before it).
    constexpr std::string_view kAlone = " +-*/%()[],.{}";
    while (pos_ < text_.size()) {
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
        if (!tok) return std::unexpected(std::move(tok.error()));
        if (!*tok) return out;
        out.push_back(std::move(**tok));
    }
}

}  // namespace ostrel_core::bases::expr
