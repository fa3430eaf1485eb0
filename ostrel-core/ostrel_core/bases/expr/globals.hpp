// The global functions of formulas (`Env::global`): if, now, today, date, duration, number, list, link,
// image, file, max, min, random, escapeHTML, html and icon. Besides `Env::global`, the two pieces of it
// that read the zone or the clock, for callers and tests.
#pragma once

#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/clock/instant.hpp"

namespace ostrel_core::bases::expr {

// The moment of a civil date-time placed as the clock's source places local times (`offset_of_local`), in
// milliseconds since 1970-01-01 00:00 UTC, the nanoseconds cut toward zero. A wall-clock time the zone skips
// takes the later instant (the offset from before the gap), one it repeats the earlier; a date-time that
// cannot be placed gives 0.
double epoch_millis(const DateTime& at);

// What random() gives at the wall-clock time `t`: the nanoseconds of its second, modulo 1,000,000, divided
// by 1,000,000; in [0, 1) for any time, before 1970 too.
double random_at(clock::SysTime t);

}  // namespace ostrel_core::bases::expr
