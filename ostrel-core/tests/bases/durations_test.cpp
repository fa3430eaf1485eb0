/*
 * Checks how text such as `1d 2h` becomes a span of time. Tables of texts go through
 * parse_duration: one compares the result as fmt_dur writes it, the other asks only whether a text
 * at the edge of a unit's range is read. The last test runs the other way, from counts through
 * make_span and fmt_dur back to parse_duration, and wants the same span again.
 */
#include "ostrel_core/bases/durations.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/span.hpp"

namespace durations_test {

namespace expr = ostrel_core::bases::expr;
using ostrel_core::bases::parse_duration;

TEST(ParseDuration, Reads) {
    struct Case {
        const char* text;
        const char* span;  // as fmt_dur shows it; none: unreadable
    };
    // A fraction is carried into smaller units and has to come out whole: 1.5w is 1 week and 3.5
    // days, so 3 days 12 hours, while 1.1y would leave 1.2 months and is refused. Months and
    // seconds take no fraction but zero. A leading minus covers the later parts too, and mixed
    // signs are refused.
    const Case cases[] = {
        {"90m", "90 minutes"},
        {"1 day 2 hours", "1 day 2 hours"},
        {"1d 2h", "1 day 2 hours"},
        {"1d,2h", "1 day 2 hours"},
        {"1d, 2h", "1 day 2 hours"},
        {"1d2h", "1 day 2 hours"},
        {" \u2003 2h ,, ", "2 hours"},
        {"2h 1d 1h", "1 day 3 hours"},
        {"1h 1h", "2 hours"},
        {"3M 2m", "3 months 2 minutes"},
        {"1 year 2 months 3 weeks 4 days 5 hours 6 minutes 7 seconds",
         "1 year 2 months 3 weeks 4 days 5 hours 6 minutes 7 seconds"},
        {"1y 1w 1d 1h 1m 1s", "1 year 1 week 1 day 1 hour 1 minute 1 second"},
        {"-1d 2h", "-1 day -2 hours"},
        {"-1d -2h", "-1 day -2 hours"},
        {"- 1d", "-1 day"},
        {"+1d +2h", "1 day 2 hours"},
        {"1d -2h", nullptr},
        {"-1d +2h", nullptr},
        {"-0s", "0 seconds"},
        {"0s", "0 seconds"},
        {"-1.5h", "-1 hour -30 minutes"},
        {"1.5y", "1 year 6 months"},
        {"1.25y", "1 year 3 months"},
        {"1.1y", nullptr},
        {"1.5M", nullptr},
        {"1.0M", "1 month"},
        {"1.5w", "1 week 3 days 12 hours"},
        {"1.5d", "1 day 12 hours"},
        {"0.01h", "36 seconds"},
        {".5m", "30 seconds"},
        {"5.h", "5 hours"},
        {"1.5s", nullptr},
        {"1.0s", "1 second"},
        {"1.000000000000000000000000s", "1 second"},
        {"0.000000000000000001w", nullptr},
        {"0.0000000000000000001w", nullptr},  // 19 fraction digits
        {"1.5", nullptr},
        {"5", nullptr},
        {".", nullptr},
        {".h", nullptr},
        {"1..5h", nullptr},
        {"1.5.3h", nullptr},
        {" ,1d", nullptr},
        {"2 Days", nullptr},
        {"1 min", nullptr},
        {"2 hrs", nullptr},
        {"3 D", nullptr},
        {"P1D", nullptr},
        {"1dd", nullptr},
        {"1d x", nullptr},
        {"1hé", nullptr},  // the run of letters is "hé"
        {"1h1", nullptr},
        {"", nullptr},
        {" \n ", nullptr},
        {"-", nullptr},
        {"1d;2h", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = parse_duration(c.text);
        // On a mismatch the test ends here, so a text that is read against expectation never
        // reaches the comparison below with a null span.
        ASSERT_EQ(got.has_value(), c.span != nullptr);
        if (got) {
            EXPECT_EQ(expr::fmt_dur(*got), c.span);
        }
    }
}

TEST(ParseDuration, Limits) {
    struct Case {
        std::string text;
        bool reads;
    };
    // The limits agree with each other: 19998 years are 239976 months, and 7304484 days are
    // 175307616 hours or 631107417600 seconds. Parts of the same unit count together, so one more
    // second after the largest count fails. 19998.5y passes because its half year counts as 6
    // months.
    const Case cases[] = {
        {"19998y", true},
        {"19999y", false},
        {"-19998y", true},
        {"239976M", true},
        {"239977M", false},
        {"19997y 12M", true},  // each unit within its own limit
        {"1043497w", true},
        {"1043498w", false},
        {"7304484d", true},
        {"7304485d", false},
        {"175307616h", true},
        {"175307617h", false},
        {"10518456960m", true},
        {"10518456961m", false},
        {"631107417600s", true},
        {"631107417601s", false},
        {"631107417600s 1s", false},
        {"9223372036854775807s", false},
        {"9223372036854775808s", false},
        {"9223372036854775807s 9223372036854775807s", false},
        {"1.5 9999999999999999999s", false},
        {"99999999999999999999999999999999h", false},
        {"175307615.99d", false},
        {"7304483.5d", true},
        {"1043497.5w", true},  // the carried days stay apart from the weeks
        {"19998.5y", true},
        {std::string(100000, '9') + "h", false},
    };
    for (const Case& c : cases) {
        // One text has 100,000 digits; the cut keeps a failure message readable.
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(parse_duration(c.text).has_value(), c.reads);
    }
}

// What fmt_dur writes, parse_duration reads back unchanged.
TEST(ParseDuration, ReadsWhatDisplayWrites) {
    using expr::Unit;
    // The third row holds the negative limit of all seven units at once, which works because each
    // unit is limited by itself. The row with 90 minutes must not turn into 1 hour 30 minutes on
    // the way.
    const expr::Counts spans[] = {
        {},
        {1, 2, 3, 4, 5, 6, 7, 0, 0, 0},
        {-19998, -239976, -1043497, -7304484, -175307616, -10518456960, -631107417600, 0, 0, 0},
        {0, 0, 0, 0, 0, 90, 0, 0, 0, 0},
        {0, 0, 0, -1, 0, 0, -1, 0, 0, 0},
    };
    for (const expr::Counts& c : spans) {
        auto span = expr::make_span(c);
        ASSERT_TRUE(span);
        const std::string text = expr::fmt_dur(*span);
        SCOPED_TRACE(text);
        auto back = parse_duration(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, *span);
    }
}

}  // namespace durations_test
