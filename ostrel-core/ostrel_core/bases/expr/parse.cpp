/*
 * Turns the text of a formula into an expression tree by recursive descent with one token of
 * lookahead. Control runs from `expr` through `bin`, `unary` and `postfix` to `primary`, and comes
 * back to `expr` for whatever stands in parentheses, brackets or argument lists. The methods share
 * the lookahead slot `ahead_`, the nesting count `depth_` and the tokenizer's fault or end.
 * Anything needed from a token has to be copied or moved out before the next one is read into the
 * slot.
 */
#include "ostrel_core/bases/expr/parse.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/bases/expr/fault.hpp"

namespace ostrel_core::bases::expr {

namespace {

// One above the highest binary level, so it also marks symbols that are not binary operators.
// `bin` called with it reads a single operand and takes no operator.
constexpr std::size_t kUnaryLevel = 6;

// The level of a binary operator symbol, lowest precedence first: "||"; "&&"; "==" "!="; "<" ">" "<="
// ">="; "+" "-"; "*" "/" "%". `kUnaryLevel` for any other symbol.
std::size_t binary_level(std::string_view symbol) {
    if (symbol.size() == 2) {
        const char a = symbol[0];
        const char b = symbol[1];
        if (a == '|' && b == '|') return 0;
        if (a == '&' && b == '&') return 1;
        if ((a == '=' || a == '!') && b == '=') return 2;
        if ((a == '<' || a == '>') && b == '=') return 3;
        return kUnaryLevel;
    }
    if (symbol.size() != 1) return kUnaryLevel;
    switch (symbol[0]) {
        case '<':
        case '>':
            return 3;
        case '+':
        case '-':
            return 4;
        case '*':
        case '/':
        case '%':
            return 5;
        default:
            return kUnaryLevel;
    }
}

constexpr const char* kTooDeep = "formula is nested too deeply";

// One more level of nesting for as long as it lives.
class Deeper {
  public:
    // Counts up even when the limit is passed; the destructor undoes it on every return, including
    // the one that reports the fault. A copy would count down twice, hence the deleted copy
    // operations.
    explicit Deeper(std::size_t& depth) : depth_(depth) { ++depth_; }
    ~Deeper() { --depth_; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
    bool too_deep() const { return depth_ > kMaxDepth; }

  private:
    std::size_t& depth_;
};

}  // namespace

errors::Result<Expr> parse(std::string_view text) {
    return P(text).parse();
}

errors::Result<Expr> P::parse() {
    Result result = expr();
    // `peek` finds a token only if something is left over, as in `1 2`. It may also run into a
    // tokenizer fault, which is why `fault_` is tested next even when the result is good.
    if (result && peek()) result = fault("unexpected text after the expression");
    if (!result || fault_) {
        // A tokenizer fault anywhere in the text is the one reported, wherever parsing stopped.
        if (!fault_ && !at_end_) fault_ = lexer_.rest_fault();
        if (fault_) return fault(*fault_);
    }
    return result;
}

const Tok* P::read_ahead() {
    // After a fault or the end the tokenizer is not asked again, and callers keep getting null. A
    // token already waiting is returned as it is.
    if (!have_ahead_ && !fault_ && !at_end_) {
        auto got = lexer_.read(ahead_);
        if (!got) {
            fault_ = std::move(got.error());
        } else if (!*got) {
            at_end_ = true;
        } else {
            have_ahead_ = true;
        }
    }
    return have_ahead_ ? &ahead_ : nullptr;
}

template <class T>
P::Result P::make(T&& node) {
    Result e(std::in_place, std::forward<T>(node));
    // `depth_` does not see trees that grow in a loop: `1 + 1 + 1` or `a.b.c` adds a level per
    // operator without deeper recursion. The height check bounds those as well.
    if (e->height() > kMaxDepth) e = fault(kTooDeep);
    return e;
}

std::string P::unexpected() {
    // `primary` calls this with no token or with a symbol, so `symbol` is the right field to show.
    const Tok* tok = peek();
    if (!tok) return "unexpected end";  // also a tokenizer fault, which `parse` reports instead
    return "unexpected '" + std::string(tok->symbol) + "'";
}

P::Result P::expr() {
    Deeper deeper(depth_);
    if (deeper.too_deep()) return fault(kTooDeep);
    return bin(0);
}

// In `1 - 2 * 3 - 4` the first minus (level 4) reads its right side with `bin(5)`, which takes `2
// * 3` and stops at the second minus. That one then wraps the whole left side: (1 - (2 * 3)) - 4.
// The level rises with each nested call, so this recursion needs no depth count of its own.
P::Result P::bin(std::size_t level) {
    // Precedence climbing: the operand, then every operator of this level or a higher one, each with its
    // right operand read at the next higher level, so that each level associates to the left.
    // One result returned from every path, so that it is made where the caller keeps it.
    Result left = unary();
    while (left) {
        const Tok* tok = peek();
        if (!tok || tok->kind != Tok::Kind::Symbol) break;
        // The token's symbol is a static text, as the node's operator must be.
        const std::string_view op = tok->symbol;
        const std::size_t op_level = binary_level(op);
        // The token is left untaken for the caller, be it a weaker operator, a comma or a closing
        // bracket.
        if (op_level == kUnaryLevel || op_level < level) break;
        take();
        Result right = bin(op_level + 1);
        if (!right) {
            left = fault(std::move(right.error()));
            break;
        }
        left = make(node::Binary{op, Box(std::move(*left)), Box(std::move(*right))});
    }
    return left;
}

// Binds tighter than any binary operator but looser than the postfix forms: `-a.b` negates `a.b`,
// and `-a * b` multiplies the negated `a`.
P::Result P::unary() {
    if (is('!') || is('-')) {
        const char op = peek()->symbol[0];
        take();
        // A run such as `!!!!x` recurses here without passing through `expr`, so it has to be
        // counted separately.
        Deeper deeper(depth_);
        if (deeper.too_deep()) return fault(kTooDeep);
        Result operand = unary();
        if (!operand) return operand;
        return make(node::Unary{op, Box(std::move(*operand))});
    }
    return postfix();
}

P::Result P::postfix() {
    // One result returned from every path, as in `bin`.
    Result e = primary();
    // Each round wraps what has been read so far: `a.b(1)[0]` becomes an index of a call of a
    // member of `a`. A fault put into `e`, also one from `make`, ends the loop.
    while (e) {
        if (is('.')) {
            take();
            const Tok* name = peek();
            // Only the token's kind is checked, so `a.null` reads a member called null; the
            // literal words are special in `primary` alone.
            if (!name || name->kind != Tok::Kind::Name) {
                e = fault("expected a name after '.'");
                break;
            }
            std::string member = std::move(ahead_.text);
            take();
            e = make(node::Member{Box(std::move(*e)), std::move(member)});
        } else if (is('(')) {
            take();
            auto args = this->args(')');
            if (!args) {
                e = fault(std::move(args.error()));
                break;
            }
            e = make(node::Call{Box(std::move(*e)), std::move(*args)});
        } else if (is('[')) {
            take();
            Result index = expr();
            if (!index) {
                e = std::move(index);
                break;
            }
            if (!is(']')) {
                e = fault("expected ']'");
                break;
            }
            take();
            e = make(node::Index{Box(std::move(*e)), Box(std::move(*index))});
        } else {
            break;
        }
    }
    return e;
}

P::Result P::primary() {
    const Tok* tok = peek();
    if (!tok) return fault(unexpected());
    switch (tok->kind) {
        case Tok::Kind::Number: {
            const double n = tok->number;
            take();
            return Result(std::in_place, node::Literal{Value(n)});
        }
        case Tok::Kind::String: {
            std::string text = std::move(ahead_.text);
            take();
            return Result(std::in_place, node::Literal{Value(std::move(text))});
        }
        case Tok::Kind::Name: {
            take();
            // Relies on `take` leaving the text in the slot until the next token is read, so
            // nothing may peek before the name is compared and moved out.
            const std::string_view name = ahead_.text;
            if (name == "true") return Result(std::in_place, node::Literal{Value(true)});
            if (name == "false") return Result(std::in_place, node::Literal{Value(false)});
            if (name == "null") return Result(std::in_place, node::Literal{Value()});
            return Result(std::in_place, node::Name{std::move(ahead_.text)});
        }
        case Tok::Kind::Symbol:
            break;
    }
    if (is('(')) {
        take();
        Result inner = expr();
        if (!inner) return inner;
        if (!is(')')) return fault("expected ')'");
        take();
        // Parentheses make no node; the grouping survives only in the shape of the tree.
        return inner;
    }
    if (is('[')) {
        take();
        auto items = args(']');
        if (!items) return fault(std::move(items.error()));
        return make(node::List{std::move(*items)});
    }
    return fault(unexpected());
}

// Reads up to and including `close`, so callers must not take it themselves. The opening symbol
// must already be taken.
errors::Result<std::vector<Expr>> P::args(char close) {
    std::vector<Expr> out;
    if (is(close)) {
        take();
        return out;
    }
    while (true) {
        // After a comma an expression is required: `f(1,)` fails on the closing parenthesis.
        Result e = expr();
        if (!e) return fault(std::move(e.error()));
        out.push_back(std::move(*e));
        if (is(',')) {
            take();
        } else if (is(close)) {
            take();
            return out;
        } else {
            // Also reached when the text ends early, as in `f(1`.
            return fault("expected ','");
        }
    }
}

}  // namespace ostrel_core::bases::expr
