/*
 * Runs formulas that call methods on lists and compares the outcome, written as kind and shown
 * text, with an expected string; a failure reads "error: " and its message. The rows go to
 * expect_outcomes in tables grouped by theme: numbers, shape and order, membership, argument
 * handling and the limit on work. Names such as up are not set here but come from the shared
 * formula support, so these rows depend on its data.
 */
#include "ostrel_core/bases/expr/list_methods.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/formula_rows.hpp"

namespace list_methods_test {

namespace expr = ostrel_core::bases::expr;
using test_formulas::Case;
using test_formulas::expect_outcomes;
using test_formulas::outcome;

TEST(ListMethods, Numbers) {
    // Entries that read as numbers count and the others are skipped: 3 + 10 + 1 = 14, with true as
    // 1. A sum with nothing to add is -0, which toFixed() brings to light; counting null as 0
    // would lose that sign. min() behaves as if it began at the largest finite double and max() at
    // its negative, so NaN or an infinity that never beats this bound leaves the bound as the
    // answer.
    expect_outcomes({
        {"[3, '10', true, 'x', null].sum()", "number:14"},
        {"[3, ' 2 ', [4], '2024-01-01', false].sum()", "number:5"},
        {"[].sum()", "number:0"},
        {"[].sum().toFixed(1)", "string:-0.0"},
        {"['a', null].sum().toFixed(0)", "string:-0"},
        {"[1, 0 / 0].sum()", "number:NaN"},
        {"['a'].max()", "null:"},
        {"[].min()", "null:"},
        {"[3, '-7', true].min()", "number:-7"},
        {"[3, '-7', true].max()", "number:3"},
        {"[0 / 0, 2].max()", "number:2"},
        {"[0 / 0].min() == '1.7976931348623157e308'", "boolean:true"},
        {"[1 / 0].min() == '1.7976931348623157e308'", "boolean:true"},
        {"[-1 / 0].max() == '-1.7976931348623157e308'", "boolean:true"},
        {"[2, 4].mean()", "number:3"},
        {"[2, '4', 'x'].average()", "number:3"},
        {"['x'].mean()", "null:"},
        {"[].average()", "null:"},
    });
}

TEST(ListMethods, ShapeAndOrder) {
    // Sorting puts numbers first, then dates, then text without regard to case, and empty text and
    // null last. Text that reads as a number or a date sorts as one, so '10' follows 9. unique()
    // keeps the first of equal entries, where 1 equals '1' and '' equals null, but [] stays apart
    // from both.
    expect_outcomes({
        {"[1, 2, 3].join()", "string:123"},
        {"[1, 2, 3].join(', ')", "string:1, 2, 3"},
        {"[[1, 2], null, up].join('|')", "string:1, 2||Beta"},
        {"[].join('x')", "string:"},
        {"['a', 'bc', ''].join('--')", "string:a--bc--"},
        {"['', ''].join()", "string:"},
        {"['\u00e9', 'x'].join(['+', 1])", "string:\u00e9+, 1x"},
        {"['a'].join(', ')", "string:a"},
        {"['a', 1, 'b'].join('/')", "string:a/1/b"},
        {"[1, [2, [3]]].flat()", "list:1, 2, 3"},
        {"[1, [2, [3]]].flat().length", "number:3"},
        {"[1, [2, [3]]].flat()[2].isType('list')", "boolean:true"},
        {"[[], [null]].flat().length", "number:1"},
        {"['b', 'A', 10, 9, null].sort()", "list:9, 10, A, b, "},
        {"['b', 'A', 10, 9, null].sort()[4] == null", "boolean:true"},
        {"['10', 9, '2024-01-02', date('2024-01-01'), 'B', 'a', ''].sort()",
         "list:9, 10, 2024-01-01, 2024-01-02, a, B, "},
        {"['x', 'X', ' x'].sort()", "list: x, X, x"},
        {"[3, 1, 2].slice(1)", "list:1, 2"},
        {"[3, 1, 2].slice(-2, -1)", "list:1"},
        {"[3, 1, 2].slice(5)", "list:"},
        {"[3, 1, 2].reverse()", "list:2, 1, 3"},
        {"[1, '1', 1.0].unique()", "list:1"},
        {"['', null, []].unique().length", "number:2"},
        {"['', null, []].unique()[1].isType('list')", "boolean:true"},
        {"[up, file('Beta'), '[[Beta]]'].unique().length", "number:1"},
        {"[1, 2, 1, 3, 2].unique()", "list:1, 2, 3"},
    });
}

TEST(ListMethods, Membership) {
    // A missing argument to contains() acts as null, which equals '' but not 1. contains() also
    // matches a nested list by its shown text '1, 2', which containsAll() does not. With no
    // arguments containsAll() holds and containsAny() does not.
    expect_outcomes({
        {"[1, 2].contains('1')", "boolean:true"},
        {"[[1, 2]].contains('1, 2')", "boolean:true"},
        {"[[1, 2]].contains([1, 2])", "boolean:true"},
        {"[1, 2].contains(3)", "boolean:false"},
        {"['', 1].contains()", "boolean:true"},
        {"[1].contains()", "boolean:false"},
        {"[up].contains('Beta')", "boolean:true"},
        {"[1].containsAll()", "boolean:true"},
        {"[1].containsAny()", "boolean:false"},
        {"[1, 2].containsAll('2', 1)", "boolean:true"},
        {"[[1, 2]].containsAll('1, 2')", "boolean:false"},
        {"[1, 2].containsAny(5, '2')", "boolean:true"},
        {"[1, 2].containsAny(5, 6)", "boolean:false"},
    });
}

TEST(ListMethods, UnknownNamesAndArguments) {
    // Method names are case-sensitive, and an argument that fails is reported even when sum() has
    // no use for it. In the last row the inner value hides the outer one: the lists reduce to 3
    // and 3, which sum to 6.
    expect_outcomes({
        {"[1].foo()", "error: lists have no foo()"},
        {"[1].Sum()", "error: lists have no Sum()"},
        {"[1].length()", "error: lists have no length()"},
        {"[1].sum(missing_function())", "error: unknown function missing_function()"},
        {"[1].join(', ', missing_function())", "error: unknown function missing_function()"},
        {"[1, 2].map()", "error: map() needs an expression"},
        {"[[1, 2], [3]].map(value.reduce(acc + value, 0)).sum()", "number:6"},
    });
}

// What a list method builds is charged before it is built: a separator repeated over a long list fails
// at once instead of taking the memory of the machine.
TEST(ListMethods, BuildingIsBounded) {
    // Splitting on '' adds an empty entry at both ends, hence 1002 for 1000 characters. The first
    // row would therefore join 100002 entries with 100001 separators of 100000 characters, about
    // 10^10 characters in all.
    expect_outcomes({
        {"'x'.repeat(100000).split('').join('y'.repeat(100000))", "error: formula needs too much work"},
        {"'x'.repeat(100000).replace('', 'y'.repeat(100000))", "error: formula needs too much work"},
        {"'x'.repeat(1000).split('').length", "number:1002"},
    });
}

}  // namespace list_methods_test
