/*
 * Checks number methods on two levels: formulas go through the parser and evaluator by way of
 * expect_outcomes, while round_to, power_of_ten and to_fixed are also called directly. The direct
 * calls reach doubles and digit counts that are awkward to write in a formula, and they compare
 * results exactly, including the sign of zero. Rounding depends on the powers of ten, so an
 * inexact power would show in both.
 */
#include "ostrel_core/bases/expr/number_methods.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support/formula_rows.hpp"

namespace number_methods_test {

namespace expr = ostrel_core::bases::expr;
using test_formulas::Case;
using test_formulas::expect_outcomes;
using test_formulas::outcome;

TEST(NumberMethods, AbsCeilFloor) {
    // ceil() goes up and floor() goes down whatever the sign, so -1.2 gives -1 and -2. Infinity
    // and NaN pass through unchanged.
    expect_outcomes({
        {"(-0).abs()", "number:0"},
        {"(-3.5).abs()", "number:3.5"},
        {"(1.2).ceil()", "number:2"},
        {"(-1.2).ceil()", "number:-1"},
        {"(-1.2).floor()", "number:-2"},
        {"(1 / 0).floor()", "number:inf"},
        {"(0 / 0).abs()", "number:NaN"},
        {"price.floor()", "number:7"},
        {"(5).foo()", "error: numbers have no foo()"},
        {"(5).Round()", "error: numbers have no Round()"},
        {"(5).abs(missing_function())", "error: unknown function missing_function()"},
    });
}

TEST(NumberMethods, Round) {
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The digit count is cut toward zero,
    // and text that is no number or NaN counts as 0 digits. Negative counts round to tens and up:
    // 1250 with -2 becomes 12.5, then 13, then 1300. A count too large to matter returns the
    // number itself, and one far below zero gives 0 rather than the NaN of 0 / 0.
    expect_outcomes({
        {"(2.5).round()", "number:3"},
        {"(-2.5).round()", "number:-3"},
        {"(0.5).round()", "number:1"},
        {"(3.14159).round(2)", "number:3.14"},
        {"(3.14159).round('2')", "number:3.14"},
        {"(3.14159).round(2.9)", "number:3.14"},
        {"(3.14159).round(true)", "number:3.1"},
        {"(3.14159).round('x')", "number:3"},
        {"(3.14159).round(0 / 0)", "number:3"},
        {"(1234).round(-1)", "number:1230"},
        {"(1250).round(-2)", "number:1300"},
        {"(5).round(400)", "number:5"},
        {"(5).round(2000000000)", "number:5"},
        {"(5).round(1 / 0)", "number:5"},
        {"(5).round(-400)", "number:0"},
        {"(5).round(-1 / 0)", "number:0"},
        {"number('1e300').round(10) == '1e300'", "boolean:true"},
        {"number('1e-300').round(310) == '1e-300'", "boolean:true"},
        {"(1 / 0).round(2)", "number:inf"},
        {"(0 / 0).round(2)", "number:NaN"},
        {"(0).round(400)", "number:0"},
    });
}

// Scaling that overflows or vanishes, and counts far out of range: each answered at once.
TEST(NumberMethods, RoundAtTheEnds) {
    constexpr double kMax = std::numeric_limits<double>::max();
    struct Limit {
        double x;
        std::optional<double> digits;
        double expected;
    };
    // In the row with 6 digits, 0.000123456 scales to 123.456, rounds to 123 and scales back to
    // 0.000123. The last row has no digit count at all, which rounds to a whole number.
    const Limit cases[] = {
        {kMax, 1, kMax},             // x * 10 overflows: x itself
        {kMax, -1, kMax},            // kMax / 10 rounds and scales back to a finite number
        {-kMax, 308, -kMax},         // overflow of a negative number: x itself
        {1.5, 1e12, 1.5},            // held to 2^31 - 1
        {1.5, -1e12, 0.0},           // held to -2^31: p is 0
        {123.456, -1e-9, 123.0},     // cut toward zero: 0 digits
        {-0.4, 0, -0.0},             // rounding keeps the sign of -0
        {0.000123456, 6, 0.000123},  //
        {1e-320, 320, 1e-320},       // p is infinite, x is finite: x
        {7, std::nullopt, 7},        //
    };
    for (const Limit& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + (c.digits ? std::to_string(*c.digits) : "none"));
        const double r = expr::round_to(c.x, c.digits);
        EXPECT_EQ(r, c.expected);
        // -0.0 and 0.0 compare equal, so the check above cannot tell them apart; the sign bit can.
        EXPECT_EQ(std::signbit(r), std::signbit(c.expected));
    }
    EXPECT_EQ(expr::power_of_ten(0), 1.0);
    EXPECT_EQ(expr::power_of_ten(22), 1e22);
    // A negative power is the reciprocal of the positive one, so the expected value is a single
    // division and not a product of rounded tenths.
    EXPECT_EQ(expr::power_of_ten(-3), 1.0 / 1000.0);
    // 10^308 is the last power of ten that a double holds as a finite number.
    EXPECT_EQ(expr::power_of_ten(309), std::numeric_limits<double>::infinity());
    EXPECT_EQ(expr::power_of_ten(std::numeric_limits<std::int32_t>::max()),
              std::numeric_limits<double>::infinity());
    // The lowest 32-bit value has no positive counterpart in its own type, so it cannot simply be
    // negated on the way to the reciprocal; the answer still has to be 0.
    EXPECT_EQ(expr::power_of_ten(std::numeric_limits<std::int32_t>::min()), 0.0);
    // Small powers come from a table, larger ones from squaring: both sides of the seam, each power the
    // double nearest to it (a product of exact powers rounded once), its reciprocal the same way.
    const double nearest[] = {1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e30};
    // Runs parallel to the array above: entry i here is the exponent of entry i there, so both
    // must be extended together.
    const int exponents[] = {20, 21, 22, 23, 24, 25, 30};
    for (std::size_t i = 0; i < std::size(exponents); ++i) {
        SCOPED_TRACE(exponents[i]);
        EXPECT_EQ(expr::power_of_ten(exponents[i]), nearest[i]);
        EXPECT_EQ(expr::power_of_ten(-exponents[i]), 1.0 / nearest[i]);
    }
    // Powers up to 10^22 are exact in a double, so multiplying the previous one by ten is exact
    // too and equality is a fair test. Beyond 22 this would no longer hold.
    for (int n = 1; n <= 22; ++n) EXPECT_EQ(expr::power_of_ten(n), 10.0 * expr::power_of_ten(n - 1)) << n;
}

