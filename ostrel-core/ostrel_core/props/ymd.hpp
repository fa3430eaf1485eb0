// The calendar date at the start of a property's text, for the few sources that reckon with dates; apart
// from kind.hpp so that the many sources including that do not parse the calendar of <chrono>.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace ostrel_core::props {

// The date read from the fixed positions of the first ten bytes (year 0-3, month 5-6, day 8-9), when it
// exists in the calendar.
std::optional<std::chrono::year_month_day> ymd(std::string_view text);

}  // namespace ostrel_core::props
