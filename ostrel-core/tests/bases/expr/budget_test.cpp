#include "ostrel_core/bases/expr/budget.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/parse.hpp"

namespace budget_test {

namespace expr = ostrel_core::bases::expr;
using expr::Value;

// "[0, 1, ..., n-1]" as formula text.
std::string numbers(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(i);
    return out + "]";
}

// One note with a property holding a list of 100,000 numbers and one holding a text of 1 MiB.
expr::Index fixture() {
    expr::Row r;
    r.key = ostrel_core::paths::Path("Big.md");
    r.path = "Big.md";
    r.name = "Big.md";
    r.basename = "Big";
    r.ext = "md";
    r.properties.edit().emplace_back("big", Value(Value::List(100'000, Value(1.0))));
    r.properties.edit().emplace_back("text", Value(std::string(std::size_t{1} << 20, 'x')));
    std::vector<expr::Row> rows;
    rows.push_back(std::move(r));
    return expr::Index(std::move(rows));
}

std::string outcome(expr::Env& env, const std::string& formula) {
    auto tree = expr::parse(formula);
    if (!tree) return "parse error: " + tree.error().text();
    auto v = env.eval(*tree);
    if (!v) return "error: " + v.error().text();
    return std::string(v->type_name()) + ":" + expr::display(env.index, *v).substr(0, 40);
}

// Formulas that would fill the memory, run for minutes or nest values past what the stack takes end with
// the budget's error; the environment is as it was and the next evaluation runs with a fresh budget.
TEST(FormulaBudget, HostileFormulasStop) {
    const expr::Index index = fixture();
    const std::string l30 = numbers(30);
    const std::string l300 = numbers(300);
    struct Case {
        std::string formula;
        std::string expected;
    };
    const std::vector<Case> cases{
        // A text doubling each step passes 16 MiB.
        {l30 + ".reduce(acc + acc, 'x')", "error: formula needs too much work"},
        {l30 + ".reduce(acc + acc, text)", "error: formula needs too much work"},
        // A list doubling each step passes 1,000,000 elements.
        {l30 + ".reduce(acc + acc, [1])", "error: formula needs too much work"},
        // Lists nested 300 deep.
        {l300 + ".reduce([acc], 0)", "error: formula needs too much work"},
        {l300 + ".reduce([acc], 0).length", "error: formula needs too much work"},
        // Nested maps: 300³ evaluations.
        {l300 + ".map(" + l300 + ".map(" + l300 + ".map(value)))", "error: formula needs too much work"},
        // A big property copied over and over.
        {l300 + ".map(big)", "error: formula needs too much work"},
        {l300 + ".map(text)", "error: formula needs too much work"},
        {"big.map(big.map(value))", "error: formula needs too much work"},
        {l300 + ".map(note)", "error: formula needs too much work"},
        // Within the budget.
        {numbers(200) + ".reduce([acc], 0).length", "number:1"},
        {numbers(20) + ".reduce(acc + acc, 'x').length", "number:1048576"},
        {"big.length + text.length", "number:1148576"},
        {numbers(300) + ".map(big.length).length", "number:300"},
        {"big.filter(value > 1).length", "number:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula.substr(0, 60));
        expr::Env env{
            .this_row = std::nullopt, .locals = {}, .index = index, .formulas = {}, .row = 0, .depth = 0};
        env.locals = {{"value", Value(1.0)}};
        EXPECT_EQ(outcome(env, c.formula), c.expected);
        EXPECT_EQ(env.locals.size(), 1u);
        EXPECT_EQ(env.item, nullptr);
        EXPECT_EQ(env.depth, 0);
        EXPECT_EQ(env.nesting, 0);
        // A spent budget is this evaluation's only.
        EXPECT_EQ(outcome(env, "value + 1"), "number:2");
    }
}

// A formula referring to a formula counts the work of both against one budget.
TEST(FormulaBudget, ReferencesShareOneBudget) {
    const expr::Index index = fixture();
    std::vector<expr::Formula> formulas;
    formulas.emplace_back("grow", expr::parse(numbers(21) + ".reduce(acc + acc, 'x')"));
    formulas.emplace_back("twice", expr::parse("formula.grow + formula.grow"));
    formulas.emplace_back("more", expr::parse("formula.twice + formula.twice"));
    formulas.emplace_back("most", expr::parse("formula.more + formula.more"));
    expr::Env env{
        .this_row = std::nullopt, .locals = {}, .index = index, .formulas = formulas, .row = 0, .depth = 0};
    EXPECT_EQ(outcome(env, "formula.grow.length"), "number:2097152");
    EXPECT_EQ(outcome(env, "formula.twice.length"), "number:4194304");
    EXPECT_EQ(outcome(env, "formula.more.length"), "number:8388608");
    // 16 MiB, a text allowed, but four times the work of "more".
    EXPECT_EQ(outcome(env, "formula.most"), "error: formula needs too much work");
    EXPECT_EQ(env.depth, 0);
}

// A run's steps are shared by all its evaluations; once they are gone, every evaluation fails.
TEST(FormulaBudget, RunBudget) {
    struct Case {
        std::size_t rows;
        std::uint64_t steps;
    };
    const Case cases[] = {{0, expr::kRunSteps}, {25'000, expr::kRunSteps}, {100'000, 200'000'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(expr::RunBudget(c.rows).left(), c.steps);
    }

    const expr::Index index = fixture();
    expr::RunBudget run(0);
    ASSERT_TRUE(run.take(expr::kRunSteps - 30));
    expr::Env env{.this_row = std::nullopt,
                  .locals = {},
                  .index = index,
                  .formulas = {},
                  .row = 0,
                  .depth = 0,
                  .nesting = 0,
                  .budget = expr::Budget(&run)};
    EXPECT_EQ(outcome(env, "1 + 2"), "number:3");
    EXPECT_EQ(outcome(env, numbers(30)), "error: formula needs too much work");
    EXPECT_EQ(run.left(), 0u);
    EXPECT_EQ(outcome(env, "1"), "error: formula needs too much work");
}

// What functions and methods use: each charge fails past its limit, and a spent budget stays spent.
TEST(FormulaBudget, Charges) {
    struct Case {
        const char* what;
        std::size_t amount;
        bool ok;
    };
    const Case cases[] = {
        {"steps", expr::kEvalSteps, true},       {"steps", expr::kEvalSteps + 1, false},
        {"text", expr::kMaxTextBytes, true},     {"text", expr::kMaxTextBytes + 1, false},
        {"list", expr::kMaxListItems, true},     {"list", expr::kMaxListItems + 1, false},
        {"admit", expr::kMaxValueNesting, true}, {"admit", expr::kMaxValueNesting + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.amount));
        expr::Budget budget;
        ostrel_core::errors::Status r;
        const std::string what = c.what;
        if (what == "steps") {
            r = budget.charge(c.amount);
        } else if (what == "text") {
            r = budget.charge_text(c.amount);
        } else if (what == "list") {
            r = budget.charge_list(c.amount);
        } else {
            Value v(1.0);
            for (std::size_t i = 0; i < c.amount; ++i) v = Value(Value::List{std::move(v)});
            r = budget.admit(v);
        }
        EXPECT_EQ(r.has_value(), c.ok);
        if (!r) {
            EXPECT_EQ(r.error(), "formula needs too much work");
            EXPECT_FALSE(budget.charge(0));
            budget.start();
            EXPECT_TRUE(budget.charge(1));
        }
    }
}

}  // namespace budget_test
