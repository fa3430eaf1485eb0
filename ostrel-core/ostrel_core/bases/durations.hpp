// Durations of formulas read from text: «90m», «1 day 2 hours», «-1.5h», «1d,2h».
#pragma once

#include <optional>
#include <string_view>

#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases {

// A text (trimmed) as a span: one or more parts, each an optional sign, a number (digits with at most one
// ".") and a unit (y/year/years, M/month/months, w/week/weeks, d/day/days, h/hour/hours, m/minute/minutes,
// s/second/seconds; letter case counts), parts separated by commas and blanks. A part without a sign takes
// the first part's; a different sign is unreadable. Fractions are carried to smaller units and must come out
// whole: «1.5y» is 1 year 6 months, «1.5d» 1 day 12 hours, «1.1y», «1.5M» and «1.5s» are unreadable. None
// for anything else, or when a count passes its unit's limit.
std::optional<expr::Duration> parse_duration(std::string_view text);

}  // namespace ostrel_core::bases
