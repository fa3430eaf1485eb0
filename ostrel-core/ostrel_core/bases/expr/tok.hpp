// The tokens of formula text and the tokenizer that reads them one at a time, left to right over the
// Unicode characters of the text: numbers (ASCII digits with at most a fraction, no sign, no exponent),
// quoted strings (a backslash takes the next character as it is), names and the 22 symbols.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

// One token.
struct Tok {
    enum class Kind : std::uint8_t { Number, String, Name, Symbol };
    Kind kind = Kind::Symbol;
    double number = 0;        // a number's value
    std::string text;         // a string's text, escapes resolved, or a name
    std::string_view symbol;  // a symbol's static text
};

// Reads the tokens of one text in order. Failures are the messages "bad number", "unclosed string" and
// "unexpected '{}'" (the character filled in); after a failure the reader stays at the failing character.
class Lexer {
  public:
    explicit Lexer(std::string_view text) : text_(text) {}
    // The next token, none at the end of the text.
    errors::Result<std::optional<Tok>> next();
    // The next token, written into `tok` where it is rather than moved out: false at the end of the text.
    errors::Result<bool> read(Tok& tok);
    // The first failure in the rest of the text, if any; reads to the end without keeping tokens, quickly
    // over runs of one-character symbols and spaces.
    std::optional<errors::Error> rest_fault();

  private:
    // A symbol starting at the current character into `tok`; false when none does.
    bool read_symbol(Tok& tok);
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Every token of `text`, or the first failure.
errors::Result<std::vector<Tok>> tokenize(std::string_view text);

}  // namespace ostrel_core::bases::expr
