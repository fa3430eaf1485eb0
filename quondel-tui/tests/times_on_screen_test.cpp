// With TZ a rule in the POSIX form, one moment reads alike all over the screen: a file's facts show its
// time at the rule's offset, and the daily note made at the same time is of that day.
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

// The local "YYYY-MM-DD HH:MM" of a Unix time `offset` ahead of UTC.
std::string local_text(std::int64_t unix_seconds, std::chrono::seconds offset) {
    using namespace std::chrono;
    const sys_seconds at = sys_seconds{seconds{unix_seconds}} + offset;
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss tod{at - day};
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(tod.hours().count()), static_cast<int>(tod.minutes().count()));
    return out;
}

std::int64_t unix_now() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
        .time_since_epoch()
        .count();
}

// A file the terminal cannot show names its size and time; with a rule that is not the time of
// /etc/localtime's zone (UTC on most machines), and the day of both is the daily note's.
TEST(TimesOnScreen, AFilesFactsAndTheDailyNoteFollowARuleInTz) {
    const std::chrono::seconds offset = 3h + 30min;
    e2e::TempVault v("zone");
    v.write("a.md", "# A\n");
    v.write("archive.zip", "PK");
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
