/*
 * Runs formulas that call methods on dates and compares the kind and shown text of each result.
 * outcome evaluates them against shared rows, while a FakeClock fixes the current time that
 * relative() measures from. The second test follows the global clk::READ, which records whether a
 * formula has looked at the time.
 */
#include "ostrel_core/bases/expr/date_methods.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/clock/clock.hpp"
#include "support/fake_clock.hpp"
#include "support/formula_rows.hpp"

namespace date_methods_test {

namespace expr = ostrel_core::bases::expr;
using test_formulas::outcome;

struct Case {
    const char* formula;
    const char* expected;
};

TEST(DateMethods, PartsFormatAndUnknownNames) {
    ostrel_test::FakeClock clock;  // 2026-12-13 00:00 UTC
    const expr::Index index = test_formulas::formula_rows();
    // From `due` to the clock's date it is 2 years and a good 7 months, shown as 3 years, so the
    // count is rounded and not cut off.
    const Case cases[] = {
        {"due.year()", "number:2024"},
        {"due.month() * 100 + due.day()", "number:501"},
        {"date('2024-05-01 08:30:15').date()", "date:2024-05-01"},
        {"date('2024-05-01 08:30:15').date() == due", "boolean:true"},
        {"date('2024-05-01 08:30:15.5').time()", "string:08:30:15"},
        {"date('2024-05-01 18:05').time()", "string:18:05:00"},
        {"due.time()", "string:00:00:00"},
        {"due.format('YYYY-MM-DD')", "string:2024-05-01"},
        {"due.format('dddd, MMMM D')", "string:Wednesday, May 1"},
        {"due.format('YYYY-[W]WW')", "string:2024-[W]WW"},
        {"due.format()", "string:"},
        {"due.format(2024)", "string:2024"},
        {"due.relative()", "string:3 years ago"},
        {"date('2026-12-12 23:59:30').relative()", "string:just now"},
        {"due.foo()", "error: dates have no foo()"},
        {"due.hour()", "error: dates have no hour()"},
        {"due.Year()", "error: dates have no Year()"},
        {"due.format(missing_function())", "error: unknown function missing_function()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(outcome(index, c.formula), c.expected);
    }
}

TEST(DateMethods, RelativeMarksTheTimeAsRead) {
    ostrel_test::FakeClock clock;
    const expr::Index index = test_formulas::formula_rows();
    namespace clk = ostrel_core::clock;
    // READ is global and may carry a mark from earlier code, so it is cleared before the first
    // check.
    clk::READ = clk::Reads::None;
    EXPECT_EQ(outcome(index, "due.format('YYYY')"), "string:2024");
    EXPECT_EQ(clk::READ, clk::Reads::None);
    EXPECT_EQ(outcome(index, "due.relative()"), "string:3 years ago");
    EXPECT_EQ(clk::READ, clk::Reads::Time);
    // Cleared again so that the mark does not leak into later tests.
    clk::READ = clk::Reads::None;
}

}  // namespace date_methods_test
