/*
 * Turns the lexer's tokens into highlight spans in text order, looking one token ahead to tell
 * member names from other strings; brackets, commas, colons and unknown words get no span.
 */
#include "ostrel_content/json/spans.hpp"

#include "ostrel_content/json/lex.hpp"

namespace ostrel_content::json {

std::vector<code::Span> spans(std::string_view text) {
    using code::Token;
    std::vector<code::Span> out;
    out.reserve(text.size() / 16);
    Lexer lexer(text);
    Lexeme t{};
    Lexeme ahead{};
    bool has_next = lexer.next(ahead);
    while (has_next) {
        t = ahead;
        has_next = lexer.next(ahead);
        switch (t.tok) {
            case Tok::Lit:
                out.push_back({t.start, t.end, Token::Keyword});
                break;
            case Tok::Str: {
                // In {"a": "b"} the first string is a Key and the second a Str. White space before
                // the colon does not matter, but a comment there is a token of its own and makes
                // the name a Str.
                const bool key = has_next && ahead.tok == Tok::Colon;
                out.push_back({t.start, t.end, key ? Token::Key : Token::Str});
                break;
            }
            case Tok::Num:
                out.push_back({t.start, t.end, Token::Number});
                break;
            case Tok::Comment:
                out.push_back({t.start, t.end, Token::Comment});
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace ostrel_content::json
