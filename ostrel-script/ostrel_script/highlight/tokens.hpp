// The tokens of a Python text as Python's own tokenizer splits it (f-strings and t-strings in their
// parts), for highlighting: every token with its kind and byte range, and after an error (an unterminated
// string, a stray character) the tokens go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel_script::highlight {

enum class Tok : std::uint8_t {
    Name,
    Number,
    String,      // a whole plain or bytes string, prefix and quotes included
    FStart,      // the prefix and opening quotes of an f-string or a t-string
    FMiddle,     // literal text of an f-string or a t-string, format specifications included
    FEnd,        // its closing quotes
    Comment,     // from "#" to the line's end, a carriage return before the line feed left out
    Newline,     // the end of a logical line
    NonLogical,  // a line end inside brackets, or of a blank or comment-only line
    Indent,
    Dedent,  // empty, where the line's first token starts
    Op,      // operators and punctuation
    Error,   // what no rule reads: a stray character, an unterminated string
};

struct Token {
    Tok kind;
    std::size_t start;
    std::size_t end;
};

// The tokens of `text` in order; never fails.
std::vector<Token> tokenize(std::string_view text);

}  // namespace ostrel_script::highlight
