#include "ostrel_content/json/spans.hpp"

#include "ostrel_content/json/lex.hpp"

namespace ostrel_content::json {

std::vector<code::Span> spans(std::string_view text) {
    using code::Token;
    const std::vector<Lexeme> toks = lex(text);
    std::vector<code::Span> out;
    out.reserve(toks.size() / 2);
    for (std::size_t k = 0; k < toks.size(); ++k) {
        const Lexeme& t = toks[k];
        switch (t.tok) {
            case Tok::Lit:
                out.push_back({t.start, t.end, Token::Keyword});
                break;
            case Tok::Str: {
                const bool key = k + 1 < toks.size() && toks[k + 1].tok == Tok::Colon;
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