TEST(NumberMethods, ToFixed) {
    // Unlike round(), exact halves go to the even digit: 2.5 gives 2, 3.5 gives 4, 0.125 gives
    // 0.12. The count is cut toward zero before its range is checked, so -0.5 passes as 0 while -1
    // fails. NaN as a count is an error here, though round() takes it as 0. A negative number that
    // rounds to zero keeps its minus sign.
    expect_outcomes({
        {"(2.5).toFixed()", "string:2"},
        {"(3.5).toFixed()", "string:4"},
        {"(0.125).toFixed(2)", "string:0.12"},
        {"(0.375).toFixed(2)", "string:0.38"},
        {"(0.1).toFixed(20)", "string:0.10000000000000000555"},
        {"(1).toFixed(-0.5)", "string:1"},
        {"(1).toFixed(2.9)", "string:1.00"},
        {"(1).toFixed('3')", "string:1.000"},
        {"(1).toFixed('x')", "string:1"},
        {"(-0).toFixed(1)", "string:-0.0"},
        {"(-0.001).toFixed(2)", "string:-0.00"},
        {"number('1e21').toFixed(0)", "string:1000000000000000000000"},
        {"(0 / 0).toFixed(2)", "string:NaN"},
        {"(1 / 0).toFixed(2)", "string:inf"},
        {"(-1 / 0).toFixed()", "string:-inf"},
        {"(1).toFixed(101)", "error: toFixed() takes 0 to 100 decimal places"},
        {"(1).toFixed(-1)", "error: toFixed() takes 0 to 100 decimal places"},
        {"(1).toFixed(0 / 0)", "error: toFixed() takes 0 to 100 decimal places"},
        {"(1).toFixed(1 / 0)", "error: toFixed() takes 0 to 100 decimal places"},
        {"(1).toFixed('1e300')", "error: toFixed() takes 0 to 100 decimal places"},
    });
    // The widest text there is: the largest double with 100 decimals.
    const std::string widest = expr::to_fixed(-std::numeric_limits<double>::max(), 100);
    // Sign, 309 digits before the point, the point and 100 decimals: 411 characters, which a
    // buffer for this text must be able to hold.
    EXPECT_EQ(widest.size(), 1u + 309u + 1u + 100u);
    EXPECT_EQ(widest.substr(0, 6), "-17976");
    // The smallest positive double has its first nonzero digit at decimal place 324, far past the
    // 100 that are written.
    EXPECT_EQ(expr::to_fixed(5e-324, 100).substr(0, 4), "0.00");
}

}  // namespace number_methods_test
