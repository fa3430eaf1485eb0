// The dispatch of method calls: the four methods of every kind, null, and the kinds without methods.
#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/bases/expr/env.hpp"
#include "support/formula_rows.hpp"

namespace methods_test {

namespace expr = ostrel_core::bases::expr;
using test_formulas::Case;
using test_formulas::expect_outcomes;
using test_formulas::outcome;

TEST(MethodDispatch, MethodsOfEveryKind) {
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
    expect_outcomes({
        {"(1).abs(1, 2, missing_function())", "error: unknown function missing_function()"},
        {"'2024-05-01'.format('YYYY', missing_function())", "error: unknown function missing_function()"},
        {"up.hasTag('project', missing_function())", "error: unknown function missing_function()"},
        {"gone.hasTag('x', missing_function())", "error: unknown function missing_function()"},
        {"[1].filter(missing_function())", "error: unknown function missing_function()"},
        {"[].filter(missing_function())", "list:"},
    });
}

}  // namespace methods_test
