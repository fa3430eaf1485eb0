// A wall clock the test sets and moves by hand, in a zone the test chooses (null: offset zero); in place
// for the whole process while the `FixedClock` lives.
#pragma once

#include <chrono>
#include <cstdint>

#include "ostrel_core/clock/clock.hpp"

namespace ostrel_test {

class FakeWall final : public ostrel_core::clock::Source {
  public:
    ostrel_core::clock::SysTime wall_time{};
    ostrel_core::clock::Instant instant_time{};
    const date::time_zone* tz = nullptr;

    ostrel_core::clock::SysTime wall() const override { return wall_time; }
    ostrel_core::clock::Instant instant() const override { return instant_time; }
    const date::time_zone* zone() const override { return tz; }

    void set_unix(std::int64_t seconds) {
        wall_time = ostrel_core::clock::SysTime(std::chrono::seconds(seconds));
    }
    void advance(std::chrono::seconds d) {
        wall_time += d;
        instant_time += d;
    }
};

class FixedClock {
  public:
    explicit FixedClock(std::int64_t unix_seconds = 1'700'000'000) { wall.set_unix(unix_seconds); }

    FakeWall wall;

  private:
    ostrel_core::clock::Override guard_{wall};
};

}  // namespace ostrel_test
