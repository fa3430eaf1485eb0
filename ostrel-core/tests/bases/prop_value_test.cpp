/*
 * Checks how the text of a property becomes a typed value, how dates are read, and how file times
 * become local date and time. The scalar and date tests compare parsed text with values from two
 * small builders. The file time tests swap in a clock source with a chosen time zone for the
 * length of a scope. They cover the one-shot conversion and then a converter that is reused for
 * many times.
 */
#include "ostrel_core/bases/prop_value.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/clock/clock.hpp"

namespace prop_value_test {

namespace expr = ostrel_core::bases::expr;
using expr::Value;
using ostrel_core::bases::parse_date;
using ostrel_core::bases::prop_value;

// Leaves the time fields at their defaults. The date comparisons look at the whole `DateTime`, so
// a parser that left a stray time in a plain date would fail.
expr::Date day(int y, int m, int d) {
    expr::DateTime at;
    at.year = y;
    at.month = static_cast<std::uint8_t>(m);
    at.day = static_cast<std::uint8_t>(d);
    return expr::Date{at, false};
}

expr::Date at_time(int y, int m, int d, int h, int min, int s = 0, std::uint32_t ns = 0) {
    expr::Date out = day(y, m, d);
    out.at.hour = static_cast<std::uint8_t>(h);
    out.at.minute = static_cast<std::uint8_t>(min);
    out.at.second = static_cast<std::uint8_t>(s);
    out.at.nanos = ns;
    out.has_time = true;
    return out;
}

// Unquoted text is tried as null, boolean, number, date and link, while quoted text stays a string
// unless it is a link.
TEST(PropValue, TypesScalars) {
    struct Case {
        const char* text;
        bool quoted;
        Value value;
    };
    // Blanks around the text are ignored when typing it, so " 42 " is 42, but text that remains a
    // string keeps them, as " a b " does. The words count in lower case alone: "true" is a boolean
    // and "True" a string. A link splits at its first bar, which is why "a|b|c" gives target "a"
    // and text "b|c", and blanks inside the brackets belong to the target.
    const Case cases[] = {
        {" 42 ", false, 42.0},
        {"007", false, 7.0},
        {"-1.5e2", false, -150.0},
        {".5", false, 0.5},
        {"5.", false, 5.0},
        {"True", false, std::string("True")},
        {"true", false, true},
        {"false", false, false},
        {"~", false, expr::Null{}},
        {"null", false, expr::Null{}},
        {"  ", false, expr::Null{}},
        {"NULL", false, std::string("NULL")},
        {"[[Note|Shown]]", false, expr::Link{"Note", "Shown"}},
        {" [[a|b|c]] ", true, expr::Link{"a", "b|c"}},
        {"[[ x ]]", false, expr::Link{" x ", std::nullopt}},
        {"[[]]", false, expr::Link{"", std::nullopt}},
        {"2024-01-15", false, day(2024, 1, 15)},
        {"2024-01-15 10:30", false, at_time(2024, 1, 15, 10, 30)},
        {"42", true, std::string("42")},
        {" a b ", true, std::string(" a b ")},
        {" a b ", false, std::string(" a b ")},
        {"0x10", false, std::string("0x10")},
        {"1e", false, std::string("1e")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("«") + c.text + "» quoted " + (c.quoted ? "yes" : "no"));
        EXPECT_EQ(prop_value(c.text, c.quoted), c.value);
    }
}

// A number out of range is still a number: too large becomes infinity, too small becomes zero. The
// pointers from `get` point into temporaries, so they have to be used within the same expression.
TEST(PropValue, NumbersBeyondFiniteAndSpecial) {
    EXPECT_TRUE(std::isinf(*prop_value("1e999", false).get<double>()));
    EXPECT_EQ(*prop_value("-1e-999", false).get<double>(), 0.0);
    EXPECT_TRUE(std::isnan(*prop_value("NaN", false).get<double>()));
    EXPECT_EQ(*prop_value("-Infinity", false).get<double>(), -INFINITY);
    EXPECT_EQ(prop_value("+inf", false).type_name(), "number");
}

TEST(PropValue, ReadsDates) {
    struct Case {
        const char* text;
        std::optional<expr::Date> date;
    };
    // Month, day and hour need two digits and must exist: February 29 passes because 2024 is a
    // leap year, and the 30th does not. Date and time are parted by a "T" or by one or more
    // blanks, but not by both. A "Z" is accepted and changes nothing, while an offset such as
    // "+01:00" is refused. A fraction may have up to nine digits, so ".25" means 250000000 ns and
    // ten digits fail.
    const Case cases[] = {
        {"2024-02-30", std::nullopt},
        {"2024-2-5", std::nullopt},
        {" 2024-02-05 ", day(2024, 2, 5)},
        {"2024-02-29", day(2024, 2, 29)},
        {"2024-02-05T10:30", at_time(2024, 2, 5, 10, 30)},
        {"2024-02-05 10:30", at_time(2024, 2, 5, 10, 30)},
        {"2024-02-05    10:30", at_time(2024, 2, 5, 10, 30)},
        {"2024-02-05T10:30Z", at_time(2024, 2, 5, 10, 30)},
        {"2024-02-05T10:30:15.25", at_time(2024, 2, 5, 10, 30, 15, 250000000)},
        {"2024-02-05T 10:30", std::nullopt},
        {"2024-02-05x", std::nullopt},
        {"2024-02-05T", std::nullopt},
        {"2024-02-05T10:30+01:00", std::nullopt},
        {"2024-02-05 25:00", std::nullopt},
        {"2024-02-05 10:60", std::nullopt},
        {"2024-02-05 10:30:15.1234567891", std::nullopt},
        {"2024-02-05 1:30", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = parse_date(c.text);
        // Stops the test when one side has a date and the other has none, so that both can be
        // dereferenced below.
        ASSERT_EQ(got.has_value(), c.date.has_value());
        if (got) {
            EXPECT_EQ(got->first, c.date->at);
            EXPECT_EQ(got->second, c.date->has_time);
        }
    }
}

// A clock source in which the zone alone matters; both clocks stand still at their default value.
// It keeps the pointer without owning it, and the pointer may be null.
class FixedZone final : public ostrel_core::clock::Source {
  public:
    explicit FixedZone(const date::time_zone* z) : z_(z) {}
    ostrel_core::clock::SysTime wall() const override { return {}; }
    ostrel_core::clock::Instant instant() const override { return {}; }
    const date::time_zone* zone() const override { return z_; }

  private:
    const date::time_zone* z_;
};

TEST(PropValue, FileTimesInTheSystemZone) {
    using namespace std::chrono;
    const date::time_zone* berlin = nullptr;
    try {
        // `locate_zone` throws when the zone or the whole database is absent, and the test is then
        // skipped, as that says nothing about the conversion.
        berlin = date::locate_zone("Europe/Berlin");
    } catch (const std::exception&) {
        GTEST_SKIP() << "no time zone database";
    }
    FixedZone zone(berlin);
    // Declared after the source it refers to, so it is destroyed first and the override never
    // outlives the source.
    ostrel_core::clock::Override guard(zone);
    // 22:05 UTC on July 1 is 00:05 on July 2 in Berlin, two hours ahead in summer, so the date has
    // to roll over too. The 17 ns show that the fraction survives, which needs a system clock that
    // ticks in nanoseconds.
    const auto t = date::sys_days(date::year(2024) / 7 / 1) + hours(22) + minutes(5) + nanoseconds(17);
    auto got = ostrel_core::bases::to_datetime(
        system_clock::time_point(duration_cast<system_clock::duration>(t.time_since_epoch())));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, at_time(2024, 7, 2, 0, 5, 0, 17).at);
    // A file time that could not be read gives no date, and the error is not passed on.
    const ostrel_core::fs::Result<system_clock::time_point> failed =
        std::unexpected(ostrel_core::fs::Error::os(2));
    EXPECT_EQ(ostrel_core::bases::to_datetime(failed), std::nullopt);
}

// One converter for many file times keeps the offset of the zone's period it met last: times on both
// sides of a change of offset, and back, give what each conversion on its own gives.
TEST(PropValue, ManyFileTimesAcrossChangesOfOffset) {
    using namespace std::chrono;
    const date::time_zone* berlin = nullptr;
    try {
        berlin = date::locate_zone("Europe/Berlin");
    } catch (const std::exception&) {
        GTEST_SKIP() << "no time zone database";
    }
    using SysTime = system_clock::time_point;
    auto at = [](date::sys_days day, nanoseconds s) {
        return SysTime(duration_cast<system_clock::duration>(day.time_since_epoch() + s));
    };
    // On this day Berlin moves from 02:00 to 03:00, which happens at 01:00 UTC.
    const date::sys_days spring = date::year(2024) / 3 / 31;
    // The order is part of the test: it enters summer time, steps back into winter, jumps far
    // outside both periods and returns, so an offset kept too long gives a wrong hour.
    const std::vector<SysTime> times = {
        at(spring, hours(0)),
        at(spring, hours(1) - nanoseconds(1)),  // the last moment of winter time
        at(spring, hours(1)),                   // the first of summer time
        at(spring, hours(0) + minutes(30)),     // winter again
        at(date::year(1850) / 1 / 1, {}),       // before the zone's first change
        at(date::year(2224) / 6 / 1, {}),       // near the end of the clock's range
        at(spring, hours(5)),
    };
    // The cast is needed because a bare `nullptr` has another type than `berlin`, and the braced
    // list must have a single one.
    for (const date::time_zone* zone : {berlin, static_cast<const date::time_zone*>(nullptr)}) {
        FixedZone fixed(zone);
        ostrel_core::clock::Override guard(fixed);
        // Created once per zone, after the override is in place, and shared by the whole loop, so
        // what it remembers from one time is there for the next.
        ostrel_core::bases::FileDates dates;
        for (const SysTime& t : times) {
            SCOPED_TRACE(t.time_since_epoch().count());
            EXPECT_EQ(dates(t), ostrel_core::bases::to_datetime(t));
        }
        // Fixed results guard against both conversions being wrong in the same way. One nanosecond
        // apart in UTC, the local time goes from 01:59:59.999999999 to 03:00, and then back to
        // 01:30 in winter time.
        if (zone != nullptr) {
            ostrel_core::bases::FileDates again;
            EXPECT_EQ(again(times[1]), at_time(2024, 3, 31, 1, 59, 59, 999'999'999).at);
            EXPECT_EQ(again(times[2]), at_time(2024, 3, 31, 3, 0, 0, 0).at);
            EXPECT_EQ(again(times[3]), at_time(2024, 3, 31, 1, 30, 0, 0).at);
        }
    }
}

}  // namespace prop_value_test
