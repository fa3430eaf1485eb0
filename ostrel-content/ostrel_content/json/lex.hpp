// JSON as a flat list of tokens: brackets, commas, colons, strings, words and comments. Forgiving: any text
// lexes (JSON Lines, comments and broken files too); nothing is validated. Feeds the pretty form and the
// highlighting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel_content::json {

// The class of a JSON token (one byte).
enum class Tok : std::uint8_t {
    Open = 0,   // "[" or "{"
    Close = 1,  // "]" or "}"
    Comma = 2,
    Colon = 3,
    Str = 4,      // a string with its quotes
    Num = 5,      // a word that begins with "-" or an ASCII digit
    Lit = 6,      // true, false or null
    Comment = 7,  // "//" to the line end, or "/*" to "*/"
    Other = 8,    // any other word
};

// One token: bytes [start, end) of the text.
struct Lexeme {
    std::size_t start;
    std::size_t end;
    Tok tok;

    friend bool operator==(const Lexeme&, const Lexeme&) = default;
};

// The tokens of a text in order; white space makes none. A string ends at its closing quote, before a LF,
// or at the end of the text.
std::vector<Lexeme> lex(std::string_view text);

// The same tokens one at a time, for passes that need no list (the text must outlive the lexer).
class Lexer {
  public:
    explicit Lexer(std::string_view text) : text_(text) {}
    // The next token into `out`; false at the end of the text.
    bool next(Lexeme& out);

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace ostrel_content::json
