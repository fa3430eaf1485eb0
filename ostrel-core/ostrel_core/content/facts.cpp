/*
 * Turns a file's metadata into what an information line shows and into a yes or no on its size.
 * `facts` makes the one metadata call, and `too_large` compares the size it gives with the calling
 * thread's cap. The time is turned to text apart from the size, so a time that cannot be written
 * leaves the size standing.
 */
#include "ostrel_core/content/facts.hpp"

#include <date/tz.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/fs/calls.hpp"

namespace ostrel_core::content {
namespace {

// The modification time as local text; none outside the years a date-time can hold.
std::optional<std::string> time_text(const struct timespec& mtime) {
    // Seconds beyond this range would overflow the conversions below; they lie far outside any date.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    if (mtime.tv_sec < -kFar || mtime.tv_sec > kFar) return std::nullopt;
    const date::sys_seconds at{std::chrono::seconds(mtime.tv_sec)};
    date::local_seconds local;
    // A zone lookup that throws costs only the time: the caller still gets the size.
    try {
        local = date::local_seconds{at.time_since_epoch() + clock::source().offset(at)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Rounds down and not toward zero, so that a time before 1970 keeps a positive time of day:
    // one second before the epoch, at offset zero, is 23:59 on 1969-12-31.
    const auto day = std::chrono::floor<date::days>(local);
    const date::year_month_day ymd{day};
    if (!ymd.ok() || ymd.year() < date::year{-9999} || ymd.year() > date::year{9999}) return std::nullopt;
    const date::hh_mm_ss<std::chrono::seconds> tod{local - day};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()));
    return std::string(buf);
}

}  // namespace

std::optional<Facts> facts(const paths::Path& path) {
    struct stat st {};
    if (fs::calls().stat(path.bytes().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Facts{time_text(st.st_mtim), static_cast<std::uint64_t>(st.st_size)};
}

bool too_large(const paths::Path& path) {
    const std::uint32_t mb = limits().view_file_mb;
    // Without a cap the answer comes before any metadata call.
    if (mb == 0) return false;
    const auto f = facts(path);
    // Widened before multiplying, as 4096 MB no longer fits 32 bits. A file of exactly the cap is
    // not too large.
    return f && f->size > std::uint64_t{mb} * 1048576;
}

std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    double x = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // 1536 bytes skip the loop and give "1.5 KB"; TB is the last unit, so 2048 TB stays "2048.0
    // TB".
    while (x >= 1024.0 && unit + 1 < std::size(kUnits)) {
        x /= 1024.0;
        ++unit;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f %s", x, kUnits[unit]);
    return buf;
}

}  // namespace ostrel_core::content
