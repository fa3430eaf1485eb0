/*
 * Turns text, file times and the current moment into civil `expr::DateTime` values, and writes
 * such values out as text. Text is read at fixed character positions and then checked against the
 * calendar. Moments of the clock pass through `civil`, which gives none for a result outside
 * `expr::in_range`. Patterns are written token by token through a small stack buffer. `FileDates`
 * keeps state between calls, the zone period looked up last, so it should be reused for a run of
 * file times.
 */
#include "ostrel_core/bases/dates.hpp"

#include <date/tz.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "ostrel_core/bases/expr/span.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The number of the `n` digits at `s[at]`, or none when they are not all digits.
std::optional<int> digits(std::string_view s, std::size_t at, std::size_t n) {
    // The length is tested before any character is read, so callers may ask for positions past the
    // end. `n` must not exceed nine: 999,999,999 still fits an `int`.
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
    // `r[2]` is read only once both numbers were found, which proves that the text has at least
    // five characters.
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
            // Scales the fraction to nanoseconds: ".25" is read as 25 from two digits, and seven
            // more factors of ten give 250,000,000.
            for (std::size_t k = n; k < 9; ++k) nanos *= 10;
        }
    }
    // `out` is written only after the whole text has been read, so a failed read leaves it as it
    // was.
    out.hour = static_cast<std::uint8_t>(*hour);
    out.minute = static_cast<std::uint8_t>(*minute);
    out.second = static_cast<std::uint8_t>(second);
    out.nanos = nanos;
    return true;
}

// January is at index 0, so `month_name` subtracts one from the month.
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
// Sunday comes first because `c_encoding()` numbers the weekdays from Sunday as 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// The text of a date pattern, written into a buffer on the stack and moved to the result only when the
// buffer fills: a result such as "2024-03-09" is made in one step, with no growing text on the way.
class PatternOut {
  public:
    // The most one token writes: a month's or a weekday's name, or a year with its sign.
    static constexpr std::size_t kMaxToken = 16;

