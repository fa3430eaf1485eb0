// Formula text to expression tree: a tokenizer (tok.hpp) feeding a recursive-descent parser with six
// left-associative binary levels ("||"; "&&"; "==" "!="; "<" ">" "<=" ">="; "+" "-"; "*" "/" "%") over the
// unary "!" and "-", postfix member, call and index, and the primaries. Names are resolved later, by the
// evaluator.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/bases/expr/expr.hpp"
#include "ostrel_core/bases/expr/tok.hpp"
#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

// The tree of `text`, or one line of English: "bad number", "unclosed string", "unexpected '{}'" (a
// character or symbol filled in), "unexpected end", "expected ')'", "expected ']'", "expected ','", "expected
// a name after '.'", "unexpected text after the expression", or "formula is nested too deeply" past
// `kMaxDepth`. A fault of the tokenizer anywhere in the text wins over a parse fault before it.
errors::Result<Expr> parse(std::string_view text);

// The parser's state: the tokenizer and the next token. Tokens are read as the parser asks for them, so
// that a hostile text is refused at the first fault without the whole of it held as tokens.
class P {
  public:
    explicit P(std::string_view text) : lexer_(text) {}
    errors::Result<Expr> parse();

  private:
    using Result = errors::Result<Expr>;

    // The next token, none at the end; a tokenizer fault is kept in `fault_`.
    const Tok* peek() { return have_ahead_ ? &ahead_ : read_ahead(); }
    const Tok* read_ahead();
    void take() { have_ahead_ = false; }
    // Whether the next token is the one-character symbol `symbol`.
    bool is(char symbol) {
        const Tok* tok = peek();
        return tok && tok->kind == Tok::Kind::Symbol && tok->symbol.size() == 1 && tok->symbol[0] == symbol;
    }

    Result expr();
    Result bin(std::size_t level);
    Result unary();
    Result postfix();
    Result primary();
    // The expressions after an opening symbol up to `close`, which is taken.
    errors::Result<std::vector<Expr>> args(char close);
    // The node, made in place, or the depth fault when it is too high.
    template <class T>
    Result make(T&& node);
    // The message for where a primary is expected.
    std::string unexpected();

    Lexer lexer_;
    // The next token when `have_ahead_`, read into place by the tokenizer.
    Tok ahead_;
    bool have_ahead_ = false;
    std::optional<errors::Error> fault_;
    bool at_end_ = false;
    std::size_t depth_ = 0;
};

}  // namespace ostrel_core::bases::expr
