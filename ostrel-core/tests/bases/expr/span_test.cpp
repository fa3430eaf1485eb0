/*
 * Checks calendar arithmetic on spans: adding them to dates, combining and comparing them, taking
 * the difference of two dates, and the limits on their counts. Operands are mostly written as text
 * and parsed by date() and dur(), while counts() builds those with sub-second units or extreme
 * values. Operations that can fail return a value or an error, so both outcomes can stand in one
 * table. Two rules run through the cases: months are applied before days and cut to the end of the
 * month, and days or longer units do not mix with hours unless a date is given.
 */
#include "ostrel_core/bases/expr/span.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/durations.hpp"
#include "ostrel_core/bases/expr/display.hpp"

namespace span_test {

namespace expr = ostrel_core::bases::expr;
using ostrel_core::bases::parse_date;
using ostrel_core::bases::parse_duration;

// A text that does not parse marks the test as failed, yet a default date is returned so that the
// empty result is not dereferenced. ASSERT_TRUE cannot be used here because it needs a function
// returning void.
expr::Date date(const char* text) {
    auto d = parse_date(text);
    EXPECT_TRUE(d) << text;
    return d ? expr::Date{d->first, d->second} : expr::Date{};
}

expr::Duration dur(const char* text) {
    auto d = parse_duration(text);
    EXPECT_TRUE(d) << text;
    return d.value_or(expr::Duration{});
}

// Seconds are written without padding, so midnight reads "00:00:0", and a nonzero fraction follows
// as a plain count of nanoseconds. The suffix makes the has-time flag part of the comparison.
std::string shown(const expr::Date& d) {
    std::string out = expr::fmt_date(d.at, true) + ":" + std::to_string(d.at.second);
    if (d.at.nanos != 0) out += "." + std::to_string(d.at.nanos);
    return out + (d.has_time ? " with time" : "");
}

// Units not listed stay zero, and a unit listed twice keeps its last count.
expr::Counts counts(std::initializer_list<std::pair<expr::Unit, std::int64_t>> list) {
    expr::Counts c{};
    for (auto [u, n] : list) c[static_cast<std::size_t>(u)] = n;
    return c;
}

TEST(CalendarSpan, DatePlusSpan) {
    struct Case {
        const char* date;
        const char* span;
        int sign;  // +1 adds, -1 subtracts
        const char* result;
    };
    // In "1y 13M" the 25 months lead from January 2024 to February 2026, where day 31 is cut to
    // 28. Hours, minutes and seconds set the time flag, but "0s" adds nothing and leaves it off.
    const Case cases[] = {
        {"2024-01-31", "1M", 1, "2024-02-29 00:00:0"},
        {"2023-01-31", "1M", 1, "2023-02-28 00:00:0"},
        {"2024-03-31", "1M", -1, "2024-02-29 00:00:0"},
        {"2024-02-29", "1y", 1, "2025-02-28 00:00:0"},
        {"2024-01-31", "1M 1d", 1, "2024-03-01 00:00:0"},  // months first, then days
        {"2024-01-31", "1y 13M", 1, "2026-02-28 00:00:0"},
        {"2024-01-01", "2h", 1, "2024-01-01 02:00:0 with time"},
        {"2024-01-01", "1d", 1, "2024-01-02 00:00:0"},
        {"2024-01-01", "1w 1d", -1, "2023-12-24 00:00:0"},
        {"2024-01-01", "90m", -1, "2023-12-31 22:30:0 with time"},
        {"2024-01-01 23:59:59.5", "1s", 1, "2024-01-02 00:00:0.500000000 with time"},
        {"2024-03-30 12:00", "36h", 1, "2024-04-01 00:00:0 with time"},  // civil days are 24 hours
        {"9999-12-31 23:59", "59s", 1, "9999-12-31 23:59:59 with time"},
        {"2024-01-01", "0s", 1, "2024-01-01 00:00:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + (c.sign > 0 ? " + " : " - ") + c.span);
        expr::Duration s = dur(c.span);
        // Subtracting is adding the negated span, so the cut to the month's end works backwards
        // too: March 31 less one month is February 29.
        auto got = expr::add(date(c.date), c.sign > 0 ? s : expr::negate(s));
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(shown(*got), c.result);
    }
}

TEST(CalendarSpan, DatePlusSubSecondUnitsKeepsNoTime) {
    // 1500 ms and 7 ns carry into 1 second and 500,000,007 nanoseconds. The time flag stays off
    // because the span has no hours, minutes or seconds of its own.
    auto ms = expr::make_span(counts({{expr::Unit::Milli, 1500}, {expr::Unit::Nano, 7}}));
    ASSERT_TRUE(ms);
    auto got = expr::add(date("2024-01-01"), *ms);
    ASSERT_TRUE(got);
    EXPECT_EQ(shown(*got), "2024-01-01 00:00:1.500000007");
}

TEST(CalendarSpan, DatesOutsideTheRangeAreAnError) {
    using expr::Unit;
    struct Case {
        const char* name;
        expr::Date date;
        expr::Counts counts;
    };
    const auto lowest = [] {
        expr::Date d;
        d.at.year = -9999;
        return d;
    }();
    // The counts all lie within the limits of make_span, so the error has to come from add. The
    // nanosecond case also needs care with width: its seconds alone, expressed in nanoseconds,
    // exceed 64 bits.
    const Case cases[] = {
        {"past the last day", date("9999-12-31 23:59:59.999999999"), counts({{Unit::Nano, 1}})},
        {"past the first day", lowest, counts({{Unit::Nano, -1}})},
        {"largest years", date("2024-01-01"), counts({{Unit::Year, 19998}})},
        {"largest days from the first day", lowest, counts({{Unit::Day, 7'304'484}})},
        {"largest months back", date("2024-01-01"), counts({{Unit::Month, -239976}})},
        {"largest weeks", date("0000-01-01"), counts({{Unit::Week, 1043497}})},
        {"largest hours", date("2024-01-01"), counts({{Unit::Hour, 175307616}})},
        {"largest nanoseconds and seconds", date("2024-01-01"),
         counts({{Unit::Second, 631107417600}, {Unit::Nano, INT64_MAX}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto span = expr::make_span(c.counts);
        ASSERT_TRUE(span) << span.error().text();
        auto got = expr::add(c.date, *span);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), expr::kDateOutOfRange);
    }
    // The whole range is reachable from either end.
    auto all = expr::make_span(counts({{Unit::Day, 7'304'483}}));
    auto last = expr::add(lowest, *all);
    ASSERT_TRUE(last) << last.error().text();
    EXPECT_EQ(shown(*last), "9999-12-31 00:00:0");
}

TEST(CalendarSpan, MakeSpanChecksSignsAndLimits) {
    using expr::Unit;
    struct Case {
        expr::Counts counts;
        const char* error;  // none: fine
    };
    // The limits are inclusive. Those of hours and minutes are 7,304,484 days in that unit: times
    // 24 is 175,307,616 hours, times 60 again is 10,518,456,960 minutes. INT64_MIN is refused
    // while -INT64_MAX passes, because its magnitude is one above INT64_MAX.
    const Case cases[] = {
        {counts({{Unit::Year, -19998}, {Unit::Nano, -INT64_MAX}}), nullptr},
        {counts({{Unit::Year, 19999}}), "the span's years exceed the limit of 19998"},
        {counts({{Unit::Minute, -10'518'456'961}}), "the span's minutes exceed the limit of 10518456960"},
        {counts({{Unit::Nano, INT64_MIN}}), "the span's nanoseconds exceed the limit of 9223372036854775807"},
        {counts({{Unit::Day, 1}, {Unit::Hour, -1}}), expr::kMixedSigns.data()},
        {counts({}), nullptr},
    };
    for (const Case& c : cases) {
        auto got = expr::make_span(c.counts);
        if (c.error == nullptr) {
            ASSERT_TRUE(got) << got.error().text();
            EXPECT_EQ(expr::counts(*got), c.counts);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
        }
    }
    EXPECT_EQ(expr::make_span({})->sign, 0);
}

TEST(CalendarSpan, SpanArithmeticWithoutADate) {
    struct Case {
        const char* a;
        const char* op;
        const char* b;
        const char* result;  // the shown span, or the error
    };
    // Results carry up to the largest unit found in either operand and no further: "1h" and "90m"
    // give 2 hours 30 minutes, but "90m" twice stays 180 minutes.
    const Case cases[] = {
        {"2h", "+", "30m", "2 hours 30 minutes"},
        {"1h", "+", "90m", "2 hours 30 minutes"},
        {"90m", "+", "90m", "180 minutes"},
        {"90m", "-", "2h", "-30 minutes"},
        {"30s", "+", "-30s", "0 seconds"},
        {"1d", "+", "2h", expr::kSpanNeedsDate.data()},
        {"2h", "-", "1w", expr::kSpanNeedsDate.data()},
        {"175307616h", "+", "1h", "the span's hours exceed the limit of 175307616"},
        {"175307616h", "-", "1m", "175307615 hours 59 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + c.op + c.b);
        auto got = c.op[0] == '+' ? expr::add(dur(c.a), dur(c.b)) : expr::subtract(dur(c.a), dur(c.b));
        EXPECT_EQ(got ? expr::fmt_dur(*got) : got.error().text(), c.result);
    }
    // Sub-second units balance into the larger operand's units too.
    auto ms = expr::make_span(counts({{expr::Unit::Milli, 1500}}));
    auto sum = expr::add(*ms, *ms);
    ASSERT_TRUE(sum);
    EXPECT_EQ(expr::counts(*sum), counts({{expr::Unit::Milli, 3000}}));
    // 1500 ms and 1 s make 2500 ms; the second operand brings in seconds, so the sum becomes 2 s
    // and 500 ms.
    auto with_seconds = expr::add(*ms, dur("1s"));
    EXPECT_EQ(expr::counts(*with_seconds), counts({{expr::Unit::Second, 2}, {expr::Unit::Milli, 500}}));
}

TEST(CalendarSpan, Comparison) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<std::strong_ordering> order;
    };
    // No value means that the spans cannot be ordered without a date. That holds for one day
    // against 24 hours, and even for an hour against a year.
    const Case cases[] = {
        {"1h", "60m", std::strong_ordering::equal},
        {"-1h", "1s", std::strong_ordering::less},
        {"61m", "1h", std::strong_ordering::greater},
        {"1d", "24h", std::nullopt},
        {"1h", "1y", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(expr::compare(dur(c.a), dur(c.b)), c.order);
    }
}

TEST(CalendarSpan, BetweenDates) {
    struct Case {
        const char* from;
        const char* to;
        const char* span;
    };
    // Days are the largest unit in these results, so February 2024 is 29 days and not a month. The
    // last case ends in a fraction of a second that the formatted text leaves out.
    const Case cases[] = {
        {"2024-02-01", "2024-03-01", "29 days"},
        {"2024-03-01", "2024-02-01", "-29 days"},
        {"2024-01-01 10:00", "2024-01-03 09:30:15", "1 day 23 hours 30 minutes 15 seconds"},
        {"2024-01-01", "2024-01-01", "0 seconds"},
        {"0000-01-01", "9999-12-31 23:59:59.999999999", "3652424 days 23 hours 59 minutes 59 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.to) + " - " + c.from);
        auto got = expr::between(date(c.from).at, date(c.to).at);
        ASSERT_TRUE(got) << got.error().text();
        EXPECT_EQ(expr::fmt_dur(*got), c.span);
    }
    // Checked by counts, since the formatted text would not show a single nanosecond.
    auto fine = expr::between(date("2024-01-01 00:00:00.000000001").at, date("2024-01-01").at);
    EXPECT_EQ(expr::counts(*fine), counts({{expr::Unit::Nano, -1}}));
    expr::DateTime bad;
    bad.month = 13;
    EXPECT_FALSE(expr::between(bad, date("2024-01-01").at));
}

}  // namespace span_test
