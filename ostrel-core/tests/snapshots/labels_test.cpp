/*
 * Checks how snapshot times become labels: minutes in the clock's time zone, an empty text outside
 * the date range, and numbers for labels that repeat.
 */
#include "ostrel_core/snapshots/labels.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/wall_clock.hpp"

namespace labels_test {

namespace snapshots = ostrel_core::snapshots;

TEST(FmtTs, LocalMinutesInsideTheDateRange) {
    ostrel_test::FixedClock clock;
    struct Case {
        std::int64_t t;
        std::string expected;
    };
    // Seconds are dropped, not rounded: 1714558559 is 10:15:59. A time before 1970 goes down to
    // the minute it lies in, so -1 is 23:59 of the day before.
    const Case cases[] = {
        {0, "1970-01-01 00:00"},  {1714558559, "2024-05-01 10:15"},
        {-1, "1969-12-31 23:59"}, {253402300799, "9999-12-31 23:59"},
        {253402300800, ""},       {INT64_MAX, ""},
        {INT64_MIN, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(snapshots::fmt_ts(c.t), c.expected);
    }
}

TEST(FmtTs, FollowsTheTimeZone) {
    ostrel_test::FixedClock clock;
    try {
        clock.wall.tz = date::locate_zone("Europe/Berlin");
    } catch (const std::exception&) {
        // locate_zone throws where the system has no zone data, which says nothing about fmt_ts.
        GTEST_SKIP() << "no time zone data";
    }
    EXPECT_EQ(snapshots::fmt_ts(1714558559), "2024-05-01 12:15");
}

TEST(SnapLabels, RepeatsOfALabelAreNumbered) {
    ostrel_test::FixedClock clock;
    // These are 10:15:00, 10:15:10, 10:17:00 and 10:15:59; the count goes on past the different
    // label in between.
    const std::vector<std::int64_t> times{1714558500, 1714558510, 1714558620, 1714558559};
    EXPECT_EQ(snapshots::snap_labels(times),
              (std::vector<std::string>{"2024-05-01 10:15", "2024-05-01 10:15 (2)", "2024-05-01 10:17",
                                        "2024-05-01 10:15 (3)"}));
}

}  // namespace labels_test
