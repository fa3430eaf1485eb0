// The clock: the local date-time in the system time zone, Unix seconds, the date and time texts of
// templates, and `seen`, which remembers how much a computed value depended on the clock so a cache
// knows when to compute it again (a new day, the next second) and when to wake up for it.
// Time and zone come from a `Source`; tests put a fixed one in place with `Override`.
// The interface holds only std::chrono calendar types and a pointer to the time-zone library's zone: the
// library's headers (several CPU-seconds per source that parses them) are for the few sources that reckon
// with zones themselves, never for every includer of the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ostrel_core/clock/instant.hpp"

// A time zone of the time-zone library (<date/tz.h>), known here by name only.
namespace date {
class time_zone;
}  // namespace date

namespace ostrel_core::clock {

using LocalTime = std::chrono::local_time<std::chrono::system_clock::duration>;

// Where the time and the time zone come from. `zone` is the zone local time follows; null when it follows
// none: offset zero, unless the source reckons its offsets otherwise (`offset`, `offset_of_local`).
// Every local date-time shown to the user comes from the source in use, so one moment reads alike
// everywhere.
class Source {
  public:
    virtual ~Source() = default;
    virtual SysTime wall() const = 0;
    virtual Instant instant() const = 0;
    virtual const date::time_zone* zone() const = 0;
    // The offset of local time from UTC at an instant: `zone`'s, zero without one. May throw for an
    // instant the zone cannot place.
    virtual std::chrono::seconds offset(std::chrono::sys_seconds t) const;
    // The offset that places a local date-time: a skipped or repeated time takes the offset of the period
    // before (for a skipped time the later instant, for a repeated one the earlier). May throw as `offset`.
    virtual std::chrono::seconds offset_of_local(std::chrono::local_seconds t) const;
    // The local date-time of an instant (`offset` of its second); offset zero where it throws.
    LocalTime local(SysTime t) const;
};

// The source in use: the system's, unless an `Override` is in place.
const Source& source();

// Puts a source in place for the whole process while it lives (for tests); the source must outlive it.
class Override {
  public:
    explicit Override(const Source& source);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

  private:
    const Source* previous_;
};

// The system time zone: the zone named by TZ (a name, ":name" or a path under a zoneinfo folder; an empty
// TZ means UTC), else the zone of /etc/localtime, else UTC; null when not even UTC can be found. A TZ that
// is a rule (`tz_rule`) names no zone: the system source then has none and its offsets follow the rule, as
// the C library reads it, while `system_zone` gives the zone of /etc/localtime.
const date::time_zone* system_zone();

// Whether a TZ value is a time-zone rule in the POSIX form rather than a zone's name: a name of three
// letters or more, or one within <>, followed by an offset ("XYZ-14", "IST-5:30", "<+0545>-5:45",
// "EST5EDT,M3.2.0,M11.1.0"), optionally after ":".
bool tz_rule(std::string_view tz);

// The current local date-time in the system time zone.
LocalTime now();

// The current Unix time in whole seconds; 0 when the clock is before 1970.
std::int64_t unix_now();

// Today's date as "%Y-%m-%d" and the time as "%H:%M", local.
std::pair<std::string, std::string> date_time();

// What a computation read of the clock, ordered.
enum class Reads : std::uint8_t { None = 0, Date = 1, Time = 2 };

// The read level of the current thread. Functions that read the clock for a shown value raise it
// through `read`; only `seen` lowers it.
inline thread_local Reads READ = Reads::None;

inline void read(Reads level) {
    if (level > READ) {
        READ = level;
    }
}

// What a value depended on: the local date, and at level Time also the time of day to the second.
struct Stamp {
    std::chrono::year_month_day date;
    std::optional<std::chrono::seconds> time;

    friend bool operator==(const Stamp&, const Stamp&) = default;
};

std::optional<Stamp> stamp(Reads level, LocalTime t);

// Kept beside a cached value: what it read of the clock, and when it was computed.
struct Seen {
    std::optional<Stamp> stamp;
    std::optional<Instant> not_before;  // a slow computation is not repeated before this instant
    Reads level = Reads::None;

    // Whether the clock moved past what the value read (never for level None).
    bool stale() const;
    // Stale, and `not_before` reached or absent.
    bool due() const;
    // How long until the value becomes due; none when it never does.
    std::optional<std::chrono::nanoseconds> due_in() const;
};

namespace detail {
struct Started {
    LocalTime local;
    Instant start;
    Reads saved;
};
Started begin();
Seen finish(const Started& started);
}  // namespace detail

// Runs a computation and returns its value with the `Seen` that tells when it is due again. The
// thread's read level afterwards is the larger of what it was and what the computation read.
template <class F>
auto seen(F&& compute) -> std::pair<std::invoke_result_t<F>, Seen> {
    detail::Started started = detail::begin();
    auto value = std::forward<F>(compute)();
    return {std::move(value), detail::finish(started)};
}

}  // namespace ostrel_core::clock