    // Room for the next token.
    void make_room() {
        // The `put` methods do not check for space, so this has to run before each token. It
        // empties the buffer once fewer than 16 of its 128 bytes are free, that is, when more than
        // 112 are in use.
        if (n_ + kMaxToken > sizeof buf_) {
            text_.append(buf_, n_);
            n_ = 0;
        }
    }
    void put(char c) { buf_[n_++] = c; }
    void put(std::string_view s) {
        std::memcpy(buf_ + n_, s.data(), s.size());
        n_ += s.size();
    }
    // `n` with at least `width` digits, zeros in front; the sign before them.
    void put_padded(std::int64_t n, int width) {
        if (n < 0) put('-');
        // The sign is removed in unsigned arithmetic, where even the smallest 64-bit number has a
        // magnitude; negating it as a signed number would overflow.
        std::uint64_t u = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
        char digits[20];
        int len = 0;
        do {
            // Digits come out lowest first, so they are collected in reverse and written from the
            // back. For -7 and width 4 the output is the sign, three zeros and the 7: "-0007".
            digits[len++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        for (int k = len; k < width; ++k) put('0');
        while (len > 0) put(digits[--len]);
    }
    std::string done() && {
        text_.append(buf_, n_);
        return std::move(text_);
    }

  private:
    char buf_[128];
    std::size_t n_ = 0;
    std::string text_;
};

std::string_view month_name(const expr::DateTime& at) {
    // The range test guards the array index. A month outside 1 to 12 gives "?", which the
    // three-letter form can still cut without harm.
    return at.month >= 1 && at.month <= 12 ? kMonths[at.month - 1] : std::string_view("?");
}

std::string_view weekday_name(const expr::DateTime& at) {
    const date::year_month_day ymd{date::year(at.year), date::month(at.month), date::day(at.day)};
    // `date::year` stores a 16-bit number, so a larger year is already narrowed inside `ymd` and
    // might look valid there. The test on `at.year` itself catches that.
    if (!ymd.ok() || at.year < -32767 || at.year > 32767) return "?";
    return kWeekdays[date::weekday(date::sys_days(ymd)).c_encoding()];
}

// The civil date-time of a local time.
std::optional<expr::DateTime> civil(clock::LocalTime local) {
    using namespace std::chrono;
    // Rounding down rather than towards zero matters before 1970: one second before the epoch
    // falls on 1969-12-31, and the rest is a positive 23:59:59.
    const local_days day = floor<days>(local);
    const year_month_day ymd(day);
    const hh_mm_ss<nanoseconds> tod(duration_cast<nanoseconds>(local - day));
    if (!ymd.ok()) return std::nullopt;
    expr::DateTime out;
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<std::uint8_t>(tod.hours().count());
    out.minute = static_cast<std::uint8_t>(tod.minutes().count());
    out.second = static_cast<std::uint8_t>(tod.seconds().count());
    out.nanos = static_cast<std::uint32_t>(tod.subseconds().count());
    if (!expr::in_range(out)) return std::nullopt;
    return out;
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
    // Refuses days the calendar does not have: 2024-02-29 passes, 2023-02-29 does not.
    if (!ymd.ok()) return std::nullopt;
    expr::DateTime at;
    at.year = *year;
    at.month = static_cast<std::uint8_t>(*month);
    at.day = static_cast<std::uint8_t>(*day);
    if (t.size() == 10) return std::pair{at, false};
    // The text has at least eleven characters here, so the cut is valid. The rest may be empty, as
    // after "2024-03-09T", which is refused below.
    std::string_view r = t.substr(11);
    if (t[10] == ' ') {
        // Further blanks are skipped only after a blank. After "T" the next character must be a
        // digit, so "2024-03-09T 10:00" is refused.
        r = text::trim_start(r);
    } else if (t[10] != 'T') {
        return std::nullopt;
    }
    // Only one "Z" is taken off; a second one fails the character test below.
    if (r.ends_with('Z')) r.remove_suffix(1);
    if (r.empty() || !is_digit(r.front())) return std::nullopt;
    for (char c : r) {
        if (!is_digit(c) && c != ':' && c != '.') return std::nullopt;
    }
    if (!read_time(r, at)) return std::nullopt;
    return std::pair{at, true};
}

std::string format_date(const expr::DateTime& at, std::string_view pattern) {
    PatternOut out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        // One pass writes at most one token or one copied character, so making room once per pass
        // is enough.
        out.make_room();
        // The longest token at `i` is found from the run of one letter there (at most 4 matter).
        const char c = pattern[i];
        // The run stops at four, so a fifth letter starts a new token: for 2024, "YYYYY" gives
        // "2024" and then a copied "Y".
        std::size_t run = 1;
        while (run < 4 && i + run < pattern.size() && pattern[i + run] == c) ++run;
        std::size_t used = 1;
        switch (c) {
            case 'Y':
                if (run == 4) {
                    out.put_padded(at.year, 4);
                    used = 4;
                } else if (run >= 2) {
                    // The absolute value keeps the remainder from being negative: year -5 gives
                    // "05". A run of three uses two letters here and the third is copied, so "YYY"
                    // gives "24Y" for 2024.
                    out.put_padded(std::abs(at.year) % 100, 2);
                    used = 2;
                } else {
                    out.put(c);
                }
                break;
            case 'M':
                if (run == 4) {
                    out.put(month_name(at));
                } else if (run == 3) {
                    out.put(month_name(at).substr(0, 3));
                } else {
                    // The run length is also the width: March is "3" for "M" and "03" for "MM".
                    out.put_padded(at.month, static_cast<int>(run));
                }
                used = run;
                break;
            case 'd':
                if (run == 4) {
                    out.put(weekday_name(at));
                } else if (run == 3) {
                    out.put(weekday_name(at).substr(0, 3));
                } else {
                    // One or two letters "d" are no token. Only one is consumed, so the second of
                    // "dd" is copied by the next pass.
                    out.put(c);
                }
                used = run >= 3 ? run : 1;
                break;
            case 'D':
            case 'H':
                // At most two letters are taken at once, so on the ninth "DDD" reads as "DD" and
                // "D" and gives "099".
                used = run >= 2 ? 2 : 1;
                out.put_padded(c == 'D' ? at.day : at.hour, static_cast<int>(used));
                break;
            case 'h':
            case 'm':
            case 's':
                if (run >= 2) {
                    // Hours 0 and 12 are both written as 12, and hour 13 as 01. A single "h", "m"
                    // or "s" is no token and is copied.
                    const int hour12 = at.hour % 12 == 0 ? 12 : at.hour % 12;
                    out.put_padded(c == 'h' ? hour12 : c == 'm' ? at.minute : at.second, 2);
                    used = 2;
                } else {
                    out.put(c);
                }
                break;
            case 'A':
                out.put(at.hour < 12 ? "AM" : "PM");
                break;
            default:
                out.put(c);
                break;
        }
        i += used;
    }
    return std::move(out).done();
}

std::optional<expr::DateTime> now_civil() {
    return civil(clock::now());
}

std::string relative(const expr::DateTime& at) {
    // `now_civil` does not raise the read level itself, so it is raised here, before the clock is
    // read.
    clock::read(clock::Reads::Time);
    // Stays zero when the current moment or the span cannot be had; the answer is then "just now".
    double s = 0;
    if (std::optional<expr::DateTime> now = now_civil()) {
        if (auto span = expr::between(at, *now)) {
            const expr::Counts c = expr::counts(*span);
            using expr::Unit;
            // Reads one count of the span as a floating-point number, so that the sum below keeps
            // fractions of a second.
            auto n = [&](Unit u) { return static_cast<double>(c[static_cast<std::size_t>(u)]); };
            s = n(Unit::Day) * 86'400 + n(Unit::Hour) * 3'600 + n(Unit::Minute) * 60 + n(Unit::Second) +
                n(Unit::Milli) * 1e-3 + n(Unit::Micro) * 1e-6 + n(Unit::Nano) * 1e-9;
        }
    }
    const double a = std::fabs(s);
    // The unit is chosen from the unrounded seconds. Each branch starts at exactly one of its
    // unit, so the rounded count is at least 1.
    if (a < 60) return "just now";
    double count = 0;
    std::string_view unit;
    if (a < 3'600) {
        count = a / 60, unit = "minute";
    } else if (a < 86'400) {
        count = a / 3'600, unit = "hour";
    } else if (a < 2'592'000) {
        count = a / 86'400, unit = "day";
    } else if (a < 31'536'000) {
        count = a / 86'400 / 30, unit = "month";
    } else {
        count = a / 86'400 / 365, unit = "year";
    }
    // std::round takes halves away from zero.
    const auto whole = static_cast<std::int64_t>(std::round(count));
    // 5,400 seconds are 1.5 hours and become "2 hours". Rounding does not change the unit: 3,590
    // seconds give "60 minutes".
    std::string phrase = std::to_string(whole) + " " + std::string(unit) + (whole == 1 ? "" : "s");
    return s >= 0 ? phrase + " ago" : "in " + phrase;
}

std::optional<expr::DateTime> to_datetime(const fs::Result<std::chrono::system_clock::time_point>& time) {
    // Each call looks up the source and its zone again; for many times, keep one `FileDates`
    // instead.
    return FileDates()(time);
}

// `zone_` is read through `source_`, so `source_` must stay declared before it: members are
// initialized in the order of their declaration.
FileDates::FileDates() : source_(&clock::source()), zone_(source_->zone()) {}

std::optional<expr::DateTime> FileDates::operator()(
    const fs::Result<std::chrono::system_clock::time_point>& time) {
    if (!time) return std::nullopt;
    using namespace std::chrono;
    if (zone_ == nullptr) {
        // No zone: the source's own offsets (a TZ rule), or offset zero.
        try {
            // The sum of the time since the epoch and the offset is read as wall-clock time. Only
            // the offset lookup uses whole seconds, so the fraction of the file time is kept.
            return civil(clock::LocalTime{time->time_since_epoch() + source_->offset(floor<seconds>(*time))});
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // The end is exclusive: a time exactly at a zone change belongs to the next period and causes
    // a new lookup. `known_` comes first because the bounds describe no period before the first
    // lookup.
    if (!(known_ && *time >= begin_ && *time < end_)) {
        date::sys_info info = zone_->get_info(*time);
        // The period's bounds are whole seconds; beyond the clock's range they are cut to it.
        constexpr auto lo = time_point_cast<seconds>(system_clock::time_point::min()) + seconds(1);
        constexpr auto hi = time_point_cast<seconds>(system_clock::time_point::max()) - seconds(1);
        // A period can begin or end far outside what the system clock's finer ticks can hold.
        // Without the cut, converting its bounds would overflow and the test above would compare
        // against wrong limits.
        begin_ = std::clamp(info.begin, lo, hi);
        end_ = std::clamp(info.end, lo, hi);
        offset_ = info.offset;
        known_ = true;
    }
    return civil(clock::LocalTime{time->time_since_epoch() + offset_});
}

}  // namespace ostrel_core::bases
