#include "ostrel_core/snapshots/labels.hpp"

#include <date/tz.h>

#include <chrono>
#include <unordered_map>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::snapshots {

namespace {

// A little beyond the years -9999 and 9999 in UTC, so that any zone offset still finds the local year.
constexpr std::int64_t kEarliest = -377705116800LL - 2 * 86400;
constexpr std::int64_t kLatest = 253402300800LL + 2 * 86400;

}  // namespace

std::string fmt_ts(std::int64_t unix_seconds) {
    if (unix_seconds < kEarliest || unix_seconds > kLatest) return {};
    using namespace std::chrono;
    // Whole seconds: the system clock's nanoseconds reach only about 292 years either side of 1970.
    date::sys_seconds t{seconds(unix_seconds)};
    seconds offset{0};
    try {
        offset = clock::source().offset(t);
    } catch (const std::exception&) {
        return {};
    }
    date::local_seconds local{t.time_since_epoch() + offset};
    auto day = date::floor<date::days>(local);
    date::year_month_day ymd{day};
    int year = static_cast<int>(ymd.year());
    if (year < -9999 || year > 9999) return {};
    return date::format("%Y-%m-%d %H:%M", date::floor<minutes>(local));
}

std::vector<std::string> snap_labels(std::span<const std::int64_t> times) {
    std::vector<std::string> out;
    out.reserve(times.size());
    std::unordered_map<std::string, std::size_t> seen;
    for (std::int64_t t : times) {
        std::string label = fmt_ts(t);
        std::size_t n = ++seen[label];
        out.push_back(n == 1 ? label : i18n::fill("{} ({})", {label, std::to_string(n)}));
    }
    return out;
}

}  // namespace ostrel_core::snapshots
