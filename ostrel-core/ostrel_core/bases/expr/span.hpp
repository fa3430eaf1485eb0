// Calendar arithmetic of formulas: a date plus or minus a span, spans added, subtracted and compared
// without a reference date, and the span between two dates. Dates range over the years -9999 to 9999 and
// each unit of a span has a limit (the width of that range); every step is checked, nothing overflows, and a
// result outside the limits is one English line of error text, which formulas show as their error.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

// The units of a span, largest first; the index into `Counts` and `kSpanLimits`.
enum class Unit : std::uint8_t { Year, Month, Week, Day, Hour, Minute, Second, Milli, Micro, Nano };
inline constexpr std::size_t kUnits = 10;

// The largest magnitude of each unit, in the order of `Unit`.
inline constexpr std::array<std::int64_t, kUnits> kSpanLimits = {
    19'998,
    239'976,
    1'043'497,
    7'304'484,
    175'307'616,
    10'518'456'960,
    631'107'417'600,
    631'107'417'600'000,
    631'107'417'600'000'000,
    9'223'372'036'854'775'807,
};

// The years dates may have.
inline constexpr int kMinYear = -9999;
inline constexpr int kMaxYear = 9999;

// The signed count of each unit of a span, in the order of `Unit`.
using Counts = std::array<std::int64_t, kUnits>;

// The error texts.
inline constexpr std::string_view kDateOutOfRange = "the date is outside the years -9999 to 9999";
inline constexpr std::string_view kSpanNeedsDate =
    "spans with days, weeks, months or years cannot be added, subtracted or compared without a date";
inline constexpr std::string_view kMixedSigns = "a span cannot hold both positive and negative counts";

// The signed counts of a span.
Counts counts(const Duration& span);

// A span of these counts: all of one sign (zeros aside) and each within its unit's limit. The error names
// the first unit past its limit ("the span's hours exceed the limit of 175307616").
errors::Result<Duration> make_span(const Counts& counts);

// The same span with its sign reversed.
Duration negate(const Duration& span);

// Whether the span counts days or any larger unit.
bool has_calendar_units(const Duration& span);

// Whether a date lies in the years -9999 to 9999 and is a real calendar date and time of day.
bool in_range(const DateTime& at);

// A date (in range) plus a span: years and months first (a day past the new month's end becomes its last
// day: 31 January plus 1 month is the last day of February), then weeks and days, then the time units as an
// exact number of nanoseconds. The result has a time of day when `date` has one or the span counts hours,
// minutes or seconds. Subtracting is adding the negated span.
errors::Result<Date> add(const Date& date, const Duration& span);

// Spans added or subtracted without a reference date: neither may count days or larger units. The result
// is balanced into the larger of the two operands' largest units (1 hour + 90 minutes = 2 hours 30 minutes).
errors::Result<Duration> add(const Duration& a, const Duration& b);
errors::Result<Duration> subtract(const Duration& a, const Duration& b);

// The order of two spans by their length; none when either counts days or larger units.
std::optional<std::strong_ordering> compare(const Duration& a, const Duration& b);

// The span from `from` to `to` (positive when `to` is later) in days, hours, minutes, seconds,
// milliseconds, microseconds and nanoseconds; an error when either date is out of range.
errors::Result<Duration> between(const DateTime& from, const DateTime& to);

}  // namespace ostrel_core::bases::expr
