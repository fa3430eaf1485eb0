/*
 * Evaluates formula texts against a small set of notes and compares each result, or its error, as
 * one line of text. Most tests hand a table of cases to run, which builds the index and the named
 * formulas once and gives each case a fresh Env; outcome then parses, evaluates and formats. The
 * two remaining tests build their own input: one drives self-reference to its limits, the other
 * calls expr::equal on pairs of values.
 */
#include "ostrel_core/bases/expr/env.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/parse.hpp"
#include "ostrel_core/bases/expr/relations.hpp"

namespace env_test {

namespace expr = ostrel_core::bases::expr;
using expr::Value;

// Builds a note at the top level, so path and name are the same text and no folder is set. Fields
// not filled here keep their defaults, which is why `file.size` is 0 and `file.mtime` null.
expr::Row row(const char* basename, std::vector<std::pair<std::string, Value>> properties) {
    expr::Row r;
    const std::string path = std::string(basename) + ".md";
    r.key = ostrel_core::paths::Path(path);
    r.path = path;
    r.name = path;
    r.basename = basename;
    r.ext = "md";
    r.properties = std::move(properties);
    return r;
}

expr::Duration hours(std::uint32_t n) {
    expr::Duration d;
    // The count is unsigned and the direction sits in sign, so an empty span carries 0 here, not
    // 1.
    d.sign = n ? 1 : 0;
    d.hours = n;
    return d;
}

expr::Date day(int y, int m, int d) {
    expr::Date date;
    date.at.year = y;
    date.at.month = static_cast<std::uint8_t>(m);
    date.at.day = static_cast<std::uint8_t>(d);
    return date;
}

// Five notes: Alpha with numbers, a date, a span and a link to Beta; Beta linking to itself; a note whose
// link target is missing; and two plain ones.
expr::Index fixture() {
    // The order matters: Case::row and expr::File number the notes from 0, Alpha to Epsilon being
    // 0 to 4. A note inserted in between would shift the numbers used in the tables.
    std::vector<expr::Row> rows;
    rows.push_back(
        row("Alpha", {{"price", Value(3.0)},
                      {"qty", Value(4.0)},
                      {"status", Value(std::string("done"))},
                      {"file", Value(std::string("shadowed"))},
                      {"due", Value(day(2024, 1, 31))},
                      {"span", Value(hours(2))},
                      {"up", Value(expr::Link{"Beta", std::nullopt})},
                      {"tags", Value(Value::List{Value(std::string("a")), Value(std::string("b"))})}}));
    rows.push_back(row("Beta", {{"up", Value(expr::Link{"[[beta]]", std::nullopt})}}));
    rows.push_back(row("Gamma", {{"up", Value(expr::Link{"Nowhere", std::nullopt})}}));
    rows.push_back(row("Delta", {}));
    rows.push_back(row("Epsilon", {{"price", Value(std::string("12"))}}));
    // Both targets lead to Beta: `file.links` lists it twice, but Alpha appears only once among
    // Beta's backlinks. Beta's links to itself are left out of that list.
    rows[0].links = {"Beta", "Beta#x"};
    rows[1].links = {"Beta", "[[Beta]]"};
    // `beta` finds Beta despite its case and `Alpha.md#top` finds Alpha, which puts Gamma among
    // the backlinks of both.
    rows[2].links = {"Nowhere", "beta", "Alpha.md#top"};
    rows[2].embeds = {"pic.png"};
    return expr::Index(std::move(rows));
}

struct Case {
    const char* formula;
    const char* expected;  // kind ":" shown text, or "error: " and the message
    std::size_t row = 0;
};

// Turns failures into text too, so one expected string covers parse errors, evaluation errors and
// values. The kind in front tells the number 12 from the text 12.
std::string outcome(expr::Env& env, std::string_view formula) {
    auto tree = expr::parse(formula);
    if (!tree) return "parse error: " + tree.error().text();
    auto v = env.eval(*tree);
    if (!v) return "error: " + v.error().text();
    return std::string(v->type_name()) + ":" + expr::display(env.index, *v);
}

// Besides plain formulas there are one naming itself, a pair naming each other, one that does not
// parse and a second `total`. The first `total` wins: formula.total gives 3 * 4 = 12, not 0. The
// failed parse is stored as it is and gives its error only when `broken` is referred to.
std::vector<expr::Formula> formulas() {
    std::vector<expr::Formula> out;
    for (const char* text : {"total=price * qty", "net price=formula.total - 2", "loop=formula.loop",
                             "a=formula.b + 1", "b=formula['a']", "broken=1 +", "total=0"}) {
        const std::string_view t(text);
        // The split is at the first `=`, so a name cannot contain one, while the formula after it
        // can.
        const auto eq = t.find('=');
        out.emplace_back(std::string(t.substr(0, eq)), expr::parse(t.substr(eq + 1)));
    }
    return out;
}

void run(const std::vector<Case>& cases) {
    const expr::Index index = fixture();
    const std::vector<expr::Formula> base_formulas = formulas();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        expr::Env env{.this_row = std::nullopt,
                      .locals = {},
                      .index = index,
                      .formulas = base_formulas,
                      .row = c.row,
                      .depth = 0};
        // `value` appears twice because lookup must take the last entry: the name gives 2, not 1.
        env.locals = {{"value", Value(1.0)}, {"index", Value(0.0)}, {"value", Value(2.0)}};
        EXPECT_EQ(outcome(env, c.formula), c.expected);
        // Evaluation has to undo what it does to the environment even when it ends in an error, or
        // the next formula on the same Env would start with leftover names or depth.
        EXPECT_EQ(env.locals.size(), 3u);
        EXPECT_EQ(env.item, nullptr);
        EXPECT_EQ(env.depth, 0);
        EXPECT_EQ(env.nesting, 0);
    }
}

