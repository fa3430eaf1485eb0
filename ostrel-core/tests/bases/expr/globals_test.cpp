/*
 * Checks the global formula functions: the lazy if(), the conversions, max() and min(), and those
 * that depend on the clock. Most cases are pairs of a formula and its expected outcome. The clock
 * tests put a fixed clock in place of the system's and change its zone between formulas, while
 * clock::READ, which lives outside the tests, records how finely the time was read. random_at()
 * and epoch_millis() are also called directly, for inputs that are awkward to reach through a
 * formula.
 */
#include "ostrel_core/bases/expr/globals.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ostrel_core/clock/clock.hpp"
#include "support/formula_rows.hpp"

namespace globals_test {

namespace expr = ostrel_core::bases::expr;
namespace clock = ostrel_core::clock;
using test_formulas::Case;
using test_formulas::expect_outcomes;
using test_formulas::outcome;
using namespace std::chrono;

// A fixed wall clock in a chosen zone (null: UTC).
class FixedClock final : public clock::Source {
  public:
    // Late in the evening on purpose: 22:30 UTC is 00:30 on the 16th in Berlin's summer time, so a
    // date taken in the wrong zone shows.
    clock::SysTime wall_time = date::sys_days{date::year{2024} / 6 / 15} + hours(22) + minutes(30);
    const date::time_zone* tz = nullptr;
    clock::SysTime wall() const override { return wall_time; }
    clock::Instant instant() const override { return {}; }
    const date::time_zone* zone() const override { return tz; }
};

// Gives null when the zone cannot be found, since locate_zone() throws then. FixedClock takes null
// as UTC, so a caller must check the result before setting it, or the formula would be tested in
// the wrong zone.
const date::time_zone* zone(const char* name) {
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

TEST(GlobalFunctions, IfAndArgumentOrder) {
    // if() works out its condition and then just the branch it takes, so an unknown function in
    // the other branch or after the third argument does no harm. The other functions work out
    // their arguments first, from left to right: unknown(missing_function()) names
    // missing_function(), and max(1, g(), h()) stops at g().
    expect_outcomes({
        {"if(1 > 0, 'a', missing_function())", "string:a"},
        {"if(0, missing_function(), 'b')", "string:b"},
        {"if(false, 'a')", "null:"},
        {"if(true)", "null:"},
        {"if(0)", "null:"},
        {"if('', 'then', 'else')", "string:else"},
        {"if('0', 'then', 'else')", "string:then"},
        {"if(null, 1, 2, missing_function())", "number:2"},
        {"if(true, 1, 2, missing_function())", "number:1"},
        {"if()", "error: if() needs a condition"},
        {"if(missing_function(), 1, 2)", "error: unknown function missing_function()"},
        {"if(true, missing_function())", "error: unknown function missing_function()"},
        {"if(status == 'done', '✓', 'open')", "string:✓"},
        {"unknown(1)", "error: unknown function unknown()"},
        {"unknown()", "error: unknown function unknown()"},
        {"Today()", "error: unknown function Today()"},
        {"unknown(missing_function())", "error: unknown function missing_function()"},
        {"list(1, missing_function())", "error: unknown function missing_function()"},
        {"max(1, g(), h())", "error: unknown function g()"},
    });
}

TEST(GlobalFunctions, Conversions) {
    // A value that cannot be converted gives null, not an error. list(null) and list('') both
    // print as "list:", so the length is asked too: the latter holds one empty text.
    expect_outcomes({
        {"date('2024-05-01')", "date:2024-05-01"},
        {"date('2024-05-01 08:00')", "date:2024-05-01 08:00"},
        {"date(due)", "date:2024-05-01"},
        {"date('tomorrow')", "null:"},
        {"date()", "null:"},
        {"date(null)", "null:"},
        {"date(['2024-05-01'])", "date:2024-05-01"},
        {"duration('1d 12h')", "duration:1 day 12 hours"},
        {"duration(duration('90m'))", "duration:90 minutes"},
        {"duration('P1D')", "null:"},
        {"duration()", "null:"},
        {"number('42')", "number:42"},
        {"number(' 4.5e1 ')", "number:45"},
        {"number('4 2')", "null:"},
        {"number(true)", "number:1"},
        {"number(count)", "number:12"},
        {"number(null)", "null:"},
        {"number([1])", "null:"},
        {"number()", "null:"},
        {"list()", "list:"},
        {"list(null)", "list:"},
        {"list([1, 2])", "list:1, 2"},
        {"list('a')", "list:a"},
        {"list('a').length", "number:1"},
        {"list('')", "list:"},
        {"list('').length", "number:1"},
    });
}

TEST(GlobalFunctions, LinksFilesAndTexts) {
    // link() and image() show their second argument when given, and even a third, unused one is
    // worked out and can fail.
    expect_outcomes({
        {"link('Note', 'shown')", "link:shown"},
        {"link('Beta')", "link:Beta"},
        {"link(file('Beta')) == 'Beta.md'", "boolean:true"},
        {"link(file) == 'Projects/2024/Plan.md'", "boolean:true"},
        {"link()", "link:"},
        {"link() == ''", "boolean:true"},
        {"link('a', 'b', missing_function())", "error: unknown function missing_function()"},
        {"image('img/Pic.png')", "link:Pic"},
        {"image('x', 2)", "link:2"},
        {"file('Beta')", "file:Beta"},
        {"file('beta.md')", "file:Beta"},
        {"file('[[Plan]]')", "file:Plan"},
        {"file(up)", "file:Beta"},
        {"file('Nowhere')", "null:"},
        {"file()", "null:"},
        {"escapeHTML('a < b')", "string:a < b"},
        {"escapeHTML()", "string:"},
        {"html([1, 2])", "string:1, 2"},
        {"icon('lucide-check')", "string:lucide-check"},
    });
}

TEST(GlobalFunctions, MaxAndMin) {
    // Texts that read as numbers and booleans take part, while other texts, lists, dates and null
    // are passed over; with nothing left the result is null. The outcomes fit a search that starts
    // from the finite limit of a double: NaN does not replace that start, so max(0 / 0) gives the
    // lowest double, yet max(0 / 0, -5) gives -5. Equal values keep the first, hence -0.
    expect_outcomes({
        {"max(3, '7', true, 'x')", "number:7"},
        {"min(3, '7', true, 'x')", "number:1"},
        {"min()", "null:"},
        {"max()", "null:"},
        {"max([5, 9])", "null:"},
        {"max('x', null, due)", "null:"},
        {"max(-1 / 0) == '-1.7976931348623157e308'", "boolean:true"},
        {"min(1 / 0) == '1.7976931348623157e308'", "boolean:true"},
        {"max(0 / 0) == '-1.7976931348623157e308'", "boolean:true"},
        {"min(0 / 0, 'nan') == '1.7976931348623157e308'", "boolean:true"},
        {"max(0 / 0, -5)", "number:-5"},
        {"max(-0, 0).toFixed(0)", "string:-0"},
    });
}

TEST(GlobalFunctions, NowTodayAndTheClockReadLevel) {
    FixedClock fixed;
    // Declared after the clock it is given, so it is destroyed first.
    clock::Override guard(fixed);
    const expr::Index index = test_formulas::formula_rows();
    // The level only rises as formulas run, so it must start from None and today() must come
    // before now() for the Date step to be seen.
    clock::READ = clock::Reads::None;
    EXPECT_EQ(outcome(index, "today()"), "date:2024-06-15");
    EXPECT_EQ(clock::READ, clock::Reads::Date);
    EXPECT_EQ(outcome(index, "date(today()) == today()"), "boolean:true");
    EXPECT_EQ(outcome(index, "today().time()"), "string:00:00:00");
    EXPECT_EQ(clock::READ, clock::Reads::Date);
    EXPECT_EQ(outcome(index, "now()"), "date:2024-06-15 22:30");
    EXPECT_EQ(clock::READ, clock::Reads::Time);
    EXPECT_EQ(outcome(index, "today()"), "date:2024-06-15");
    EXPECT_EQ(clock::READ, clock::Reads::Time);  // today() never lowers it
    clock::READ = clock::Reads::None;
    EXPECT_EQ(outcome(index, "(today() - due).days"), "null:");
    // The text is read as a duration: seven days before the 15th is the 8th.
    EXPECT_EQ(outcome(index, "today() - '7d'"), "date:2024-06-08");
    EXPECT_EQ(outcome(index, "random() >= 0 && random() < 1"), "boolean:true");
    EXPECT_EQ(clock::READ, clock::Reads::Date);  // random() reads nothing a cache must know
    if (const auto* berlin = zone("Europe/Berlin")) {
        fixed.tz = berlin;  // 00:30 on the next day there
        EXPECT_EQ(outcome(index, "today()"), "date:2024-06-16");
        EXPECT_EQ(outcome(index, "now()"), "date:2024-06-16 00:30");
    }
    // Leaves the level as later tests in the same process may expect it.
    clock::READ = clock::Reads::None;
}

TEST(GlobalFunctions, RandomFromTheNanosecondsOfTheSecond) {
    const clock::SysTime epoch{};
    EXPECT_EQ(expr::random_at(epoch), 0.0);
    // The result is the nanoseconds modulo a million, divided by a million: 123,456,789 leaves
    // 456,789, hence 0.456789.
    EXPECT_EQ(expr::random_at(epoch + nanoseconds(123'456'789)), 0.456789);
    EXPECT_EQ(expr::random_at(epoch + seconds(5) + nanoseconds(999'999)), 0.999999);
    // Before 1970: 0.25 s before the epoch lies 750,000,000 ns into its second.
    EXPECT_EQ(expr::random_at(epoch - nanoseconds(250'000'001)), 0.999999);
    // Times before 1970 have negative counts, whose plain remainder can be negative; the earliest
    // time must still land in the range.
    const double low = expr::random_at(clock::SysTime::min());
    EXPECT_GE(low, 0.0);
    EXPECT_LT(low, 1.0);
}

// number() of a date places its civil time in the system zone: a skipped time takes the later instant, a
// repeated one the earlier.
TEST(GlobalFunctions, NumberOfADateInTheSystemZone) {
    struct Zoned {
        const char* zone;  // "" for UTC
        const char* formula;
        const char* expected;
    };
    // A skipped time is read with the offset from before the change: 02:30 in Berlin at UTC+1 is
    // 01:30 UTC, the same instant as 03:30 in summer time. In the last case the earlier 01:30 lies
    // one hour after 00:30; the later one would give 7200000. Fractions beyond the millisecond are
    // cut, so .1239 counts as 123.
    const Zoned cases[] = {
        {"", "number(date('1970-01-01'))", "number:0"},
        {"", "number(date('2024-05-01 08:00'))", "number:1714550400000"},
        {"", "number(date('2024-05-01 08:00:00.1239'))", "number:1714550400123"},
        {"", "number(date('1969-12-31 23:59:59.5'))", "number:-500"},
        {"", "number('2024-05-01')", "null:"},
        {"Europe/Berlin", "number(date('1970-01-01'))", "number:-3600000"},
        {"Europe/Berlin", "number(date('2024-03-31 02:30'))", "number:1711848600000"},  // skipped: 01:30 UTC
        {"Europe/Berlin", "number(date('2024-03-31 03:30'))", "number:1711848600000"},  // the same instant
        {"Europe/Berlin", "number(date('2024-10-27 02:30'))", "number:1729989000000"},  // repeated: 00:30 UTC
        {"America/New_York", "number(date('2024-03-10 02:30'))", "number:1710055800000"},  // 07:30 UTC
        {"America/New_York", "number(date('2024-11-03 01:30'))", "number:1730611800000"},  // 05:30 UTC
        {"America/New_York", "number(date('2024-11-03 01:30')) - number(date('2024-11-03 00:30'))",
         "number:3600000"},
    };
    const expr::Index index = test_formulas::formula_rows();
    FixedClock fixed;
    clock::Override guard(fixed);
    for (const Zoned& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.formula);
        fixed.tz = nullptr;
        if (*c.zone != '\0') {
            fixed.tz = zone(c.zone);
            // Skipping leaves the whole test, including the epoch_millis() checks below the loop;
            // the UTC cases come first and have run by then.
            if (fixed.tz == nullptr) GTEST_SKIP() << "no time zone database";
        }
        EXPECT_EQ(outcome(index, c.formula), c.expected);
    }
    // A date that cannot be placed gives 0.
    fixed.tz = nullptr;
    // 30 February and hour 24 do not exist, so they give 0, the same number as the epoch itself.
    // The year -9999 is valid and lies 4,371,587 days before 1970, too far back for a 64-bit count
    // of nanoseconds.
    EXPECT_EQ(expr::epoch_millis(expr::DateTime{.year = 2024, .month = 2, .day = 30}), 0.0);
    EXPECT_EQ(expr::epoch_millis(expr::DateTime{.year = 2024, .month = 1, .day = 1, .hour = 24}), 0.0);
    EXPECT_EQ(expr::epoch_millis(expr::DateTime{.year = -9999, .month = 1, .day = 1}), -377705116800000.0);
}

}  // namespace globals_test
