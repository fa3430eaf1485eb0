/*
 * Works on dates and spans as plain integers. A date becomes a day number plus nanoseconds of the
 * day, a span becomes signed counts per unit, and sums of time are taken in 128 bits so that
 * limits are checked before anything is narrowed. Adding a span to a date moves the month first,
 * then the day number, then carries whole days out of the time of day, and converts back. Span
 * results that need no date go through balance and end in make_span, which enforces the single
 * sign and the unit limits.
 */
#include "ostrel_core/bases/expr/span.hpp"

#include <algorithm>

#include "ostrel_core/bases/expr/fault.hpp"

namespace ostrel_core::bases::expr {

namespace {

// Wide enough for any span in nanoseconds (hours alone reach 6.3e20) and any distance between two dates.
__extension__ typedef __int128 Wide;

constexpr std::int64_t kNanosPerDay = 86'400'000'000'000;

// Nanoseconds per unit, for weeks and smaller (years and months have no fixed length).
constexpr std::array<std::int64_t, kUnits> kNanos = {
    0,     0, 7 * kNanosPerDay, kNanosPerDay, 3'600'000'000'000, 60'000'000'000, 1'000'000'000, 1'000'000,
    1'000, 1,
};

constexpr std::array<std::string_view, kUnits> kUnitNames = {
    "years",   "months",  "weeks",        "days",         "hours",
    "minutes", "seconds", "milliseconds", "microseconds", "nanoseconds",
};

// The value of a unit doubles as its index in the per-unit tables, so the enum and those tables
// must keep the same order.
std::size_t at(Unit u) {
    return static_cast<std::size_t>(u);
}

// Days since 1970-01-01 of a proleptic Gregorian date (any year that fits), and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March here, so January and February belong to the year before and a
    // leap day is the last day of its year.
    y -= m <= 2 ? 1 : 0;
    // Division cuts toward zero, so negative years are shifted first to round down: year -1 gives
    // era -1 and year 399 of that era.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 from 1 March of year 0 to
    // 1970-01-01. That date itself has era 4 and day 135080 of the era: 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. Day 1460, the leap day
    // closing the fourth year, becomes 1459 and stays in year 3; a plain division would give 4.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, the inverse of the day formula in days_from_civil; January and
    // February (10 and 11) get their calendar year back in the return below.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool is_leap(std::int64_t y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// The month must be 1 to 12, as it indexes the table without a check.
unsigned last_day(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

bool year_ok(std::int64_t y) {
    return y >= kMinYear && y <= kMaxYear;
}

Wide time_of_day_nanos(const DateTime& t) {
    return Wide(t.hour) * kNanos[at(Unit::Hour)] + Wide(t.minute) * kNanos[at(Unit::Minute)] +
           Wide(t.second) * kNanos[at(Unit::Second)] + t.nanos;
}

// The product is taken in 128 bits because 64-bit nanoseconds cover only about 292 years to each
// side of 1970.
Wide nanos_of(const DateTime& t) {
    return Wide(days_from_civil(t.year, t.month, t.day)) * kNanosPerDay + time_of_day_nanos(t);
}

// The nanoseconds of the units from hours down.
Wide time_nanos(const Counts& c) {
    Wide sum = 0;
    for (std::size_t u = at(Unit::Hour); u < kUnits; ++u) sum += Wide(c[u]) * kNanos[u];
    return sum;
}

// The largest unit with a count; nanoseconds for the zero span.
Unit largest_unit(const Counts& c) {
    for (std::size_t u = 0; u < kUnits; ++u) {
        if (c[u] != 0) return static_cast<Unit>(u);
    }
    return Unit::Nano;
}

// A span of `total` nanoseconds with no unit above `largest` (days or smaller), each unit taking as many as
// fit.
errors::Result<Duration> balance(Wide total, Unit largest) {
    Counts c{};
    // The split runs on the magnitude and the sign goes back onto each count, so the counts never
    // mix signs: -90 minutes with hours as the largest unit gives -1 hour and -30 minutes.
    const bool negative = total < 0;
    Wide rest = negative ? -total : total;
    // Starting no higher than days keeps the loop away from the zero entries of years and months,
    // which would be divided by.
    for (std::size_t u = std::max(at(largest), at(Unit::Day)); u < kUnits; ++u) {
        Wide n = rest / kNanos[u];
        rest -= n * kNanos[u];
        // Compared before the cast to 64 bits: two spans of 9223372036854775807 nanoseconds add up
        // to more than that type holds and fail here.
        if (n > kSpanLimits[u]) {
            return fault("the span's " + std::string(kUnitNames[u]) + " exceed the limit of " +
                         std::to_string(kSpanLimits[u]));
        }
        c[u] = static_cast<std::int64_t>(negative ? -n : n);
    }
    return make_span(c);
}

}  // namespace

// The one stored sign multiplies each magnitude, so a span of sign 0 gives zeros. Nanoseconds
// above INT64_MAX are capped before the cast, which would turn them negative.
Counts counts(const Duration& s) {
    const std::int64_t sign = s.sign;
    // Each magnitude is within its limit, so the products fit.
    return {
        sign * static_cast<std::int64_t>(s.years),
        sign * static_cast<std::int64_t>(s.months),
        sign * static_cast<std::int64_t>(s.weeks),
        sign * static_cast<std::int64_t>(s.days),
        sign * static_cast<std::int64_t>(s.hours),
        sign * static_cast<std::int64_t>(s.minutes),
        sign * static_cast<std::int64_t>(s.seconds),
        sign * static_cast<std::int64_t>(s.millis),
        sign * static_cast<std::int64_t>(s.micros),
        sign * static_cast<std::int64_t>(std::min<std::uint64_t>(s.nanos, INT64_MAX)),
    };
}

errors::Result<Duration> make_span(const Counts& c) {
    // The first non-zero count sets the sign and later ones must match it; if all are zero it
    // stays 0.
    std::int8_t sign = 0;
    for (std::size_t u = 0; u < kUnits; ++u) {
        if (c[u] == 0) continue;
        std::int8_t s = c[u] < 0 ? -1 : 1;
        if (sign != 0 && s != sign) return fault(std::string(kMixedSigns));
        sign = s;
        // -INT64_MIN does not exist; its magnitude is past every limit anyway.
        if (c[u] == INT64_MIN || (c[u] < 0 ? -c[u] : c[u]) > kSpanLimits[u]) {
            return fault("the span's " + std::string(kUnitNames[u]) + " exceed the limit of " +
                         std::to_string(kSpanLimits[u]));
        }
    }
    // Negating cannot overflow here, as the loop has already refused INT64_MIN. The limits also
    // make the narrowing casts below exact.
    auto mag = [&](Unit u) { return static_cast<std::uint64_t>(c[at(u)] < 0 ? -c[at(u)] : c[at(u)]); };
    Duration d;
    d.sign = sign;
    d.years = static_cast<std::uint16_t>(mag(Unit::Year));
    d.months = static_cast<std::uint32_t>(mag(Unit::Month));
    d.weeks = static_cast<std::uint32_t>(mag(Unit::Week));
    d.days = static_cast<std::uint32_t>(mag(Unit::Day));
    d.hours = static_cast<std::uint32_t>(mag(Unit::Hour));
    d.minutes = mag(Unit::Minute);
    d.seconds = mag(Unit::Second);
    d.millis = mag(Unit::Milli);
    d.micros = mag(Unit::Micro);
    d.nanos = mag(Unit::Nano);
    return d;
}

Duration negate(const Duration& span) {
    Duration d = span;
    d.sign = static_cast<std::int8_t>(-d.sign);
    return d;
}

bool has_calendar_units(const Duration& s) {
    return s.years != 0 || s.months != 0 || s.weeks != 0 || s.days != 0;
}

bool in_range(const DateTime& t) {
    // The month is tested before last_day uses it as an index, so the order of these conditions
    // matters.
    return year_ok(t.year) && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= last_day(t.year, t.month) && t.hour < 24 && t.minute < 60 && t.second < 60 &&
           t.nanos < 1'000'000'000;
}

errors::Result<Date> add(const Date& date, const Duration& span) {
    if (!in_range(date.at)) return fault(std::string(kDateOutOfRange));
    const Counts c = counts(span);
    DateTime t = date.at;
    // Years and months: a month count, the day cut to the new month's length.
    const std::int64_t months =
        std::int64_t(t.year) * 12 + (t.month - 1) + c[at(Unit::Year)] * 12 + c[at(Unit::Month)];
    // Rounds down for negative totals, which keeps the month within 1 to 12: a total of -1 gives
    // year -1 and month 12.
    std::int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
    const unsigned month = static_cast<unsigned>(months - year * 12 + 1);
    // The counts of a span share one sign, so weeks, days or hours could not bring a year back
    // that is already out of range.
    if (!year_ok(year)) return fault(std::string(kDateOutOfRange));
    const unsigned day = std::min<unsigned>(t.day, last_day(year, month));
    // Then weeks and days, then the time units; civil days are all 24 hours long.
    std::int64_t days = days_from_civil(year, month, day) + c[at(Unit::Week)] * 7 + c[at(Unit::Day)];
    const Wide nanos = time_of_day_nanos(t) + time_nanos(c);
    Wide carry = nanos / kNanosPerDay;
    Wide tod = nanos % kNanosPerDay;
    // The remainder of a negative total is negative. 01:00 minus 2 hours leaves -1 hour and carry
    // 0, which becomes 23:00 with carry -1, the day before.
    if (tod < 0) {
        tod += kNanosPerDay;
        carry -= 1;
    }
    const Wide all_days = Wide(days) + carry;
    const std::int64_t lo = days_from_civil(kMinYear, 1, 1);
    const std::int64_t hi = days_from_civil(kMaxYear, 12, 31);
    if (all_days < lo || all_days > hi) return fault(std::string(kDateOutOfRange));
    days = static_cast<std::int64_t>(all_days);
    const Civil civil = civil_from_days(days);
    const auto ns = static_cast<std::int64_t>(tod);
    Date out;
    out.at.year = static_cast<std::int32_t>(civil.year);
    out.at.month = static_cast<std::uint8_t>(civil.month);
    out.at.day = static_cast<std::uint8_t>(civil.day);
    out.at.hour = static_cast<std::uint8_t>(ns / kNanos[at(Unit::Hour)]);
    out.at.minute = static_cast<std::uint8_t>(ns % kNanos[at(Unit::Hour)] / kNanos[at(Unit::Minute)]);
    out.at.second = static_cast<std::uint8_t>(ns % kNanos[at(Unit::Minute)] / kNanos[at(Unit::Second)]);
    out.at.nanos = static_cast<std::uint32_t>(ns % kNanos[at(Unit::Second)]);
    // Decided by the counts and not by the resulting time: 24 hours turn a plain date into one
    // with a time, 1 day does not.
    out.has_time = date.has_time || span.hours != 0 || span.minutes != 0 || span.seconds != 0;
    return out;
}

errors::Result<Duration> add(const Duration& a, const Duration& b) {
    if (has_calendar_units(a) || has_calendar_units(b)) return fault(std::string(kSpanNeedsDate));
    const Counts ca = counts(a);
    const Counts cb = counts(b);
    // Larger units have smaller enum values, so the minimum is the larger unit. 45 seconds plus 30
    // seconds stays 75 seconds, as neither operand counts minutes. A zero span reports nanoseconds
    // and so never decides.
    const Unit largest = std::min(largest_unit(ca), largest_unit(cb));
    return balance(time_nanos(ca) + time_nanos(cb), largest);
}

errors::Result<Duration> subtract(const Duration& a, const Duration& b) {
    return add(a, negate(b));
}

std::optional<std::strong_ordering> compare(const Duration& a, const Duration& b) {
    if (has_calendar_units(a) || has_calendar_units(b)) return std::nullopt;
    // Totals are compared, not the counts, so 60 minutes equal 1 hour.
    const Wide x = time_nanos(counts(a));
    const Wide y = time_nanos(counts(b));
    return x < y   ? std::strong_ordering::less
           : x > y ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
}

errors::Result<Duration> between(const DateTime& from, const DateTime& to) {
    if (!in_range(from) || !in_range(to)) return fault(std::string(kDateOutOfRange));
    // A result of a day or more counts days, so the span-only add, subtract and compare do not
    // accept it.
    return balance(nanos_of(to) - nanos_of(from), Unit::Day);
}

}  // namespace ostrel_core::bases::expr
