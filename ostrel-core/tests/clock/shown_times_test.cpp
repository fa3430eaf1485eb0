// Every local date-time the program shows for an instant comes from the one zone the clock gives, a TZ
// rule in the POSIX form included: a file's facts, snapshot and commit labels, formulas' file dates and
// the instant a formula's date stands for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/globals.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/content/facts.hpp"
#include "ostrel_core/snapshots/labels.hpp"
#include "support/temp_folder.hpp"

namespace shown_times_test {

using namespace std::chrono;
namespace bases = ostrel_core::bases;
namespace expr = ostrel_core::bases::expr;

// TZ set for the test's span, then put back as it was (the C library told of both).
class TzFor {
  public:
    explicit TzFor(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        had_ = std::getenv("TZ") != nullptr;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TzFor() {
        if (had_) {
            ::setenv("TZ", saved_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TzFor(const TzFor&) = delete;
    TzFor& operator=(const TzFor&) = delete;

  private:
    std::string saved_;
    bool had_ = false;
};

std::int64_t unix_at(int y, unsigned mo, unsigned d, int h, int mi) {
    return sys_seconds{sys_days{year{y} / mo / d} + hours{h} + minutes{mi}}.time_since_epoch().count();
}

// The rules below are far from any zone file's offsets at these instants (/etc/localtime's included, UTC
// on most machines): what follows the file rather than the rule shows another time.
TEST(ShownTimes, ARuleInTzDatesEveryInstantShown) {
    const char* const kEastern = "EST5EDT,M3.2.0,M11.1.0";
    struct Case {
        const char* tz;
        std::int64_t at;      // the instant, Unix seconds
        const char* shown;    // its local time as shown
        std::int64_t placed;  // the instant that local time stands for, back in a formula
    };
    const std::int64_t fall_first = unix_at(2026, 11, 1, 5, 30);  // 01:30 EDT
    const Case cases[] = {
        {"<+0330>-3:30", unix_at(2026, 1, 1, 0, 0), "2026-01-01 03:30", unix_at(2026, 1, 1, 0, 0)},
        {"<+0330>-3:30", unix_at(2025, 12, 31, 20, 29), "2025-12-31 23:59", unix_at(2025, 12, 31, 20, 29)},
        {"<-0930>9:30", unix_at(2026, 7, 20, 20, 17), "2026-07-20 10:47", unix_at(2026, 7, 20, 20, 17)},
        // Across the spring change (02:00 EST becomes 03:00 EDT at 07:00 UTC).
        {kEastern, unix_at(2026, 3, 8, 6, 59), "2026-03-08 01:59", unix_at(2026, 3, 8, 6, 59)},
        {kEastern, unix_at(2026, 3, 8, 7, 0), "2026-03-08 03:00", unix_at(2026, 3, 8, 7, 0)},
        {kEastern, unix_at(2026, 3, 9, 3, 30), "2026-03-08 23:30", unix_at(2026, 3, 9, 3, 30)},
        // Across the autumn change (02:00 EDT becomes 01:00 EST at 06:00 UTC): 01:30 comes twice and stands
        // for the first.
        {kEastern, fall_first, "2026-11-01 01:30", fall_first},
        {kEastern, unix_at(2026, 11, 1, 6, 30), "2026-11-01 01:30", fall_first},
        {kEastern, unix_at(2026, 11, 1, 7, 0), "2026-11-01 02:00", unix_at(2026, 11, 1, 7, 0)},
    };
    ostrel_test::TempFolder tmp;
    const ostrel_core::paths::Path file = tmp.path("a.pdf");
    ostrel_test::put_file(file, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.shown);
        TzFor tz(c.tz);
        // Snapshot labels, and the commits of a file's history, which share them.
        EXPECT_EQ(ostrel_core::snapshots::fmt_ts(c.at), c.shown);
        // A file's facts.
        const struct timespec times[2] = {{c.at, 0}, {c.at, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.bytes().c_str(), times, 0), 0);
        const auto facts = ostrel_core::content::facts(file);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->modified, c.shown);
        // A formula's file.mtime and file.ctime (the same road for both).
        const system_clock::time_point point{seconds{c.at}};
        const auto date = bases::FileDates()(point);
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(bases::format_date(*date, "YYYY-MM-DD HH:mm"), c.shown);
        EXPECT_EQ(bases::to_datetime(point), date);
        // number() of that date: the instant again.
        EXPECT_EQ(expr::epoch_millis(*date), static_cast<double>(c.placed) * 1000);
    }
    // A local time the spring change skips stands for the instant after the change.
    TzFor tz(kEastern);
    EXPECT_EQ(expr::epoch_millis(expr::DateTime{.year = 2026, .month = 3, .day = 8, .hour = 2, .minute = 30}),
              static_cast<double>(unix_at(2026, 3, 8, 7, 30)) * 1000);
}

}  // namespace shown_times_test
