// The two time points of the clock, apart from its time zones: headers that only hold or compare times
// include this instead of clock.hpp, which brings in the time-zone database.
#pragma once

#include <chrono>

namespace ostrel_core::clock {

// A point of the monotonic clock (intervals, debouncing, own-write windows).
using Instant = std::chrono::steady_clock::time_point;
// A point of the wall clock.
using SysTime = std::chrono::system_clock::time_point;

}  // namespace ostrel_core::clock
