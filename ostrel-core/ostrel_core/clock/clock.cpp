#include "ostrel_core/clock/clock.hpp"

#include <date/tz.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace ostrel_core::clock {

namespace {

using namespace std::chrono;

class SystemSource final : public Source {
  public:
    SysTime wall() const override { return system_clock::now(); }
    Instant instant() const override { return steady_clock::now(); }
    const date::time_zone* zone() const override { return system_zone(); }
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

}  // namespace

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

LocalTime to_local(const date::time_zone* zone, SysTime t) {
    if (zone == nullptr) {
        return LocalTime{t.time_since_epoch()};
    }
    return LocalTime{zone->to_local(t).time_since_epoch()};
}

LocalTime now() {
    const Source& s = source();
    return to_local(s.zone(), s.wall());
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
    const date::time_zone* zone = s.zone();
    LocalTime local = to_local(zone, wall);
    nanoseconds next{hours{1}};
    if (level == Reads::Date) {
        try {
            LocalTime midnight{floor<days>(local) + days{1}};
            SysTime start =
                zone != nullptr
                    ? zone->to_sys(date::local_time<LocalTime::duration>{midnight.time_since_epoch()},
                                   date::choose::earliest)
                    : SysTime{midnight.time_since_epoch()};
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
    Started started{to_local(s.zone(), s.wall()), s.instant(), READ};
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
