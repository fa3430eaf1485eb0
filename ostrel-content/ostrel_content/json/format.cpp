/*
 * Re-indents JSON in one pass over the lexer's tokens, holding the current token, the one ahead
 * and the class of the one before. Those neighbours and the depth decide each line break, so no
 * tree is built and unbalanced brackets still get a form.
 */
#include "ostrel_content/json/format.hpp"

#include "ostrel_content/json/lex.hpp"
#include "ostrel_content/text/budget.hpp"

namespace ostrel_content::json {
namespace {

bool ends_value(Tok t) {
    return t == Tok::Close || t == Tok::Str || t == Tok::Num || t == Tok::Lit || t == Tok::Other;
}

}  // namespace

std::string format(std::string_view text) {
    Lexer lexer(text);
    Lexeme t{};
    Lexeme ahead{};
    bool has_next = lexer.next(ahead);
    bool first = true;
    Tok prev = Tok::Other;
    const std::size_t budget = text::pretty_budget(text.size());
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t depth = 0;
    auto newline = [&] {
        if (!out.empty()) out.push_back('\n');
        out.append(2 * depth, ' ');
    };
    while (has_next) {
        t = ahead;
        has_next = lexer.next(ahead);
        // A closer writes its own line break after lowering the depth, so the token before it
        // writes none; this also keeps an empty "[]" on one line.
        const bool next_opens_line = has_next && ahead.tok != Tok::Close;
        const std::string_view body = text.substr(t.start, t.end - t.start);
        // Separates top-level values: "1 2" becomes two lines. `prev` starts as Other, which ends
        // a value, so without `first` the output would begin with a LF. Comments are not in
        // `ends_value` because they have already broken the line.
        if (depth == 0 && t.tok != Tok::Close && t.tok != Tok::Comma && t.tok != Tok::Colon && !first &&
            ends_value(prev)) {
            out.push_back('\n');
        }
        switch (t.tok) {
            case Tok::Open:
                out.append(body);
                ++depth;
                if (next_opens_line) newline();
                break;
            case Tok::Close:
                // A stray closer stays at depth 0; the unsigned depth would wrap otherwise.
                if (depth > 0) --depth;
                if (first || prev != Tok::Open) newline();
                out.append(body);
                break;
            case Tok::Comma:
                out.push_back(',');
                if (next_opens_line) newline();
                break;
            case Tok::Colon:
                out.append(": ");
                break;
            case Tok::Comment:
                out.append(body);
                if (next_opens_line) newline();
                break;
            case Tok::Str:
            case Tok::Num:
            case Tok::Lit:
            case Tok::Other:
                out.append(body);
                break;
        }
        // Checked after each token, so the output passes the budget by one token and its indent at
        // most before it is dropped.
        if (out.size() > budget) return std::string(text);
        first = false;
        prev = t.tok;
    }
    out.push_back('\n');
    return out;
}

}  // namespace ostrel_content::json
