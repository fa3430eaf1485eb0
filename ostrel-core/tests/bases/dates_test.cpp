/*
 * Checks date formatting, date reading, wording such as `1 day ago`, and the bounds of slices.
 * at() builds a civil date field by field and utc() builds an instant, so a test can set both
 * sides of a comparison. Where the current moment matters, a FixedClock is put in place by
 * clock::Override, and its wall time and zone are changed while it is in force. The level of clock
 * reads, clock::READ, is shared state that one test resets and inspects.
 */
#include "ostrel_core/bases/dates.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/bases/slice_range.hpp"
#include "ostrel_core/clock/clock.hpp"

namespace dates_test {

namespace expr = ostrel_core::bases::expr;
namespace clock = ostrel_core::clock;
using ostrel_core::bases::format_date;
using ostrel_core::bases::parse_date;
using ostrel_core::bases::relative;
using namespace std::chrono;

// Does not check its arguments, so it can also build dates no calendar has, such as 30 February,
// which a later test needs.
expr::DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, std::uint32_t ns = 0) {
    expr::DateTime t;
    t.year = y;
    t.month = static_cast<std::uint8_t>(mo);
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    t.second = static_cast<std::uint8_t>(s);
    t.nanos = ns;
    return t;
}

TEST(FormatDate, Tokens) {
    const expr::DateTime afternoon = at(2024, 3, 9, 14, 5, 3);
    const expr::DateTime morning = at(2024, 3, 9, 7, 5, 3);
    struct Case {
        expr::DateTime date;
        const char* pattern;
        const char* text;
    };
    // The longest token is taken first, so MMMMM is MMMM and then M: March3. Single M, D and H are
    // tokens, but lone Y, d, h, m and s stay as letters, and brackets and percent signs are plain
    // text. In hh both midnight and noon are 12. Years get at least four digits without counting
    // the sign, so -44 gives -0044, and YY gives 44 from it.
    const Case cases[] = {
        {afternoon, "dddd, MMMM D, YYYY hh:mm A", "Saturday, March 9, 2024 02:05 PM"},
        {afternoon, "YYYY-MM-DD", "2024-03-09"},
        {afternoon, "MMMMM", "March3"},
        {morning, "YYYY MMMM dddd MMM ddd YY MM DD HH hh mm ss M D H A",
         "2024 March Saturday Mar Sat 24 03 09 07 07 05 03 3 9 7 AM"},
        {morning, "D.M.YYYY", "9.3.2024"},
        {morning, "h:mm", "h:05"},
        {morning, "Y d h m s y dd a", "Y d h m s y dd a"},
        {morning, "%Y-%m-%d %%", "%Y-%m-%d %%"},
        {morning, "YYYYY", "2024Y"},  // YYYY, then a lone Y, which is no token
        {morning, "[at] HHmm", "[at] 0705"},
        {morning, "", ""},
        {at(2024, 1, 1), "hh A, ss", "12 AM, 00"},
        {at(2024, 1, 1, 12), "hh A H", "12 PM 12"},
        {at(2024, 1, 1, 23, 59), "h hh H", "h 11 23"},
        {at(812, 12, 25), "YYYY YY MMM ddd", "0812 12 Dec Tue"},
        {at(-44, 3, 15), "YYYY YY", "-0044 44"},
        {at(2024, 3, 9), "日付 YYYY年", "日付 2024年"},
        {at(123456, 3, 9), "YYYY-MM", "123456-03"},
        {at(-2147483647 - 1, 3, 9), "YYYY", "-2147483648"},
        {at(-7, 3, 9), "YYYY YY", "-0007 07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(format_date(c.date, c.pattern), c.text);
    }
}

// Patterns whose text is far longer than a few tokens, made of the longest tokens there are.
TEST(FormatDate, LongPatterns) {
    // The lowest 32-bit year, written as a difference because 2147483648 itself does not fit an
    // int. For this year dddd shows `?` instead of a weekday.
    const expr::DateTime wednesday = at(-2147483647 - 1, 9, 27, 23, 59, 58);
    struct Case {
        const char* piece;
        const char* text;
    };
    const Case cases[] = {
        {"MMMM dddd ", "September ? "},  {"YYYY", "-2147483648"}, {"dddd", "?"}, {"[x]", "[x]"},
        {"hh:mm:ss A ", "11:59:58 PM "},
    };
    for (const Case& c : cases) {
        for (int times : {1, 7, 13, 100}) {
            SCOPED_TRACE(std::string(c.piece) + " x" + std::to_string(times));
            std::string pattern;
            std::string text;
            for (int i = 0; i < times; ++i) {
                pattern += c.piece;
                text += c.text;
            }
            EXPECT_EQ(format_date(wednesday, pattern), text);
        }
    }
    // Runs of a letter are read four at a time.
    std::string wednesdays;
    for (int i = 0; i < 13; ++i) wednesdays += "Wednesday";
    // 53 letters are 13 x 4 + 1: thirteen weekday names and one lone d, which is no token.
    EXPECT_EQ(format_date(at(2024, 9, 25), std::string(53, 'd')), wednesdays + "d");
}

TEST(ParseDate, CharacterBoundariesAndRanges) {
    struct Case {
        const char* text;
        bool reads;
    };
    // White space around the whole text is skipped, but date and time are joined only by a blank
    // or T. A time needs minutes, a fraction needs a digit after its point, and seconds stop at
    // 59. 1900 is no leap year and 2000 is. The leading em space is a separate literal because its
    // hex escape would otherwise run on into the digits of 2024.
    const Case cases[] = {
        {"2024-02-05\xc3\xa9", false},      // a character after the date, not a blank or "T"
        {"2024-02-05\u200310:30", false},   // an em space is white space but not a blank
        {"2024-02-05 \u2003 10:30", true},  // after the blank any white space is skipped
        {"2024-02-05\t10:30", false},
        {"\xe2\x80\x83"
         "2024-02-05T10:30:00.123456789Z\n",
         true},
        {"2024-02-05T10:30ZZ", false},
        {"2024-02-05T10:30:00.Z", false},
        {"2024-02-05T10:30:00,5", false},
        {"2024-02-05T10", false},
        {"2024-02-05T1030", false},
        {"2024-02-05T10:30:60", false},
        {"0000-01-01", true},
        {"1900-02-29", false},
        {"2000-02-29", true},
        {"+2024-02-05", false},
        {"2024-13-01", false},
        {"2024-00-10", false},
        {"2024-01-00", false},
        {"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_date(c.text).has_value(), c.reads);
    }
    EXPECT_EQ(parse_date("2024-02-05T10:30:00.123456789Z")->first, at(2024, 2, 5, 10, 30, 0, 123456789));
}

// A fixed wall clock in a chosen zone.
class FixedClock final : public clock::Source {
  public:
    clock::SysTime wall_time;
    const date::time_zone* tz = nullptr;
    clock::SysTime wall() const override { return wall_time; }
    clock::Instant instant() const override { return {}; }
    const date::time_zone* zone() const override { return tz; }
};

clock::SysTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s, milliseconds ms = {}) {
    return date::sys_days{date::year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + ms;
}

TEST(Relative, CountsAndRounding) {
    FixedClock fixed;
    // Declared after the clock it is given, so it is destroyed before that clock.
    clock::Override guard(fixed);
    fixed.wall_time = utc(2024, 6, 15, 12, 0, 0);
    struct Case {
        expr::DateTime date;
        const char* text;
    };
    // The unit is chosen before rounding: 3,599 seconds are still minutes, and 59.98 rounds to 60
    // minutes, not 1 hour. Months count 30 days and years 365, so 360 days are 12 months and the
    // start of 1024 is 1001 years back, not 1000. Halves round up for dates ahead too: 36 hours
    // are 1.5 days and give 2.
    const Case cases[] = {
        {at(2024, 6, 15, 12), "just now"},
        {at(2024, 6, 15, 11, 59, 1), "just now"},
        {at(2024, 6, 15, 12, 0, 30), "just now"},
        {at(2024, 6, 15, 11, 59, 0), "1 minute ago"},
        {at(2024, 6, 15, 11, 58, 30), "2 minutes ago"},  // 1.5 rounds up
        {at(2024, 6, 15, 11, 0, 1), "60 minutes ago"},   // 3,599 seconds
        {at(2024, 6, 15, 11), "1 hour ago"},
        {at(2024, 6, 17, 0), "in 2 days"},  // 36 hours ahead
        {at(2024, 6, 14, 12), "1 day ago"},
        {at(2024, 5, 16, 12, 0, 1), "30 days ago"},  // just under 30 days
        {at(2024, 5, 16, 12), "1 month ago"},
        {at(2023, 6, 21, 12), "12 months ago"},  // 360 days
        {at(2023, 6, 16, 12), "1 year ago"},
        {at(2026, 6, 15, 12), "in 2 years"},
        {at(1024, 1, 1), "1001 years ago"},
        {at(9999, 12, 31, 23, 59, 59, 999'999'999), "in 7981 years"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(relative(c.date), c.text);
    }
    // A date the span cannot reach counts as now.
    expr::DateTime broken = at(2024, 2, 30);
    EXPECT_EQ(relative(broken), "just now");
}

TEST(Relative, RaisesTheClockReadLevel) {
    FixedClock fixed;
    clock::Override guard(fixed);
    // The level is cleared first, so that the Time found afterwards can only come from relative.
    clock::READ = clock::Reads::None;
    relative(at(2024, 1, 1));
    EXPECT_EQ(clock::READ, clock::Reads::Time);
    auto [text, seen] = clock::seen([] { return relative(at(2024, 1, 1)); });
    EXPECT_EQ(seen.level, clock::Reads::Time);
    // READ outlives the test, so it is put back for those that follow.
    clock::READ = clock::Reads::None;
}

// The current moment is read in the system zone: across the spring change in Berlin an hour of wall clock
// is missing, so a date two civil hours back may be only one real hour away, and it shows as two.
TEST(Relative, InTheSystemZoneAcrossADaylightSavingChange) {
    const date::time_zone* berlin = nullptr;
    try {
        berlin = date::locate_zone("Europe/Berlin");
    } catch (const std::exception&) {
        // locate_zone throws when the database or the zone is missing; that says nothing about the
        // code under test, so the test is skipped.
        GTEST_SKIP() << "no time zone database";
    }
    FixedClock fixed;
    clock::Override guard(fixed);
    fixed.tz = berlin;
    fixed.wall_time = utc(2024, 3, 31, 1, 30, 0);  // 03:30 summer time; 01:30 winter time was one hour ago
    EXPECT_EQ(relative(at(2024, 3, 31, 1, 30)), "2 hours ago");
    EXPECT_EQ(relative(at(2024, 3, 31, 3, 30)), "just now");
    fixed.tz = nullptr;  // UTC
    EXPECT_EQ(relative(at(2024, 3, 31, 1, 30)), "just now");
    EXPECT_EQ(ostrel_core::bases::now_civil(), at(2024, 3, 31, 1, 30));
    fixed.tz = berlin;
    EXPECT_EQ(ostrel_core::bases::now_civil(), at(2024, 3, 31, 3, 30));
    fixed.wall_time = utc(2024, 10, 27, 1, 0, 0) - milliseconds(1);  // 02:59:59.999 summer time, the last
    EXPECT_EQ(ostrel_core::bases::now_civil(), at(2024, 10, 27, 2, 59, 59, 999'000'000));
    fixed.wall_time += milliseconds(1);  // 02:00 winter time
    // Civil times are compared, so 02:59, current a millisecond earlier, now lies ahead of the
    // repeated 02:00.
    EXPECT_EQ(relative(at(2024, 10, 27, 2, 59)), "in 59 minutes");
}

TEST(SliceRange, Bounds) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        std::size_t length;
        std::optional<double> start;
        std::optional<double> end;
        std::size_t from;
        std::size_t to;
    };
    // Negative bounds count from the end and fractions round down: for length 5, -1.5 gives 3.5
    // and so 3. Bounds are clamped to 0 and the length, and an end before the start gives an empty
    // range at the start, as 4 and 2 give 4, 4. NaN counts as 0, and a missing end means the
    // length.
    const Case cases[] = {
        {5, 1, 3, 1, 3},
        {5, -2, std::nullopt, 3, 5},
        {5, 4, 2, 4, 4},
        {5, -1.5, std::nullopt, 3, 5},
        {5, 10, std::nullopt, 5, 5},
        {5, std::nullopt, std::nullopt, 0, 5},
        {5, std::nullopt, -1, 0, 4},
        {5, 1.9, 3.9, 1, 3},
        {5, -100, -99, 0, 0},
        {5, kNaN, kNaN, 0, 0},
        {5, -kInf, kInf, 0, 5},
        {5, kInf, -kInf, 5, 5},
        {5, 1e300, std::nullopt, 5, 5},
        {0, -1, 3, 0, 0},
        {0, std::nullopt, std::nullopt, 0, 0},
        {0, 2, -2, 0, 0},
    };
    for (const Case& c : cases) {
        // A missing bound is traced as -0.5, a value no case uses.
        SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.start.value_or(-0.5)) + " " +
                     std::to_string(c.end.value_or(-0.5)));
        EXPECT_EQ(ostrel_core::bases::slice_range(c.length, c.start, c.end), std::pair(c.from, c.to));
    }
}

}  // namespace dates_test
