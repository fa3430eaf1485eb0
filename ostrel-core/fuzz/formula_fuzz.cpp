// Fuzz entry point for formula text: any bytes parse to a tree or to one line of text without a crash or a
// hang. A tree is no higher than the nesting cap, copies to an equal tree, and its copy outlives the
// original.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ostrel_core/bases/expr/expr.hpp"
#include "ostrel_core/bases/expr/parse.hpp"

namespace {

namespace expr = ostrel_core::bases::expr;
namespace node = expr::node;

// The number of nodes of a tree.
std::size_t count(const expr::Expr& e) {
    std::size_t n = 1;
    if (auto* m = e.get<node::Member>()) n += count(*m->object);
    if (auto* i = e.get<node::Index>()) n += count(*i->object) + count(*i->index);
    if (auto* c = e.get<node::Call>()) {
        n += count(*c->callee);
        for (const auto& a : c->args) n += count(a);
    }
    if (auto* u = e.get<node::Unary>()) n += count(*u->operand);
    if (auto* b = e.get<node::Binary>()) n += count(*b->left) + count(*b->right);
    if (auto* l = e.get<node::List>())
        for (const auto& a : l->items) n += count(a);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = expr::parse(text);
    if (!parsed) {
        const std::string& message = parsed.error();
        if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (parsed->height() > expr::kMaxDepth) __builtin_trap();
    const std::size_t nodes = count(*parsed);
    expr::Expr copy = *parsed;
    parsed = expr::parse("0");
    if (copy.height() > expr::kMaxDepth || count(copy) != nodes) __builtin_trap();
    return 0;
}
