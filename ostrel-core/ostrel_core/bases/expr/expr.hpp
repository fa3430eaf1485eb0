// The parsed form of a formula: a tree of eight kinds of node, each owning its children (copying a tree
// copies all of it). `parse` (parse.hpp) makes trees no higher than `kMaxDepth`, so every walk over one, its
// copying and its destruction included, recurses at most that deep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/bases/expr/method_name.hpp"
#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases::expr {

// The deepest nesting a formula may have: of parentheses, brackets, calls and unary operators while parsing,
// and of nodes in the tree made.
inline constexpr std::size_t kMaxDepth = 256;

class Expr;

// The thirteen binary operators, known by a number from the moment a formula is parsed.
enum class BinaryOp : std::uint8_t {
    Or,
    And,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Plus,
    Minus,
    Times,
    Divide,
    Remainder
};

// The operator a symbol stands for ("||", "&&", "==", "!=", "<", ">", "<=", ">=", "+", "-", "*", "/",
// "%"); none for any other text.
std::optional<BinaryOp> binary_op_of(std::string_view symbol);

// An owning pointer to a child node that copies the child along with itself.
class Box {
  public:
    explicit Box(Expr&& child);
    explicit Box(const Expr& child);
    Box(const Box& other);
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other);
    Box& operator=(Box&&) noexcept = default;
    ~Box();

    const Expr& operator*() const { return *p_; }
    const Expr* operator->() const { return p_.get(); }

  private:
    std::unique_ptr<Expr> p_;
};

namespace node {
struct Literal {
    Value value;  // a number, a string, a boolean or null
};
struct Name {
    std::string name;
    Bound bound = bound_of(name);
};
struct Member {
    Box object;
    std::string name;
    // The method the name stands for when the member is called.
    Method method = method_of(name);
};
struct Index {
    Box object;
    Box index;
};
struct Call {
    Box callee;
    std::vector<Expr> args;
};
struct Unary {
    char op;  // '!' or '-'
    Box operand;
};
struct Binary {
    std::string_view op;  // a static text: one of the thirteen binary operators
    Box left;
    Box right;
    BinaryOp code = binary_op_of(op).value_or(BinaryOp::Or);
};
struct List {
    std::vector<Expr> items;
};
}  // namespace node

// Whether `T` is one of the kinds of node.
template <class T>
inline constexpr bool is_node =
    std::is_same_v<T, node::Literal> || std::is_same_v<T, node::Name> || std::is_same_v<T, node::Member> ||
    std::is_same_v<T, node::Index> || std::is_same_v<T, node::Call> || std::is_same_v<T, node::Unary> ||
    std::is_same_v<T, node::Binary> || std::is_same_v<T, node::List>;

class Expr {
  public:
    enum class Kind : std::uint8_t { Literal, Name, Member, Index, Call, Unary, Binary, List };
    // In the order of `Kind`.
    using Data = std::variant<node::Literal, node::Name, node::Member, node::Index, node::Call, node::Unary,
                              node::Binary, node::List>;

    // The node over its children; its height is one more than the highest child's.
    explicit Expr(Data data);
    // The same, the node made in place from one kind of node rather than moved in through a `Data`.
    template <class T>
    requires is_node<std::remove_cvref_t<T>>
    explicit Expr(T&& node) : data_(std::in_place_type<std::remove_cvref_t<T>>, std::forward<T>(node)) {
        measure();
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    const Data& data() const { return data_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&data_);
    }
    // The number of nodes on the longest path from this node down to a leaf (a leaf has height 1).
    std::size_t height() const { return height_; }

  private:
    // Sets `height_` from the children.
    void measure();

    Data data_;
    std::size_t height_ = 1;
};

}  // namespace ostrel_core::bases::expr
