// With TZ a rule in the POSIX form, one moment reads alike all over the screen: a file's facts and a base
// show its time at the rule's offset, and the daily note made at the same time is of that day.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace times_on_screen_test {

using namespace std::chrono_literals;

// The local date-time of a Unix time `offset` ahead of UTC: "YYYY-MM-DD HH:MM", or as a base's table shows
// it, "Dec 17, 2026 19:41".
std::string local_text(std::int64_t unix_seconds, std::chrono::seconds offset, bool in_base = false) {
    using namespace std::chrono;
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const sys_seconds at = sys_seconds{seconds{unix_seconds}} + offset;
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss tod{at - day};
    const int y = static_cast<int>(ymd.year());
    const unsigned m = static_cast<unsigned>(ymd.month());
    const unsigned d = static_cast<unsigned>(ymd.day());
    const int h = static_cast<int>(tod.hours().count());
    const int mi = static_cast<int>(tod.minutes().count());
    char out[40];
    if (in_base) {
        std::snprintf(out, sizeof out, "%s %u, %04d %02d:%02d", kMonths[m - 1], d, y, h, mi);
    } else {
        std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d", y, m, d, h, mi);
    }
    return out;
}

std::int64_t unix_now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
        .time_since_epoch()
        .count();
}

// A file the terminal cannot show names its size and time, and a base its file.mtime: with a rule, the
// rule's time, not that of /etc/localtime's zone (UTC on most machines); their day is the daily note's.
TEST(TimesOnScreen, FactsBaseAndDailyNoteFollowARuleInTz) {
    const std::chrono::seconds offset = 3h + 30min;
    e2e::TempVault v("zone");
    v.write("a.md", "# A\n");
    v.write("archive.zip", "PK");
    v.write("files.base", "views:\n  - type: table\n    name: Files\n    order: [file.mtime, file.name]\n");
    const std::int64_t at = unix_now();
    const struct timespec times[2] = {{at, 0}, {at, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (v.vault / "archive.zip").c_str(), times, 0), 0);
    const std::string shown = local_text(at, offset);
    e2e::Launch launch = v.launch();
    launch.env.emplace_back("TZ", "<+0330>-3:30");
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");  // the switcher
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("archive.zip");
    ASSERT_TRUE(app->wait_text("archive.zip")) << app->screen().text();
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("The terminal cannot show this yet.")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("2 B · " + shown)) << shown << "\n" << app->screen().text();
    // A base's file.mtime.
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("files.base");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("3 results")) << app->screen().text();
    EXPECT_TRUE(app->wait_text(local_text(at, offset, true) + " │ archive")) << shown << "\n"
                                                                             << app->screen().text();
    // The daily note made now is of the facts' day, or of the next when a midnight at the offset passed
    // meanwhile.
    const std::string day = shown.substr(0, 10);
    const std::string next = local_text(at + 86400, offset).substr(0, 10);
    ASSERT_TRUE(e2e::palette_command(*app, "daily note", "Open today's daily note", "‹ ›  "));
    ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) {
        return s.shows("‹ ›  " + day) || s.shows("‹ ›  " + next);
    })) << day
        << "\n"
        << app->screen().text();
    const std::string made = app->screen().shows("‹ ›  " + day) ? day : next;
    if (made == next) {
        EXPECT_EQ(local_text(unix_now(), offset).substr(0, 10), next);
    }
    EXPECT_TRUE(std::filesystem::exists(v.vault / (made + ".md"))) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace times_on_screen_test