TEST(FormulaEval, NamesAndLiterals) {
    // `file` means the note itself even where a property has that name; `note.file` reaches the
    // property. Property names are matched by case, so `Price` gives null, not an error.
    run({
        {"price", "number:3"},
        {"Price", "null:"},
        {"missing", "null:"},
        {"status", "string:done"},
        {"file", "file:Alpha"},
        {"file", "file:Beta", 1},
        {"this", "null:"},
        {"note",
         "object:price: 3, qty: 4, status: done, file: shadowed, due: 2024-01-31, span: 2 hours, up: "
         "Beta, tags: a, b"},
        {"note", "object:", 3},
        {"value", "number:2"},
        {"index", "number:0"},
        {"[price, 'x', true, null]", "list:3, x, true, "},
        {"tags", "list:a, b"},
        {"price", "string:12", 4},
    });
}

TEST(FormulaEval, UnaryAndLogic) {
    // `&&` and `||` return one of their operands, not a boolean, and skip the right side once the
    // left decides: `0 && f()` gives 0 without noticing that f is unknown. Operands run from left
    // to right, so the first error is the one reported.
    run({
        {"-price", "number:-3"},
        {"--price", "number:3"},
        {"-span", "duration:-2 hours"},
        {"-status", "error: cannot negate a string"},
        {"-true", "error: cannot negate a boolean"},
        {"-missing", "error: cannot negate a null"},
        {"!0", "boolean:true"},
        {"!!'x'", "boolean:true"},
        {"!tags", "boolean:false"},
        {"'a' || 'b'", "string:a"},
        {"0 && missing", "number:0"},
        {"0 && f()", "number:0"},
        {"1 || f()", "number:1"},
        {"1 && f()", "error: unknown function f()"},
        {"'' || 0 || 'z'", "string:z"},
        {"f() + g()", "error: unknown function f()"},
        {"[1, g(), h()]", "error: unknown function g()"},
    });
}

