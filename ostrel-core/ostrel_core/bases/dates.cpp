#include "ostrel_core/bases/dates.hpp"

#include <date/date.h>

#include <algorithm>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The number of the `n` digits at `s[at]`, or none when they are not all digits.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t n) {
    if (at + n > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (!is_digit(s[i])) return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fraction" into `out`; false when it does not read in full.
bool read_time(std::string_view r, expr::DateTime& out) {
    std::optional<int> hour = digits(r, 0, 2);
    std::optional<int> minute = digits(r, 3, 2);
    if (!hour || !minute || r[2] != ':' || *hour > 23 || *minute > 59) return false;
    int second = 0;
    std::uint32_t nanos = 0;
    std::size_t i = 5;
    if (i < r.size()) {
        std::optional<int> s = digits(r, i + 1, 2);
        if (r[i] != ':' || !s || *s > 59) return false;
        second = *s;
        i += 3;
        if (i < r.size()) {
            if (r[i] != '.') return false;
            std::size_t n = r.size() - i - 1;
            if (n == 0 || n > 9) return false;
            std::optional<int> fraction = digits(r, i + 1, n);
            if (!fraction) return false;
            nanos = static_cast<std::uint32_t>(*fraction);
            for (std::size_t k = n; k < 9; ++k) nanos *= 10;
        }
    }
    out.hour = static_cast<std::uint8_t>(*hour);
    out.minute = static_cast<std::uint8_t>(*minute);
    out.second = static_cast<std::uint8_t>(second);
    out.nanos = nanos;
    return true;
}

}  // namespace

std::optional<std::pair<expr::DateTime, bool>> parse_date(std::string_view text) {
    std::string_view t = text::trim(text);
    if (t.size() < 10) return std::nullopt;
    std::optional<int> year = digits(t, 0, 4);
    std::optional<int> month = digits(t, 5, 2);
    std::optional<int> day = digits(t, 8, 2);
    if (!year || !month || !day || t[4] != '-' || t[7] != '-') return std::nullopt;
    date::year_month_day ymd{date::year(*year), date::month(static_cast<unsigned>(*month)),
                             date::day(static_cast<unsigned>(*day))};
    if (!ymd.ok()) return std::nullopt;
    expr::DateTime at;
    at.year = *year;
    at.month = static_cast<std::uint8_t>(*month);
    at.day = static_cast<std::uint8_t>(*day);
    if (t.size() == 10) return std::pair{at, false};
    std::string_view r = t.substr(11);
    if (t[10] == ' ') {
        r = text::trim_start(r);
    } else if (t[10] != 'T') {
        return std::nullopt;
    }
    if (r.ends_with('Z')) r.remove_suffix(1);
    if (r.empty() || !is_digit(r.front())) return std::nullopt;
    for (char c : r) {
        if (!is_digit(c) && c != ':' && c != '.') return std::nullopt;
    }
    if (!read_time(r, at)) return std::nullopt;
    return std::pair{at, true};
}

std::optional<expr::DateTime> to_datetime(const fs::Result<std::chrono::system_clock::time_point>& time) {
    return FileDates()(time);
}

FileDates::FileDates() : zone_(clock::source().zone()) {}

std::optional<expr::DateTime> FileDates::operator()(
    const fs::Result<std::chrono::system_clock::time_point>& time) {
    if (!time) return std::nullopt;
    using namespace std::chrono;
    if (zone_ != nullptr && !(known_ && *time >= begin_ && *time < end_)) {
        date::sys_info info = zone_->get_info(*time);
        // The period's bounds are whole seconds; beyond the clock's range they are cut to it.
        constexpr auto lo = time_point_cast<seconds>(system_clock::time_point::min()) + seconds(1);
        constexpr auto hi = time_point_cast<seconds>(system_clock::time_point::max()) - seconds(1);
        begin_ = std::clamp(info.begin, lo, hi);
        end_ = std::clamp(info.end, lo, hi);
        offset_ = info.offset;
        known_ = true;
    }
    const clock::LocalTime local{time->time_since_epoch() + (zone_ != nullptr ? offset_ : seconds(0))};
    date::local_days days = date::floor<date::days>(local);
    date::year_month_day ymd(days);
    date::hh_mm_ss<nanoseconds> tod(duration_cast<nanoseconds>(local - days));
    if (!ymd.ok()) return std::nullopt;
    expr::DateTime out;
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<std::uint8_t>(tod.hours().count());
    out.minute = static_cast<std::uint8_t>(tod.minutes().count());
    out.second = static_cast<std::uint8_t>(tod.seconds().count());
    out.nanos = static_cast<std::uint32_t>(tod.subseconds().count());
    return out;
}

}  // namespace ostrel_core::bases
