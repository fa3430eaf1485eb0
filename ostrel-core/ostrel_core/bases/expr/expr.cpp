/*
 * Turns operator symbols into codes, clones subtrees through `Box`, and gives an `Expr` its height
 * as it is constructed. Heights are stored bottom up, so a new node reads those of its direct
 * children and does not walk the subtrees below them. Children must be complete before their
 * parent is made.
 */
#include "ostrel_core/bases/expr/expr.hpp"

#include <algorithm>
#include <utility>

namespace ostrel_core::bases::expr {

std::optional<BinaryOp> binary_op_of(std::string_view symbol) {
    const char a = symbol.empty() ? '\0' : symbol[0];
    // A lone "|", "&", "=" or "!" gives none here; an empty symbol skips the switch and fails
    // every comparison below it.
    if (symbol.size() == 1) {
        switch (a) {
            case '<':
                return BinaryOp::Less;
            case '>':
                return BinaryOp::Greater;
            case '+':
                return BinaryOp::Plus;
            case '-':
                return BinaryOp::Minus;
            case '*':
                return BinaryOp::Times;
            case '/':
                return BinaryOp::Divide;
            case '%':
                return BinaryOp::Remainder;
            default:
                return std::nullopt;
        }
    }
    if (symbol == "||") return BinaryOp::Or;
    if (symbol == "&&") return BinaryOp::And;
    if (symbol == "==") return BinaryOp::Equal;
    if (symbol == "!=") return BinaryOp::NotEqual;
    if (symbol == "<=") return BinaryOp::LessEqual;
    if (symbol == ">=") return BinaryOp::GreaterEqual;
    return std::nullopt;
}

Box::Box(Expr&& child) : p_(std::make_unique<Expr>(std::move(child))) {}
Box::Box(const Expr& child) : p_(std::make_unique<Expr>(child)) {}
// `other` must still own a child, since a moved-from box holds null.
Box::Box(const Box& other) : p_(std::make_unique<Expr>(*other.p_)) {}
Box& Box::operator=(const Box& other) {
    // The copy is finished before the old child is released, so a failed allocation leaves this
    // box unchanged and `other` may even lie inside the subtree being replaced.
    if (this != &other) p_ = std::make_unique<Expr>(*other.p_);
    return *this;
}
Box::~Box() = default;

namespace {

std::size_t highest(const std::vector<Expr>& children) {
    std::size_t h = 0;
    for (const Expr& c : children) h = std::max(h, c.height());
    return h;
}

struct Height {
    std::size_t operator()(const node::Literal&) const { return 0; }
    std::size_t operator()(const node::Name&) const { return 0; }
    std::size_t operator()(const node::Member& n) const { return n.object->height(); }
    std::size_t operator()(const node::Index& n) const {
        return std::max(n.object->height(), n.index->height());
    }
    std::size_t operator()(const node::Call& n) const {
        return std::max(n.callee->height(), highest(n.args));
    }
    std::size_t operator()(const node::Unary& n) const { return n.operand->height(); }
    std::size_t operator()(const node::Binary& n) const {
        return std::max(n.left->height(), n.right->height());
    }
    std::size_t operator()(const node::List& n) const { return highest(n.items); }
};

}  // namespace

Expr::Expr(Data data) : data_(std::move(data)) {
    measure();
}

void Expr::measure() {
    // A leaf adds 0 and gets height 1: in `a.b + 1` the name has 1, the member 2, the literal 1
    // and the binary node 3.
    height_ = 1 + std::visit(Height{}, data_);
}

}  // namespace ostrel_core::bases::expr