TEST(FormulaEval, Arithmetic) {
    // With `+`, a number on one side turns numeric text into a number, so '1' + 2 is 3, but two
    // texts are joined to 12. The remainder takes the sign of the left side. A month after January
    // 31 stops at February 29, the last day of that month in 2024.
    run({
        {"price * qty", "number:12"},
        {"price - qty - 1", "number:-2"},
        {"'1' + 2", "number:3"},
        {"1 + '2'", "number:3"},
        {"'1' + '2'", "string:12"},
        {"'a' + 1", "string:a1"},
        {"1 + 'a'", "string:1a"},
        {"true + 1", "number:2"},
        {"null + 1", "null:"},
        {"missing + 'x'", "string:x"},
        {"[1] + [2, 3]", "list:1, 2, 3"},
        {"[1] + 1", "null:"},
        {"tags + 'c'", "string:a, bc"},
        {"price + 1", "number:13", 4},
        {"7 % -3", "number:1"},
        {"-7 % 3", "number:-1"},
        {"5 % 0", "number:NaN"},
        {"1 / 0", "number:inf"},
        {"-1 / 0", "number:-inf"},
        {"'6' / '3'", "number:2"},
        {"'a' * 2", "null:"},
        {"due + '1 month'", "date:2024-02-29"},
        {"due + span", "date:2024-01-31 02:00"},
        {"due - '1d'", "date:2024-01-30"},
        {"due - due", "duration:0 seconds"},
        {"due + 1", "null:"},
        {"span + span", "duration:4 hours"},
        {"span - span", "duration:0 seconds"},
        {"span + 1", "null:"},
    });
}

TEST(FormulaEval, ComparisonOperators) {
    // A comparison's boolean counts as 1 or 0 in the next one: 1 < 2 < 3 becomes 1 < 3, but 3 > 2
    // > 1 becomes 1 > 1 and is false. A span is `<=` itself and yet not `==` itself. Two numeric
    // texts compare as numbers, so '10' > '9' holds.
    run({
        {"price == 3", "boolean:true"},         {"price != '3'", "boolean:false"},
        {"span == span", "boolean:false"},      {"span != span", "boolean:true"},
        {"span <= span", "boolean:true"},       {"span >= span", "boolean:true"},
        {"span < span", "boolean:false"},       {"null == ''", "boolean:true"},
        {"missing == []", "boolean:true"},      {"note == null", "boolean:true", 3},
        {"null < 1", "boolean:false"},          {"null >= null", "boolean:false"},
        {"'a' < 'B'", "boolean:true"},          {"'b' <= 'B'", "boolean:true"},
        {"'b' < 'B'", "boolean:false"},         {"'10' > '9'", "boolean:true"},
        {"'10' > 'x'", "boolean:false"},        {"true > 0", "boolean:true"},
        {"'2024-02-01' > due", "boolean:true"}, {"due > 5", "boolean:false"},
        {"[1] < [2]", "boolean:false"},         {"0 / 0 == 0 / 0", "boolean:false"},
        {"0 / 0 <= 1", "boolean:false"},        {"up == 'Beta'", "boolean:true"},
        {"file == up", "boolean:false"},        {"file == up", "boolean:true", 1},
        {"up == up", "boolean:true", 2},        {"1 < 2 < 3", "boolean:true"},
        {"3 > 2 > 1", "boolean:false"},
    });
}

TEST(FormulaEval, MembersAndIndexes) {
    // An index is cut towards zero before a negative one counts from the end: 1.9 becomes 1 and
    // gives 20, -1.9 becomes -1 and gives 30. NaN counts as 0, and a place outside the list gives
    // null. Text length counts characters, not bytes. A link shown as Beta keeps its target, so
    // the second one still equals 'Beta#x'.
    run({
        {"[10, 20, 30][-1]", "number:30"},
        {"[10, 20, 30][-3]", "number:10"},
        {"[10, 20, 30][-4]", "null:"},
        {"[10, 20, 30][3]", "null:"},
        {"[10, 20, 30][1.9]", "number:20"},
        {"[10, 20, 30][-1.9]", "number:30"},
        {"[10, 20, 30][0 / 0]", "number:10"},
        {"[10, 20, 30][1 / 0]", "null:"},
        {"[10, 20, 30][-1 / 0]", "null:"},
        {"[10, 20, 30]['length']", "number:3"},
        {"[10, 20, 30][true]", "null:"},
        {"'abc'[0]", "null:"},
        {"'日本'.length", "number:2"},
        {"tags.length", "number:2"},
        {"due.year * 100 + due.month", "number:202401"},
        {"due.hour", "number:0"},
        {"price.length", "null:"},
        {"note.file", "string:shadowed"},
        {"note['status']", "string:done"},
        {"note.Status", "null:"},
        {"file.name", "string:Alpha.md"},
        {"file['basename']", "string:Alpha"},
        {"file.ext + file.folder + file.size", "string:md0"},
        {"file.mtime", "null:"},
        {"file.properties.qty", "number:4"},
        {"file.file == file", "boolean:true"},
        {"file.nothing", "null:"},
        {"up.basename", "string:Beta"},
        {"up.path", "string:Beta.md", 1},
        {"up.name", "null:", 2},
        {"this.name", "null:"},
        {"up.backlinks", "list:Alpha, Gamma"},
        {"up.backlinks[1] == 'Gamma.md'", "boolean:true"},
        {"file.links", "list:Beta, Beta"},
        {"file.links[1] == 'Beta#x'", "boolean:true"},
        {"file.backlinks", "list:", 2},
        {"file.backlinks", "list:Gamma", 0},
        {"file.embeds", "list:pic.png", 2},
        {"up.links", "list:Beta, Beta"},
        {"missing.x.y", "null:"},
    });
}

