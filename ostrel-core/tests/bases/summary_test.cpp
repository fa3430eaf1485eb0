/*
 * Checks the text that a summary gives for a column's values. A name is tried among the built-in
 * summaries and among the formulas of the base, and the tests cover each source and the order
 * between them. The built-in cases use an empty base, so nothing can stand in for a missing
 * result. Later tests add formulas, some of them with errors, and also go through the built-in
 * names with no values at all.
 */
#include "ostrel_core/bases/summary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/view_rows.hpp"

namespace summary_test {

namespace expr = ostrel_core::bases::expr;
using expr::Value;
using ostrel_core::bases::Base;
using ostrel_core::bases::summary;
using test_view_rows::view_date;
using test_view_rows::view_text;

// The text shown when a summary has no result, be it for lack of usable values or because the name
// is unknown.
const std::string dash = "\u2014";

// The number summaries also take text that reads as a finite number, so " 12 " and "3.5" add up to
// 15.5, but they skip booleans, "inf" and "nan". Names are matched with their letter case, hence
// "sum" is unknown here.
TEST(Summary, BuiltInNames) {
    struct Case {
        const char* name;
        std::vector<Value> values;
        std::string expected;
    };
    const Value none;
    // Averages round to three places with halves away from zero, so 0.0025 gives 0.003. The
    // deviation divides by the full count: the eight values have mean 5 and squared distances of
    // 32, and the root of 32/8 is 2. Range prefers dates, so 100 and 1 are ignored beside two of
    // them. Earliest and Latest print no time. Unchecked counts whatever is not true, null
    // included. Empty takes null, "" and empty lists or objects, but not 0 or false. Unique skips
    // null and treats "1" and 1.0 as the same.
    const Case cases[] = {
        {"Sum", {view_text(" 12 "), view_text("3.5"), view_text("12 apples"), Value(true)}, "15.5"},
        {"Sum", {view_text("inf"), Value(1.0), view_text("nan")}, "1"},
        {"Sum", {view_text("x"), Value(true)}, "0"},
        {"Sum", {}, "0"},
        {"Average", {Value(1.0), Value(2.0), Value(2.0)}, "1.667"},
        {"Average", {Value(-1.0), Value(-2.0), Value(-2.0)}, "-1.667"},
        {"Average", {Value(0.0025)}, "0.003"},
        {"Average", {Value(-0.0025)}, "-0.003"},
        {"Average", {view_text("x")}, dash},
        {"Min", {Value(3.0), view_text("-4"), Value(false)}, "-4"},
        {"Max", {Value(3.0), view_text("-4"), Value(true)}, "3"},
        {"Max", {}, dash},
        {"Median", {Value(1.0), Value(2.0), Value(3.0), Value(10.0)}, "2.5"},
        {"Median", {Value(10.0), Value(1.0), Value(3.0)}, "3"},
        {"Stddev",
         {Value(2.0), Value(4.0), Value(4.0), Value(4.0), Value(5.0), Value(5.0), Value(7.0), Value(9.0)},
         "2"},
        {"Stddev", {Value(1.0), Value(2.0)}, "0.5"},
        {"Range", {Value(3.0), Value(10.0)}, "7"},
        {"Range", {Value(view_date(2024, 1, 1)), Value(view_date(2024, 1, 3, 12, 0))}, "2 days 12 hours"},
        {"Range",
         {Value(100.0), Value(view_date(2024, 1, 3)), Value(view_date(2024, 1, 2)), Value(1.0)},
         "1 day"},
        {"Range", {Value(view_date(2024, 1, 3))}, "0 seconds"},
        {"Range", {view_text("2024-01-01")}, dash},
        {"Earliest", {Value(view_date(2024, 5, 1)), Value(view_date(2024, 3, 9, 7, 5))}, "2024-03-09"},
        {"Latest", {Value(view_date(2024, 5, 1)), Value(view_date(2024, 5, 1, 0, 1))}, "2024-05-01"},
        {"Earliest", {Value(3.0)}, dash},
        {"Checked", {Value(true), Value(false), none}, "1"},
        {"Unchecked", {Value(true), Value(false), none}, "2"},
        {"Checked", {}, "0"},
        {"Empty", {none, view_text(""), Value(0.0), Value(false)}, "2"},
        {"Filled", {none, view_text(""), Value(0.0), Value(false)}, "2"},
        {"Empty", {Value(Value::List{}), Value(Value::Object{}), Value(Value::List{none})}, "2"},
        {"Unique", {view_text("1"), Value(1.0), none}, "1"},
        {"Unique", {view_text("a"), view_text("A"), view_text("a")}, "2"},
        {"Unique", {}, "0"},
        {"sum", {Value(1.0)}, dash},
        {"", {Value(1.0)}, dash},
    };
    const Base base = Base::parse("");
    const expr::Index index;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.values.size()) + " values");
        EXPECT_EQ(summary(c.name, c.values, base, index), c.expected);
    }
}

