#include "ostrel_core/bases/expr/parse.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "ostrel_core/bases/expr/fault.hpp"

namespace ostrel_core::bases::expr {

namespace {

constexpr std::size_t kUnaryLevel = 6;

// The symbols of each binary level, lowest precedence first.
const std::array<std::initializer_list<std::string_view>, kUnaryLevel> kLevels{{
    {"||"},
    {"&&"},
    {"==", "!="},
    {"<", ">", "<=", ">="},
    {"+", "-"},
    {"*", "/", "%"},
}};

// Whether two symbols (one or two characters) are the same, without a call to compare memory.
bool same_symbol(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && (a.size() == 1 || a[1] == b[1])));
}

// The level of a binary operator and its text in `kLevels`; `kUnaryLevel` for any other symbol.
std::pair<std::size_t, std::string_view> binary_op(std::string_view symbol) {
    for (std::size_t level = 0; level < kUnaryLevel; ++level) {
        for (std::string_view s : kLevels[level]) {
            if (same_symbol(s, symbol)) return {level, s};
        }
    }
    return {kUnaryLevel, {}};
}

constexpr const char* kTooDeep = "formula is nested too deeply";

// One more level of nesting for as long as it lives.
class Deeper {
  public:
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
    if (result && peek()) result = fault("unexpected text after the expression");
    if (!result || fault_) {
        // A tokenizer fault anywhere in the text is the one reported, wherever parsing stopped.
        if (!fault_ && !at_end_) fault_ = lexer_.rest_fault();
        if (fault_) return fault(*fault_);
    }
    return result;
}

const Tok* P::peek() {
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

bool P::is(std::string_view symbol) {
    const Tok* tok = peek();
    return tok && tok->kind == Tok::Kind::Symbol && same_symbol(tok->symbol, symbol);
}

template <class T>
P::Result P::make(T&& node) {
    Result e(std::in_place, std::forward<T>(node));
    if (e->height() > kMaxDepth) e = fault(kTooDeep);
    return e;
}

std::string P::unexpected() {
    const Tok* tok = peek();
    if (!tok) return "unexpected end";  // also a tokenizer fault, which `parse` reports instead
    return "unexpected '" + std::string(tok->symbol) + "'";
}

P::Result P::expr() {
    Deeper deeper(depth_);
    if (deeper.too_deep()) return fault(kTooDeep);
    return bin(0);
}

P::Result P::bin(std::size_t level) {
    // Precedence climbing: the operand, then every operator of this level or a higher one, each with its
    // right operand read at the next higher level, so that each level associates to the left.
    // One result returned from every path, so that it is made where the caller keeps it.
    Result left = unary();
    while (left) {
        const Tok* tok = peek();
        if (!tok || tok->kind != Tok::Kind::Symbol) break;
        const auto [op_level, op] = binary_op(tok->symbol);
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

P::Result P::unary() {
    if (is("!") || is("-")) {
        const char op = peek()->symbol[0];
        take();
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
    while (e) {
        if (is(".")) {
            take();
            const Tok* name = peek();
            if (!name || name->kind != Tok::Kind::Name) {
                e = fault("expected a name after '.'");
                break;
            }
            std::string member = std::move(ahead_.text);
            take();
            e = make(node::Member{Box(std::move(*e)), std::move(member)});
        } else if (is("(")) {
            take();
            auto args = this->args(")");
            if (!args) {
                e = fault(std::move(args.error()));
                break;
            }
            e = make(node::Call{Box(std::move(*e)), std::move(*args)});
        } else if (is("[")) {
            take();
            Result index = expr();
            if (!index) {
                e = std::move(index);
                break;
            }
            if (!is("]")) {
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
            std::string name = std::move(ahead_.text);
            take();
            if (name == "true") return Result(std::in_place, node::Literal{Value(true)});
            if (name == "false") return Result(std::in_place, node::Literal{Value(false)});
            if (name == "null") return Result(std::in_place, node::Literal{Value()});
            return Result(std::in_place, node::Name{std::move(name)});
        }
        case Tok::Kind::Symbol:
            break;
    }
    if (is("(")) {
        take();
        Result inner = expr();
        if (!inner) return inner;
        if (!is(")")) return fault("expected ')'");
        take();
        return inner;
    }
    if (is("[")) {
        take();
        auto items = args("]");
        if (!items) return fault(std::move(items.error()));
        return make(node::List{std::move(*items)});
    }
    return fault(unexpected());
}

errors::Result<std::vector<Expr>> P::args(std::string_view close) {
    std::vector<Expr> out;
    if (is(close)) {
        take();
        return out;
    }
    while (true) {
        Result e = expr();
        if (!e) return fault(std::move(e.error()));
        out.push_back(std::move(*e));
        if (is(",")) {
            take();
        } else if (is(close)) {
            take();
            return out;
        } else {
            return fault("expected ','");
        }
    }
}

}  // namespace ostrel_core::bases::expr