TEST(FormulaEval, CallsAndFormulas) {
    // Arguments are evaluated before an unknown function is reported, so the inner unknown name is
    // the one seen. On Epsilon `total` multiplies by a missing qty and gives null. The literal is
    // split after \x01 because the hex escape would otherwise take in the `f` of formula.
    run({
        {"formula.total", "number:12"},
        {"formula['net price']", "number:10"},
        {"formula.total", "null:", 4},
        {"formula.missing", "null:"},
        {"formula.broken", "error: unexpected end"},
        {"formula.loop", "error: formula refers to itself"},
        {"formula.a", "error: formula refers to itself"},
        {"[1, formula.loop]", "error: formula refers to itself"},
        {"formula",
         "object:\x01"
         "formula: "},
        {"'x'(1)", "error: this cannot be called"},
        {"(1 + 2)(3)", "error: this cannot be called"},
        {"[f][0](1)", "error: this cannot be called"},
        {"[1][0](1)", "error: this cannot be called"},
        {"(f)(1)", "error: unknown function f()"},
        {"unknown(missing_function())", "error: unknown function missing_function()"},
        {"price.foo(g())", "error: unknown function g()"},
        {"true.foo()", "error: booleans have no foo()"},
    });
}

TEST(FormulaEval, PerItem) {
    // An inner call's names hide the outer ones only until it ends: `[3].map(value)[0] + value`
    // gives 3 + 1 and 3 + 2. Without a first value a reduce starts from null, and null + 1 stays
    // null. With index * 10 as the first value, the two lists give 0 + 1 + 2 = 3 and 10 + 3 = 13.
    run({
        {"[1, 2, 3].map(value * index)", "list:0, 2, 6"},
        {"[1, 2, 3].filter(value > 1)", "list:2, 3"},
        {"[1, 2, 3].reduce(acc + value, 0)", "number:6"},
        {"[1, 2, 3].reduce(acc + value)", "null:"},
        {"[].reduce(acc + value, 'start')", "string:start"},
        {"[].map(x)", "list:"},
        {"[[1, 2], [3]].map(value.map(value * 10)).map(value.length)", "list:2, 1"},
        {"[[1, 2], [3]].map(value.map(value * 10))[1][0]", "number:30"},
        {"[[1, 2], [3]].map(value.map(index))[0][1]", "number:1"},
        {"[1, 2].map([value, index, acc].length)", "list:3, 3"},
        {"[1, 2].reduce([1, 2].map(acc), 5)", "list:, "},
        {"[1].map()", "error: map() needs an expression"},
        {"[1].reduce(acc, f())", "error: unknown function f()"},
        {"[].reduce(acc, 1, f())", "number:1"},
        {"[1, 2, 3].map(if(value, missing_function()))", "error: unknown function missing_function()"},
        {"[1, 2].map([3].map(value)[0] + value)", "list:4, 5"},
        // The accumulator read in place while the next one is built from it; a reduce's first value
        // evaluated with the outer call's names.
        {"[1, 2, 3].reduce(acc + [acc.length], [])", "list:0, 1, 2"},
        {"[[1, 2], [3]].map(value.reduce(acc + value, index * 10))", "list:3, 13"},
        {"[[1, 2], [0]].filter(value.filter(value > 1).length).map(value.length)", "list:2"},
        {"value", "number:2"},
    });
}

