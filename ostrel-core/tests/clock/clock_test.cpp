#include "ostrel_core/clock/clock.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace clock_test {

using namespace std::chrono;
using namespace std::chrono_literals;
namespace clock = ostrel_core::clock;
using clock::Reads;

// A clock the test moves by hand, in a zone the test chooses.
class FakeSource final : public clock::Source {
  public:
    clock::SysTime wall_time;
    clock::Instant instant_time{};
    const date::time_zone* tz = nullptr;

    clock::SysTime wall() const override { return wall_time; }
    clock::Instant instant() const override { return instant_time; }
    const date::time_zone* zone() const override { return tz; }

    void advance(nanoseconds d) {
        wall_time += duration_cast<system_clock::duration>(d);
        instant_time += d;
    }
};

clock::SysTime utc_at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return std::chrono::sys_days{std::chrono::year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

class Clock : public ::testing::Test {
  protected:
    FakeSource fake;
    clock::Override guard{fake};

    void SetUp() override { clock::READ = Reads::None; }

    // Computes a value that reads the clock at `level`, taking `took` on the fake clock.
    clock::Seen compute(Reads level, nanoseconds took = 0ns) {
        return clock::seen([&] {
                   clock::read(level);
                   fake.advance(took);
                   return 0;
               })
            .second;
    }
};

TEST_F(Clock, ValueWithoutClockIsNeverDue) {
    fake.wall_time = utc_at(2024, 5, 1, 23, 59, 59);
    clock::Seen s = compute(Reads::None, 300ms);
    fake.advance(hours{48});
    EXPECT_FALSE(s.stale());
    EXPECT_FALSE(s.due());
    EXPECT_EQ(s.due_in(), std::nullopt);
    EXPECT_EQ(s.not_before, std::nullopt);
}

TEST_F(Clock, DateValueAcrossMidnight) {
    fake.wall_time = utc_at(2024, 5, 1, 23, 59, 30);
    clock::Seen s = compute(Reads::Date);
    EXPECT_EQ(s.due_in(), nanoseconds{30s});
    fake.advance(29s);
    EXPECT_FALSE(s.stale());
    fake.advance(1s);
    EXPECT_TRUE(s.stale());
    EXPECT_TRUE(s.due());
    EXPECT_EQ(s.due_in(), nanoseconds{0});
}

TEST_F(Clock, DateValueWaitsAtMostAnHour) {
    fake.wall_time = utc_at(2024, 5, 1, 10, 0, 0);
    clock::Seen s = compute(Reads::Date);
    EXPECT_EQ(s.due_in(), nanoseconds{1h});
}

TEST_F(Clock, TimeValueIsDueAtTheNextSecond) {
    fake.wall_time = utc_at(2024, 5, 1, 10, 0, 0) + 250ms;
    clock::Seen s = compute(Reads::Time);
    EXPECT_EQ(s.due_in(), nanoseconds{750ms});
    fake.advance(700ms);
    EXPECT_FALSE(s.stale());
    fake.advance(50ms);
    EXPECT_TRUE(s.due());
}

TEST_F(Clock, SlowComputationIsNotRepeatedTooSoon) {
    fake.wall_time = utc_at(2024, 5, 1, 10, 0, 0) + 900ms;
    clock::Seen s = compute(Reads::Time, 200ms);  // ends at 10:00:01.100
    ASSERT_TRUE(s.not_before);
    EXPECT_TRUE(s.stale());
    EXPECT_FALSE(s.due());
    EXPECT_EQ(s.due_in(), nanoseconds{200ms});
    fake.advance(199ms);
    EXPECT_FALSE(s.due());
    fake.advance(1ms);
    EXPECT_TRUE(s.due());
    // The threshold: 50 ms counts as slow, 49 ms does not.
    EXPECT_TRUE(compute(Reads::Date, 50ms).not_before);
    EXPECT_FALSE(compute(Reads::Date, 49ms).not_before);
}

TEST_F(Clock, NestedComputationsPassTheirReadsOut) {
    fake.wall_time = utc_at(2024, 5, 1, 10, 0, 0);
    auto [inner_level, outer] = clock::seen([&] {
        auto inner = clock::seen([] {
            clock::read(Reads::Date);
            return 1;
        });
        return inner.second.level;
    });
    EXPECT_EQ(inner_level, Reads::Date);
    EXPECT_EQ(outer.level, Reads::Date);
    EXPECT_EQ(clock::READ, Reads::Date);  // the outer computation's reads reach its caller as well
    clock::READ = Reads::Time;
    clock::Seen quiet = compute(Reads::None);
    EXPECT_EQ(quiet.level, Reads::None);
    EXPECT_EQ(clock::READ, Reads::Time);  // never lowered by a computation that read less
}

TEST_F(Clock, ChangeOfTimeZoneMakesADateValueStale) {
    fake.wall_time = utc_at(2024, 5, 1, 23, 0, 0);
    clock::Seen s = compute(Reads::Date);
    EXPECT_FALSE(s.stale());
    fake.tz = date::locate_zone("Europe/Berlin");  // 01:00 of 2 May there
    EXPECT_TRUE(s.stale());
}

// Santiago de Chile leaves summer time at midnight: 6 April 2024 has the hour 23:00 twice, so that day
// lasts 25 hours; 8 September 2024 has no 00:00, so 7 September lasts 23 hours.
TEST_F(Clock, NextDayInADaylightSavingChange) {
    fake.tz = date::locate_zone("America/Santiago");
    fake.wall_time = utc_at(2024, 4, 7, 2, 30, 0);  // 23:30 at -03, the first time
    clock::Seen first = compute(Reads::Date);
    EXPECT_EQ(first.due_in(), nanoseconds{1h});  // 1 h 30 min to the next day, capped
    fake.advance(1h);                            // 23:30 at -04, the second time: still 6 April
    EXPECT_FALSE(first.stale());
    EXPECT_EQ(first.due_in(), nanoseconds{30min});
    fake.advance(30min);
    EXPECT_TRUE(first.due());

    fake.wall_time = utc_at(2024, 9, 8, 3, 30, 0);  // 7 September 23:30 at -04
    clock::Seen spring = compute(Reads::Date);
    EXPECT_EQ(spring.due_in(), nanoseconds{30min});  // the day ends at 01:00 of 8 September
    fake.advance(30min);
    EXPECT_TRUE(spring.due());
    auto local = clock::now();
    EXPECT_EQ(floor<minutes>(local - floor<days>(local)), minutes{60});
}

TEST_F(Clock, TextsAndUnixTime) {
    fake.tz = date::locate_zone("Asia/Tokyo");
    fake.wall_time = utc_at(2024, 12, 31, 15, 4, 59);
    EXPECT_EQ(clock::date_time(), (std::pair<std::string, std::string>{"2025-01-01", "00:04"}));
    EXPECT_EQ(clock::unix_now(), 1735657499);
    fake.wall_time = utc_at(1969, 12, 31, 23, 0, 0);
    EXPECT_EQ(clock::unix_now(), 0);
    fake.tz = nullptr;  // no zone: offset zero
    fake.wall_time = utc_at(2024, 2, 29, 9, 5, 0);
    EXPECT_EQ(clock::date_time(), (std::pair<std::string, std::string>{"2024-02-29", "09:05"}));
}

TEST_F(Clock, Stamps) {
    clock::LocalTime t{local_days{year{2024} / 5 / 1} + hours{13} + minutes{2} + seconds{3} + 400ms};
    EXPECT_EQ(clock::stamp(Reads::None, t), std::nullopt);
    auto day = clock::stamp(Reads::Date, t);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->date, year{2024} / 5 / 1);
    EXPECT_EQ(day->time, std::nullopt);
    auto second = clock::stamp(Reads::Time, t);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->time, seconds{13 * 3600 + 2 * 60 + 3});
    EXPECT_EQ(second, clock::stamp(Reads::Time, t + 500ms));
    EXPECT_NE(second, clock::stamp(Reads::Time, t + 600ms));
}

