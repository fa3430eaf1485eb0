// Fuzz entry point for formula text: any bytes parse to a tree or to one line of text without a crash or a
// hang. A tree is no higher than the nesting cap, copies to an equal tree, and its copy outlives the
// original. A tree is then evaluated for each row of a small fixed index, within the evaluation budgets: it
// gives a value or one line of text, and the environment's locals and depths are back where they started.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/env.hpp"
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

using expr::Value;

expr::Row row(const char* basename, std::vector<std::pair<std::string, Value>> properties,
              std::vector<std::string> links) {
    expr::Row r;
    const std::string path = std::string(basename) + ".md";
    r.key = ostrel_core::paths::Path(path);
    r.path = path;
    r.name = path;
    r.basename = basename;
    r.ext = "md";
    r.tags = {"#a", "#b/c"};
    r.properties = std::move(properties);
    r.links = std::move(links);
    return r;
}

// Five notes: numbers, texts, a date, a span, a list and links (one to itself, one to no note).
const expr::Index& fixture() {
    static const expr::Index index = [] {
        expr::Date due;
        due.at = {2024, 1, 31, 9, 30, 0, 0};
        due.has_time = true;
        expr::Duration span;
        span.sign = 1;
        span.hours = 2;
        std::vector<expr::Row> rows;
        rows.push_back(row("Alpha",
                           {{"price", Value(3.0)},
                            {"qty", Value(4.0)},
                            {"status", Value(std::string("done"))},
                            {"due", Value(due)},
                            {"span", Value(span)},
                            {"list", Value(Value::List{Value(1.0), Value(std::string("x")), Value()})}},
                           {"Beta", "Gamma#x"}));
        rows.push_back(row("Beta", {{"up", Value(expr::Link{"[[Alpha]]", std::nullopt})}}, {"Beta"}));
        rows.push_back(row("Gamma", {{"price", Value(std::string("12"))}}, {"Nowhere", "alpha"}));
        rows.push_back(row("Delta", {}, {}));
        rows.push_back(row("Epsilon", {{"qty", Value(-0.0)}}, {"Delta", "Beta"}));
        return expr::Index(std::move(rows));
    }();
    return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = expr::parse(text);
    if (!parsed) {
        const std::string& message = parsed.error().text();
        if (message.empty() || message.find('\n') != std::string::npos) __builtin_trap();
        return 0;
    }
    if (parsed->height() > expr::kMaxDepth) __builtin_trap();
    const std::size_t nodes = count(*parsed);
    expr::Expr copy = *parsed;
    parsed = expr::parse("0");
    if (copy.height() > expr::kMaxDepth || count(copy) != nodes) __builtin_trap();

    // The formula as the base's formula "f" too, so that it may refer to itself.
    std::vector<expr::Formula> formulas;
    formulas.emplace_back("f", copy);
    const expr::Index& index = fixture();
    expr::RunBudget run(index.rows.size());
    for (std::size_t r = 0; r < index.rows.size(); ++r) {
        expr::Env env{.this_row = 0,
                      .locals = {{"value", Value(1.0)}},
                      .index = index,
                      .formulas = formulas,
                      .row = r,
                      .depth = 0,
                      .nesting = 0,
                      .budget = expr::Budget(&run)};
        const auto v = env.eval(copy);
        if (env.locals.size() != 1 || env.item != nullptr || env.depth != 0 || env.nesting != 0)
            __builtin_trap();
        if (!v && (v.error().text().empty() || v.error().text().find('\n') != std::string::npos))
            __builtin_trap();
        if (env.budget.used() > expr::kEvalSteps) __builtin_trap();
    }
    return 0;
}
