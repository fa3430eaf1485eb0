// The dispatch of method calls: the four methods of every kind, null, and the kinds without methods.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/parse.hpp"
#include "support/formula_rows.hpp"

namespace methods_test {

namespace expr = ostrel_core::bases::expr;
using test_formulas::Case;
using test_formulas::expect_outcomes;
using test_formulas::outcome;

TEST(MethodDispatch, MethodsOfEveryKind) {
    // Type names are matched without regard to case, and text answers to 'string', not to 'text'.
    // Empty means null, '' or a list without entries: [null], 0 and false are not empty. Truth is
    // a separate question: '0' and a duration of zero are truthy, while NaN and [] are not. Text
    // that looks like a date stays text for isType().
    expect_outcomes({
        {"[1, 2].isType('LIST')", "boolean:true"},
        {"null.isType('null')", "boolean:true"},
        {"missing.isType('null')", "boolean:true"},
        {"true.isType('boolean')", "boolean:true"},
        {"(1).isType('number')", "boolean:true"},
        {"'x'.isType('String')", "boolean:true"},
        {"due.isType('date')", "boolean:true"},
        {"duration('1h').isType('duration')", "boolean:true"},
        {"up.isType('link')", "boolean:true"},
        {"file.isType('file')", "boolean:true"},
        {"note.isType('object')", "boolean:true"},
        {"'x'.isType()", "boolean:false"},
        {"'x'.isType('text')", "boolean:false"},
        {"''.isEmpty()", "boolean:true"},
        {"null.isEmpty()", "boolean:true"},
        {"(0).isEmpty()", "boolean:false"},
        {"[].isEmpty()", "boolean:true"},
        {"[null].isEmpty()", "boolean:false"},
        {"note.isEmpty()", "boolean:false"},
        {"false.isEmpty()", "boolean:false"},
        {"gone.isEmpty()", "boolean:false"},
        {"(0 / 0).isTruthy()", "boolean:false"},
        {"'0'.isTruthy()", "boolean:true"},
        {"[].isTruthy()", "boolean:false"},
        {"duration('0s').isTruthy()", "boolean:true"},
        {"(2.50).toString()", "string:2.5"},
        {"[1, [2, 'a']].toString()", "string:1, 2, a"},
        {"null.toString()", "string:"},
        {"up.toString()", "string:Beta"},
        {"file.toString()", "string:Plan"},
        {"due.toString()", "string:2024-05-01"},
        {"'2024-05-01'.isType('date')", "boolean:false"},
    });
}

TEST(MethodDispatch, NullAndKindsWithoutMethods) {
    // Null answers null to an unknown method, so a chain that starts at a missing property stays
    // null to its end. Failing arguments still win: they are reported before the null answer and
    // before the complaint that the kind has no such method. Booleans, durations and objects have
    // just the methods shared by all kinds, so even toFixed() on false is an error.
    expect_outcomes({
        {"null.anything()", "null:"},
        {"missing.format('x')", "null:"},
        {"missing.foo().bar().baz()", "null:"},
        {"missing.foo(missing_function())", "error: unknown function missing_function()"},
        {"true.foo()", "error: booleans have no foo()"},
        {"false.toFixed(2)", "error: booleans have no toFixed()"},
        {"duration('1h').foo()", "error: durations have no foo()"},
        {"duration('1h').format('x')", "error: durations have no format()"},
        {"note.foo()", "error: objects have no foo()"},
        {"note.map(value)", "error: objects have no map()"},
        {"'x'.map(value)", "error: text has no map()"},
        {"true.foo(missing_function())", "error: unknown function missing_function()"},
        {"(1).isType(missing_function())", "error: unknown function missing_function()"},
    });
}

// The argument expressions of a method that goes on to a date or a file are evaluated once more there; an
// extra argument that fails fails the call even where the method does not use it.
TEST(MethodDispatch, ArgumentsAreEvaluatedBeforeTheMethod) {
    // filter() differs from the other methods here: its argument is an expression run for the
    // entries of the list, not a value worked out beforehand. With one entry the unknown function
    // is reached and fails; with [] it never runs and the result is an empty list.
    expect_outcomes({
        {"(1).abs(1, 2, missing_function())", "error: unknown function missing_function()"},
        {"'2024-05-01'.format('YYYY', missing_function())", "error: unknown function missing_function()"},
        {"up.hasTag('project', missing_function())", "error: unknown function missing_function()"},
        {"gone.hasTag('x', missing_function())", "error: unknown function missing_function()"},
        {"[1].filter(missing_function())", "error: unknown function missing_function()"},
        {"[].filter(missing_function())", "list:"},
    });
}

// A method of a text field of the file is called on the row's text where it is: the same values, failures
// and fallbacks as a method of any text value.
TEST(MethodDispatch, TextFieldsOfTheFile) {
    // The direct route for text must not catch fields of other kinds: size keeps its number
    // methods, tags its list methods, and an unknown field is null. Inside map() the name file
    // still means the row's file, and index counts from 0, which gives plan0 and plan1.
    expect_outcomes({
        {"file.name.lower()", "string:plan.md"},
        {"file.basename.upper()", "string:PLAN"},
        {"file.path.contains('2024')", "boolean:true"},
        {"file.path.contains(2024)", "boolean:true"},
        {"file.folder.startsWith(file.folder.slice(0, 8))", "boolean:true"},
        {"file.ext.replace('m', 'M')", "string:Md"},
        {"file.ext.containsAll('m', 'd')", "boolean:true"},
        {"file.folder.isEmpty()", "boolean:true", 1},
        {"file.name.isType('string')", "boolean:true"},
        {"file.name.toString()", "string:Plan.md"},
        {"file.name.length", "number:7"},
        {"file.name.year()", "error: text has no year()"},
        {"file.name.nothing(missing_function())", "error: unknown function missing_function()"},
        {"file.size.toFixed(1)", "string:0.0"},
        {"file.nothing.lower()", "null:"},
        {"file.tags.join('|')", "string:#Area/Home|project"},
        {"[1, 2].map(file.basename.lower() + index)", "list:plan0, plan1"},
        {"file.name.lower().upper().lower()", "string:plan.md"},
    });
}

TEST(MethodDispatch, TextFieldsOfAFileLikeAnyOtherText) {
    using expr::Value;
    // Row 0 has a name that reads as a date, so that date methods can be called on a text field.
    // Row 1 has another name, which tells the two files apart in the last part of the test.
    std::vector<expr::Row> rows(2);
    rows[0].name = "2024-03-09";
    // The path has 6 + 300 + 3 = 309 characters, the length expected below; characters 6 to 8 are
    // the first three x.
    rows[0].path = "Notes/" + std::string(300, 'x') + ".md";
    rows[1].name = "Other";
    const expr::Index index(std::move(rows));
    // Inside this test the name Case means this struct and hides the one taken from test_formulas.
    struct Case {
        const char* formula;
        const char* with_local;  // the same call on the file given as the local "f"
        const char* shown;
    };
    const Case cases[] = {
        {"file.name.year()", "f.name.year()", "2024"},
        {"file.name.format('DD.MM.')", "f.name.format('DD.MM.')", "09.03."},
        {"file.path.upper().length", "f.path.upper().length", "309"},
        {"file.path.slice(6, 9)", "f.path.slice(6, 9)", "xxx"},
    };
    // Both formulas read the same file, once through the name file and once through a local that
    // holds File{0}. They must agree in shown value and in the work charged, so a shortcut for
    // file fields may not change the cost of a formula.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        auto direct = expr::parse(c.formula);
        auto through_local = expr::parse(c.with_local);
        ASSERT_TRUE(direct && through_local);
        // Both environments are built anew for each pair, so a budget holds the charges of a
        // single evaluation and the two can be compared directly.
        expr::Env a{.this_row = std::nullopt, .locals = {}, .index = index, .formulas = {}, .row = 0};
        expr::Env b{.this_row = std::nullopt,
                    .locals = {{"f", Value(expr::File{0})}},
                    .index = index,
                    .formulas = {},
                    .row = 0};
        const auto va = a.eval(*direct);
        const auto vb = b.eval(*through_local);
        // Both results must be present before they are dereferenced below; the assertion leaves
        // the test otherwise.
        ASSERT_TRUE(va && vb);
        EXPECT_EQ(expr::display(index, *va), c.shown);
        EXPECT_EQ(expr::display(index, *vb), c.shown);
        // The text is charged as if it had been copied.
        EXPECT_EQ(a.budget.used(), b.budget.used());
    }
    // A local named "file" stands for its own value, not the row's file.
    auto tree = expr::parse("file.name.lower()");
    ASSERT_TRUE(tree);
    // The row is 0 but the local holds File{1}. A lookup that went straight to the row would give
    // "2024-03-09" instead of "other", so locals have to be consulted before the shortcut is
    // taken.
    expr::Env env{.this_row = std::nullopt,
                  .locals = {{"file", Value(expr::File{1})}},
                  .index = index,
                  .formulas = {},
                  .row = 0};
    const auto v = env.eval(*tree);
    ASSERT_TRUE(v);
    EXPECT_EQ(expr::display(index, *v), "other");
}

}  // namespace methods_test