// A TZ that is a rule in the POSIX form, which no zone file names, gives the local time of that rule, as
// the C library reads it (the daily note's date and the clock follow it); a zone's name is no rule.
TEST(SystemZone, ARuleInTzIsReadAsTheCLibraryReadsIt) {
    const char* old = std::getenv("TZ");
    std::string saved = old != nullptr ? old : "";
    struct Case {
        const char* tz;
        seconds offset;
    };
    const Case cases[] = {
        {"XYZ-14", 14h},
        {"IST-5:30", 5h + 30min},
        {":<+0545>-5:45", 5h + 45min},
        {"ABC+3", -3h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        EXPECT_TRUE(clock::tz_rule(c.tz));
        setenv("TZ", c.tz, 1);
        const auto before = system_clock::now();
        const clock::LocalTime local = clock::now();
        const auto after = system_clock::now();
        EXPECT_GE(local.time_since_epoch(), before.time_since_epoch() + c.offset - 1s);
        EXPECT_LE(local.time_since_epoch(), after.time_since_epoch() + c.offset);
    }
    for (const char* name : {"Asia/Tokyo", "UTC", ":Europe/Berlin", "XY-1", "Nowhere/Atlantis", ""}) {
        EXPECT_FALSE(clock::tz_rule(name)) << name;
    }
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

// The system zone follows TZ, which date's own lookup ignores.
TEST(SystemZone, HonoursTz) {
    const char* old = std::getenv("TZ");
    std::string saved = old != nullptr ? old : "";
    struct Case {
        const char* tz;
        const char* zone;
    };
    const Case cases[] = {
        {"Asia/Tokyo", "Asia/Tokyo"},
        {":Europe/Berlin", "Europe/Berlin"},
        {"/usr/share/zoneinfo/America/Santiago", "America/Santiago"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        const date::time_zone* zone = clock::system_zone();
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->name(), c.zone);
    }
    setenv("TZ", "", 1);
    const date::time_zone* utc = clock::system_zone();
    ASSERT_NE(utc, nullptr);
    EXPECT_EQ(utc->get_info(system_clock::now()).offset, 0s);
    setenv("TZ", "Nowhere/Atlantis", 1);
    const date::time_zone* fallback = clock::system_zone();  // /etc/localtime's zone, else UTC
    unsetenv("TZ");
    EXPECT_EQ(fallback, clock::system_zone());
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    }
}

}  // namespace clock_test
