// A clock that a test moves by hand, put in place for the test's scope (timed saving, own-write windows).
#pragma once

#include <chrono>

#include "ostrel_core/clock/clock.hpp"

namespace ostrel_test {

class FakeClock final : public ostrel_core::clock::Source {
  public:
    FakeClock() : guard_(*this) {}

    ostrel_core::clock::SysTime wall_time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 13};
    // Far from the zero instant, so that "a second ago" exists.
    ostrel_core::clock::Instant instant_time = ostrel_core::clock::Instant{} + std::chrono::hours(1000);

    ostrel_core::clock::SysTime wall() const override { return wall_time; }
    ostrel_core::clock::Instant instant() const override { return instant_time; }
    const date::time_zone* zone() const override { return nullptr; }

    void advance(std::chrono::nanoseconds d) {
        wall_time += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
        instant_time += d;
    }

  private:
    ostrel_core::clock::Override guard_;
};

}  // namespace ostrel_test
