// Dates of formulas read from text and from file times, written with user patterns and described relative
// to now. Dates are civil date-times without a zone; the system time zone enters only when a file time or
// the current moment becomes a date. Only `relative` and `now_civil` read the clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/fs/error.hpp"

namespace date {
class time_zone;
}

namespace ostrel_core::clock {
class Source;
}

namespace ostrel_core::bases {

// A text (trimmed) as a date: "YYYY-MM-DD" of a day that exists, alone (no time of day) or followed by
// "T" or blanks and a time "HH:MM", "HH:MM:SS" or "HH:MM:SS.fraction" (up to nine digits), with an
// optional "Z" that does not shift it. Gives the date-time and whether it has a time of day.
std::optional<std::pair<expr::DateTime, bool>> parse_date(std::string_view text);

// The date-time written by `pattern`, scanned left to right, the longest token first (four characters,
// then three, two, one; letter case counts): YYYY (at least four digits), YY, MMMM (English month name),
// MMM (its first three letters), MM, M, DD, D, dddd (English weekday name), ddd, HH, H, hh (01-12), mm, ss,
// A ("AM"/"PM"). Every other character is copied, "%" included: «D.M.YYYY» gives «9.3.2024».
std::string format_date(const expr::DateTime& at, std::string_view pattern);

// How long ago or ahead a date-time lies from now in the system time zone: "just now" within a minute,
// else «3 days ago» or «in 2 months» in minutes, hours, days, months (30 days) or years (365 days), the count
// rounded half away from zero. Raises the thread's clock read level to the time of day.
std::string relative(const expr::DateTime& at);

// The current moment as the civil date-time of the system time zone (`clock::now`); none when it lies
// outside the years -9999 to 9999. Leaves the clock read level alone: callers raise it for what they show.
std::optional<expr::DateTime> now_civil();

// A file time as the civil date-time of the system time zone (`clock::source`), nanoseconds kept; none
// for an error.
std::optional<expr::DateTime> to_datetime(const fs::Result<std::chrono::system_clock::time_point>& time);

// `to_datetime` for many file times in a row: the clock's source and its zone are looked up once, when this
// is made, and a zone's offset once per period of the zone (file times mostly fall in the same one).
class FileDates {
  public:
    FileDates();
    std::optional<expr::DateTime> operator()(const fs::Result<std::chrono::system_clock::time_point>& time);

  private:
    const clock::Source* source_;
    const date::time_zone* zone_;
    // The period of the zone looked up last, as [begin, end) of the system clock, and its offset.
    std::chrono::system_clock::time_point begin_;
    std::chrono::system_clock::time_point end_;
    std::chrono::seconds offset_{0};
    bool known_ = false;
};

}  // namespace ostrel_core::bases