// The deepest evaluation a base can ask for: the highest tree there is, referring to itself; the nesting cap
// stops it before the stack runs out.
TEST(FormulaEval, DeepestSelfReference) {
    const expr::Index index = fixture();
    std::vector<expr::Formula> deep;
    // Each trip through the reference adds 250 negations, so nesting grows far faster than the
    // number of references.
    deep.emplace_back("deep", expr::parse(std::string(250, '-') + "formula.deep"));
    ASSERT_TRUE(deep[0].second);
    expr::Env env{
        .this_row = std::nullopt, .locals = {}, .index = index, .formulas = deep, .row = 0, .depth = 0};
    EXPECT_EQ(outcome(env, "formula.deep"), "error: formula is nested too deeply");
    EXPECT_EQ(env.depth, 0);
    EXPECT_EQ(env.nesting, 0);
    // Shallow trees reach the reference limit first.
    deep[0].second = expr::parse(std::string(40, '-') + "formula.deep");
    // env was built before the formula was replaced and still meets the new one, so env.formulas
    // looks into `deep` and holds no copy. The vector must outlive env and must not grow while env
    // is in use.
    EXPECT_EQ(outcome(env, "formula.deep"), "error: formula refers to itself");
    EXPECT_EQ(env.depth, 0);
    EXPECT_EQ(env.nesting, 0);
}

TEST(FormulaEquality, PairByPair) {
    const expr::Index index = fixture();
    const auto link = [](const char* t) { return Value(expr::Link{t, std::nullopt}); };
    const auto str = [](const char* t) { return Value(std::string(t)); };
    struct Pair {
        Value a;
        Value b;
        bool equal;
    };
    // Null equals empty text, an empty list and an empty object, but neither 0 nor false. Lists
    // compare element by element, with numeric text matching numbers. Links that resolve compare
    // by note, so Beta equals [[beta]]; without a note their text decides, case included. Two like
    // spans, or two like objects that are not empty, are unequal.
    const std::vector<Pair> cases{
        {Value(), Value(), true},
        {Value(), str(""), true},
        {Value(), Value(Value::List{}), true},
        {Value(), Value(Value::Object{}), true},
        {Value(), Value(0.0), false},
        {Value(), Value(false), false},
        {Value(true), Value(true), true},
        {Value(true), Value(1.0), false},
        {Value(true), str("true"), false},
        {Value(0.0), Value(-0.0), true},
        {Value(2.0), str(" 2 "), true},
        {Value(2.0), str("two"), false},
        {str("a"), str("A"), false},
        {str("Beta"), link("Beta"), true},
        {str("beta"), link("Beta"), false},
        {Value(day(2024, 1, 31)), Value(expr::Date{day(2024, 1, 31).at, true}), true},
        {Value(day(2024, 1, 31)), str("2024-01-31"), false},
        {Value(hours(1)), Value(hours(1)), false},
        {Value(Value::Object{{"a", Value(1.0)}}), Value(Value::Object{{"a", Value(1.0)}}), false},
        {Value(Value::List{Value(1.0), str("2")}), Value(Value::List{str("1"), Value(2.0)}), true},
        {Value(Value::List{Value(1.0)}), Value(Value::List{Value(1.0), Value(1.0)}), false},
        {link("Beta"), link("[[beta]]"), true},
        {link("Beta"), Value(expr::File{1}), true},
        {link("Beta"), Value(expr::File{0}), false},
        {Value(expr::File{2}), Value(expr::File{2}), true},
        {link("Nowhere"), link("Nowhere"), true},
        {link("Nowhere"), link("nowhere"), false},
        {link("Nowhere"), Value(expr::File{0}), false},
    };
    for (const Pair& c : cases) {
        SCOPED_TRACE(expr::display(index, c.a) + " == " + expr::display(index, c.b));
        EXPECT_EQ(expr::equal(index, c.a, c.b), c.equal);
        // The swapped call catches a conversion that works for only one order of the two kinds,
        // such as text beside a number.
        EXPECT_EQ(expr::equal(index, c.b, c.a), c.equal);
    }
}

}  // namespace env_test
