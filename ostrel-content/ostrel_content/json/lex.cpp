/*
 * Cuts text into tokens that hold byte offsets, not copies. `Lexer::next` does all the work and
 * `lex` merely collects its results; each call resumes at `pos_`. Every token takes at least one
 * byte, so loops over the lexer end on any input.
 */
#include "ostrel_content/json/lex.hpp"

#include <array>

namespace ostrel_content::json {
namespace {

constexpr bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

constexpr std::array<bool, 256> kWordEnd = [] {
    std::array<bool, 256> t{};
    for (char c : std::string_view(" \t\n\r\f\",:[]{}")) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

std::size_t string_end(std::string_view t, std::size_t i) {
    const std::size_t n = t.size();
    ++i;
    while (i < n) {
        const char c = t[i];
        if (c == '"') return i + 1;
        // An unclosed string stops before the LF, so a broken line of JSON Lines does not swallow
        // the next one.
        if (c == '\n') return i;
        if (c == '\\') {
            // Skipping two bytes keeps an escaped quote from closing the string. Before a LF or at
            // the end of the text only the backslash is skipped, so the LF still ends the string
            // and `i` never passes `n`.
            i += (i + 1 < n && t[i + 1] != '\n') ? 2 : 1;
        } else {
            ++i;
        }
    }
    return n;
}

Tok word_class(std::string_view w) {
    if (w == "true" || w == "false" || w == "null") return Tok::Lit;
    // Reading `w[0]` needs a non-empty word, which `next` ensures by taking the first byte
    // untested.
    if (w[0] == '-' || (w[0] >= '0' && w[0] <= '9')) return Tok::Num;
    return Tok::Other;
}

}  // namespace

bool Lexer::next(Lexeme& out) {
    const std::string_view t = text_;
    const std::size_t n = t.size();
    std::size_t i = pos_;
    while (i < n && is_space(t[i])) ++i;
    if (i >= n) {
        pos_ = n;
        return false;
    }
    const std::size_t start = i;
    const char c = t[i];
    Tok tok;
    switch (c) {
        case '[':
        case '{':
            tok = Tok::Open;
            ++i;
            break;
        case ']':
        case '}':
            tok = Tok::Close;
            ++i;
            break;
        case ',':
            tok = Tok::Comma;
            ++i;
            break;
        case ':':
            tok = Tok::Colon;
            ++i;
            break;
        case '"':
            tok = Tok::Str;
            i = string_end(t, i);
            break;
        default:
            if (c == '/' && i + 1 < n && t[i + 1] == '*') {
                tok = Tok::Comment;
                const std::size_t close = t.find("*/", i + 2);
                i = close == std::string_view::npos ? n : close + 2;
            } else if (c == '/' && i + 1 < n && t[i + 1] == '/') {
                tok = Tok::Comment;
                const std::size_t lf = t.find('\n', i + 2);
                // The LF stays outside the comment and is skipped as white space by the next call.
                i = lf == std::string_view::npos ? n : lf;
            } else {
                ++i;
                while (i < n && !kWordEnd[static_cast<unsigned char>(t[i])]) ++i;
                tok = word_class(t.substr(start, i - start));
            }
            break;
    }
    pos_ = i;
    out = {start, i, tok};
    return true;
}

std::vector<Lexeme> lex(std::string_view t) {
    std::vector<Lexeme> out;
    out.reserve(t.size() / 4);
    Lexer lexer(t);
    Lexeme one{};
    while (lexer.next(one)) out.push_back(one);
    return out;
}

}  // namespace ostrel_content::json
