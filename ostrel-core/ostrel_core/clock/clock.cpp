#include "ostrel_core/clock/clock.hpp"

#include <date/tz.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrel_core::clock {

namespace {

using namespace std::chrono;

// The TZ value when it is a rule that names no zone.
std::optional<std::string_view> rule_in_tz();

// A zone's offset at an instant; zero without a zone.
seconds zone_offset(const date::time_zone* zone, sys_seconds t) {
    return zone == nullptr ? seconds{0} : zone->get_info(t).offset;
}

// The offset of the period before a local date-time in a zone; zero without a zone.
seconds zone_offset_of_local(const date::time_zone* zone, local_seconds t) {
    return zone == nullptr ? seconds{0}
                           : zone->get_info(date::local_seconds{t.time_since_epoch()}).first.offset;
}

// The offset of TZ's rule at an instant, as the C library reads it.
seconds rule_offset(sys_seconds t) {
    const std::time_t secs = t.time_since_epoch().count();
    std::tm parts{};
    ::tzset();
    if (::localtime_r(&secs, &parts) == nullptr) throw std::out_of_range("no local time for this instant");
    return seconds{parts.tm_gmtoff};
}

// The offset that places a local date-time by TZ's rule. A rule changes its offset at most twice a year,
// so the offsets a day before and a day after are the only ones the time can have: the earlier one when it
// places the time (a unique or repeated time), else the later one when that does (a unique time just after
// a change), else the earlier one (a skipped time).
seconds rule_offset_of_local(local_seconds t) {
    const sys_seconds as_utc{t.time_since_epoch()};
    const seconds before = rule_offset(as_utc - days{1});
    const seconds after = rule_offset(as_utc + days{1});
    if (rule_offset(as_utc - before) == before) return before;
    if (rule_offset(as_utc - after) == after) return after;
    return before;
}

class SystemSource final : public Source {
  public:
    SysTime wall() const override { return system_clock::now(); }
    Instant instant() const override { return steady_clock::now(); }
    const date::time_zone* zone() const override { return rule_in_tz() ? nullptr : system_zone(); }
    seconds offset(sys_seconds t) const override {
        return rule_in_tz() ? rule_offset(t) : zone_offset(system_zone(), t);
    }
    seconds offset_of_local(local_seconds t) const override {
        return rule_in_tz() ? rule_offset_of_local(t) : zone_offset_of_local(system_zone(), t);
    }
};

const SystemSource system_source;
std::atomic<const Source*> current{nullptr};

const date::time_zone* find_zone(std::string_view name) {
    try {
        return date::locate_zone(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

const date::time_zone* utc() {
    if (const auto* zone = find_zone("UTC")) {
        return zone;
    }
    return find_zone("Etc/UTC");
}

// Skips a rule's zone name at `at` (three letters or more, or <…> with three characters or more).
bool skip_rule_name(std::string_view s, std::size_t& at) {
    const std::size_t from = at;
    if (at < s.size() && s[at] == '<') {
        const std::size_t end = s.find('>', at);
        if (end == std::string_view::npos || end - at - 1 < 3) return false;
        for (std::size_t i = at + 1; i < end; ++i) {
            const char c = s[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-') return false;
        }
        at = end + 1;
        return true;
    }
    while (at < s.size() && std::isalpha(static_cast<unsigned char>(s[at]))) ++at;
    return at - from >= 3;
}

std::optional<std::string_view> rule_in_tz() {
    const char* tz = std::getenv("TZ");
    if (tz == nullptr || !tz_rule(tz)) return std::nullopt;
    std::string_view name = tz;
    if (name.starts_with(':')) name.remove_prefix(1);
    // A zone may be named like a rule ("EST5EDT"): the zone file is what the C library reads then too. The
    // lookup (which throws when it finds nothing) is made once per value of TZ: file dates ask per file.
    thread_local std::string looked_up;
    thread_local bool named = false;
    if (looked_up != name) {
        named = find_zone(name) != nullptr;
        looked_up = name;
    }
    if (named) return std::nullopt;
    return name;
}

}  // namespace

bool tz_rule(std::string_view tz) {
    if (tz.starts_with(':')) tz.remove_prefix(1);
    // No rule climbs: the C library tries a rule as a zone file first.
    if (tz.find("..") != std::string_view::npos) return false;
    std::size_t at = 0;
    if (!skip_rule_name(tz, at)) return false;
    if (at < tz.size() && (tz[at] == '+' || tz[at] == '-')) ++at;
    return at < tz.size() && std::isdigit(static_cast<unsigned char>(tz[at]));
}

seconds Source::offset(sys_seconds t) const {
    return zone_offset(zone(), t);
}

seconds Source::offset_of_local(local_seconds t) const {
    return zone_offset_of_local(zone(), t);
}

LocalTime Source::local(SysTime t) const {
    seconds off{0};
    try {
        off = offset(floor<seconds>(t));
    } catch (const std::exception&) {
        off = seconds{0};
    }
    return LocalTime{t.time_since_epoch() + off};
}

const Source& source() {
    const Source* s = current.load(std::memory_order_acquire);
    return s != nullptr ? *s : system_source;
}

Override::Override(const Source& source) : previous_(current.exchange(&source, std::memory_order_acq_rel)) {}

Override::~Override() {
    current.store(previous_, std::memory_order_release);
}

// The zone name in a path such as /usr/share/zoneinfo/Europe/Berlin; empty when there is none.
std::string_view zone_in_path(std::string_view path) {
    std::size_t at = path.rfind("zoneinfo/");
    return at == std::string_view::npos ? std::string_view() : path.substr(at + 9);
}

const date::time_zone* system_zone() {
    // date's current_zone looks only at /etc/localtime, so TZ is read here first.
    if (const char* tz = std::getenv("TZ")) {
        std::string_view name = tz;
        if (name.starts_with(':')) {
            name.remove_prefix(1);
        }
        if (name.empty()) {
            return utc();
        }
        if (name.starts_with('/')) {
            name = zone_in_path(name);
        }
        if (const auto* zone = find_zone(name)) {
            return zone;
        }
    }
    // The link's target names the zone; reading it is much cheaper than current_zone, which is left
    // for systems where /etc/localtime is a copy.
    char target[512];
    ssize_t n = ::readlink("/etc/localtime", target, sizeof target);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
        if (const auto* zone =
                find_zone(zone_in_path(std::string_view(target, static_cast<std::size_t>(n))))) {
            return zone;
        }
    }
    try {
        return date::current_zone();
    } catch (const std::exception&) {
        return utc();
    }
}

LocalTime now() {
    const Source& s = source();
    return s.local(s.wall());
}

std::int64_t unix_now() {
    auto secs = duration_cast<seconds>(source().wall().time_since_epoch()).count();
    return secs < 0 ? 0 : secs;
}

std::pair<std::string, std::string> date_time() {
    LocalTime local = now();
    auto day = floor<days>(local);
    year_month_day ymd{day};
    hh_mm_ss<seconds> tod{floor<seconds>(local - day)};
    char d[32];
    char t[16];
    std::snprintf(d, sizeof d, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    std::snprintf(t, sizeof t, "%02d:%02d", static_cast<int>(tod.hours().count()),
                  static_cast<int>(tod.minutes().count()));
    return {d, t};
}

std::optional<Stamp> stamp(Reads level, LocalTime t) {
    if (level == Reads::None) {
        return std::nullopt;
    }
    auto day = floor<days>(t);
    Stamp s{year_month_day{day}, std::nullopt};
    if (level >= Reads::Time) {
        s.time = floor<seconds>(t - day);
    }
    return s;
}

bool Seen::stale() const {
    if (level == Reads::None) {
        return false;
    }
    return clock::stamp(level, now()) != stamp;
}

bool Seen::due() const {
    return stale() && (!not_before || source().instant() >= *not_before);
}

std::optional<nanoseconds> Seen::due_in() const {
    if (level == Reads::None) {
        return std::nullopt;
    }
    const Source& s = source();
    nanoseconds wait_slow{0};
    if (not_before) {
        wait_slow = std::max(nanoseconds{0}, duration_cast<nanoseconds>(*not_before - s.instant()));
    }
    if (stale()) {
        return wait_slow;
    }
    SysTime wall = s.wall();
    LocalTime local = s.local(wall);
    nanoseconds next{hours{1}};
    if (level == Reads::Date) {
        try {
            // Midnight placed as the source places local times: a skipped one starts the day at the change.
            const local_days midnight{floor<days>(local) + days{1}};
            const SysTime start{midnight.time_since_epoch() - s.offset_of_local(local_seconds{midnight})};
            next =
                std::clamp(duration_cast<nanoseconds>(start - wall), nanoseconds{0}, nanoseconds{hours{1}});
        } catch (const std::exception&) {
            next = hours{1};
        }
    } else {
        next = duration_cast<nanoseconds>(seconds{1} - (local - floor<seconds>(local)));
    }
    return std::max(next, wait_slow);
}

namespace detail {

Started begin() {
    const Source& s = source();
    Started started{s.local(s.wall()), s.instant(), READ};
    READ = Reads::None;
    return started;
}

Seen finish(const Started& started) {
    Reads level = READ;
    READ = std::max(level, started.saved);
    Instant end = source().instant();
    auto took = end - started.start;
    Seen out;
    out.level = level;
    out.stamp = stamp(level, started.local);
    if (level != Reads::None && took >= milliseconds{50}) {
        out.not_before = end + took;
    }
    return out;
}

}  // namespace detail

}  // namespace ostrel_core::clock
