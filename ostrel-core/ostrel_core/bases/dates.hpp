// Dates of formulas read from text and from file times. Dates are civil date-times without a zone; the
// system time zone enters only when a file time becomes a date.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/fs/error.hpp"

namespace date {
class time_zone;
}

namespace ostrel_core::bases {

// A text (trimmed) as a date: "YYYY-MM-DD" of a day that exists, alone (no time of day) or followed by
// "T" or blanks and a time "HH:MM", "HH:MM:SS" or "HH:MM:SS.fraction" (up to nine digits), with an
// optional "Z" that does not shift it. Gives the date-time and whether it has a time of day.
std::optional<std::pair<expr::DateTime, bool>> parse_date(std::string_view text);

// A file time as the civil date-time of the system time zone (`clock::source`), nanoseconds kept; none
// for an error.
std::optional<expr::DateTime> to_datetime(const fs::Result<std::chrono::system_clock::time_point>& time);

// `to_datetime` for many file times in a row: the system time zone is looked up once, when this is made,
// and its offset once per period of the zone (file times mostly fall in the same one).
class FileDates {
  public:
    FileDates();
    std::optional<expr::DateTime> operator()(const fs::Result<std::chrono::system_clock::time_point>& time);

  private:
    const date::time_zone* zone_;
    // The period of the zone looked up last, as [begin, end) of the system clock, and its offset.
    std::chrono::system_clock::time_point begin_;
    std::chrono::system_clock::time_point end_;
    std::chrono::seconds offset_{0};
    bool known_ = false;
};

}  // namespace ostrel_core::bases