TEST(Summary, BaseFormulas) {
    struct Case {
        const char* name;
        std::vector<Value> values;
        std::string expected;
    };
    // The names are chosen to meet the built-in ones: "sum" differs from "Sum" by case alone, and
    // "Average" is the same name. Two formulas fail on purpose, one in its syntax and one through
    // an unknown function.
    const Base base = Base::parse(
        "formulas:\n  twice: '2'\n"
        "summaries:\n"
        "  count: values.length\n"
        "  sum: values.filter(value).length * formula.twice\n"
        "  Average: '\"no numbers\"'\n"
        "  broken: 'values.length +'\n"
        "  unknown: nothing(values)\n"
        "  here: '[file.name, status, note.status, this].filter(value).length + values.length'\n");
    // "sum" keeps the true values, 1.0 and true, and multiplies their count 2 by `formula.twice`
    // to get 4. "Average" uses the built-in result when there is a number, so 4 gives "4", and
    // turns to the formula when there is none. Errors appear as the summary's text. For "here",
    // the file, the properties and `this` are all empty, which leaves 0 + 1.
    const Case cases[] = {
        {"count", {Value(1.0), Value(), view_text(""), Value(false), Value(2.0)}, "5"},
        {"count", {}, "0"},
        {"sum", {Value(1.0), Value(), Value(true)}, "4"},
        {"Average", {view_text("x")}, "no numbers"},
        {"Average", {Value(4.0)}, "4"},
        {"broken", {Value(1.0)}, "unexpected end"},
        {"unknown", {Value(1.0)}, "unknown function nothing()"},
        {"here", {Value(1.0)}, "1"},
        {"Sum", {}, "0"},
    };
    // The results must be the same with and without rows in the index, since a summary formula
    // belongs to no row.
    for (const auto& index : {expr::Index(), test_view_rows::view_rows()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(index.rows.size()) + " rows");
            EXPECT_EQ(summary(c.name, c.values, base, index), c.expected);
        }
    }
}

// Every built-in name over no values: a count or sum is "0"; the others fall back to the base's summary
// formula of their name, else "—".
TEST(Summary, NoValues) {
    struct Case {
        const char* name;
        std::string alone;
        std::string with_formula;
    };
    const Case cases[] = {
        {"Sum", "0", "0"},       {"Average", dash, "own"}, {"Min", dash, "own"},    {"Max", dash, "own"},
        {"Median", dash, "own"}, {"Stddev", dash, "own"},  {"Range", dash, "own"},  {"Earliest", dash, "own"},
        {"Latest", dash, "own"}, {"Checked", "0", "0"},    {"Unchecked", "0", "0"}, {"Empty", "0", "0"},
        {"Filled", "0", "0"},    {"Unique", "0", "0"},
    };
    const Base plain = Base::parse("");
    std::string text = "summaries:\n";
    // YAML takes off the single quotes and leaves "own" in double quotes, which is a text literal
    // to the formula reader.
    for (const Case& c : cases) text += std::string("  ") + c.name + ": '\"own\"'\n";
    const Base own = Base::parse(text);
    // Makes sure that no entry was lost in parsing; otherwise a dash below could come from a
    // missing formula.
    ASSERT_EQ(own.summaries.size(), std::size(cases));
    const expr::Index index;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(c.name, {}, plain, index), c.alone);
        EXPECT_EQ(summary(c.name, {}, own, index), c.with_formula);
    }
}

}  // namespace summary_test
