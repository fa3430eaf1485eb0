/*
 * Checks what is told about a file without reading its content: its size as text, its modification
 * time in the local zone, whether it is over the file cap, and its kind by name. Most tests make
 * real files in a temporary folder and set their times or lengths directly. Two replace a part of
 * the surroundings for their scope, the clock's zone or the stat call, to reach results that real
 * files on a given machine would not give reliably.
 */
#include "ostrel_core/content/facts.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_folder.hpp"

namespace facts_test {

using namespace ostrel_core::content;
using ostrel_core::paths::Path;

// Sets the access and the modification time alike, in whole seconds. A failed assertion in here
// leaves this helper but not the test that called it.
void set_mtime(const Path& p, std::int64_t unix_seconds) {
    struct timespec times[2] = {{unix_seconds, 0}, {unix_seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.bytes().c_str(), times, 0), 0);
}

TEST(SizeText, Units) {
    struct Case {
        std::uint64_t n;
        const char* text;
    };
    // The unit is picked before rounding: 1048575 bytes are still below 1 MB, and 1023.999 KB then
    // rounds to 1024.0 KB. TB is the last unit, so 2^50 bytes give 1024.0 TB, and the greatest
    // 64-bit value gives 2^64 / 2^40 = 16777216.0 TB.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {std::uint64_t{1} << 30, "1.0 GB"},
        {std::uint64_t{1} << 40, "1.0 TB"},
        {std::uint64_t{1} << 50, "1024.0 TB"},
        {~std::uint64_t{0}, "16777216.0 TB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(size_text(c.n), c.text);
    }
}

TEST(Facts, RegularFilesOnly) {
    ostrel_test::TempFolder tmp;
    ostrel_test::FakeClock clock;  // offset zero
    const Path file = tmp.path("a.txt");
    ostrel_test::put_file(file, "hello");
    set_mtime(file, 1709802300);  // 2024-03-07 09:05 UTC
    // A link is followed to its target, so this one gives the facts of a.txt, while the dangling
    // one gives none.
    ASSERT_EQ(::symlink(file.bytes().c_str(), tmp.path("link.txt").bytes().c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", tmp.path("dangling.txt").bytes().c_str()), 0);
    ASSERT_EQ(::mkfifo(tmp.path("fifo").bytes().c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(tmp.path("folder.csv").bytes().c_str(), 0700), 0);

    const Facts expected{"2024-03-07 09:05", 5};
    EXPECT_EQ(facts(file), expected);
    EXPECT_EQ(facts(tmp.path("link.txt")), expected);
    EXPECT_EQ(facts(tmp.path("dangling.txt")), std::nullopt);
    EXPECT_EQ(facts(tmp.path("fifo")), std::nullopt);  // and it does not block
    EXPECT_EQ(facts(tmp.path("folder.csv")), std::nullopt);
    EXPECT_EQ(facts(tmp.path("missing")), std::nullopt);

    // A socket.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = tmp.path("s").bytes();
    // The address holds a short fixed array. A temporary path that does not fit with its closing
    // null byte skips the socket check instead of running over the array.
    if (sock.size() < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(facts(tmp.path("s")), std::nullopt);
    }
    ::close(fd);
}

TEST(Facts, TimeInTheLocalZone) {
    ostrel_test::TempFolder tmp;
    // Only the zone matters here, as the time comes from the file; the two clock readings are
    // placeholders. Midnight UTC plus the two hours of summer time gives 02:00.
    struct Berlin final : ostrel_core::clock::Source {
        ostrel_core::clock::SysTime wall() const override { return {}; }
        ostrel_core::clock::Instant instant() const override { return {}; }
        const date::time_zone* zone() const override { return date::locate_zone("Europe/Berlin"); }
    } berlin;
    ostrel_core::clock::Override use(berlin);
    const Path file = tmp.path("a.txt");
    ostrel_test::put_file(file, "");
    set_mtime(file, 1719792000);  // 2024-07-01 00:00 UTC, summer time in Berlin
    EXPECT_EQ(facts(file), (Facts{"2024-07-01 02:00", 0}));
}

// A stat that reports a regular file with a modification time far outside any date.
int far_stat(const char*, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0644;
    st->st_size = 7;
    st->st_mtim.tv_sec = std::int64_t{1} << 62;
    return 0;
}

TEST(Facts, TimeOutOfRangeStillGivesTheSize) {
    // The table is a copy of the real calls with one entry replaced, in force until the scope
    // ends. The path need not exist, since far_stat never looks at it.
    ostrel_core::fs::Calls table = ostrel_core::fs::real_calls();
    table.stat = far_stat;
    ostrel_core::fs::CallsScope scope(table);
    EXPECT_EQ(facts(Path("/any")), (Facts{std::nullopt, 7}));
}

TEST(TooLarge, ByTheFileCap) {
    ostrel_test::TempFolder tmp;
    const Path exact = tmp.path("exact.xlsx");
    const Path over = tmp.path("over.xlsx");
    ostrel_test::put_file(exact, "");
    ostrel_test::put_file(over, "");
    // Stretches the empty files to 1 MB and to one byte more; the cap itself is still allowed.
    ASSERT_EQ(::truncate(exact.bytes().c_str(), 1048576), 0);
    ASSERT_EQ(::truncate(over.bytes().c_str(), 1048577), 0);
    Limits l;
    l.view_file_mb = 1;
    set_limits(l);
    EXPECT_FALSE(too_large(exact));
    EXPECT_TRUE(too_large(over));
    EXPECT_FALSE(too_large(tmp.path()));  // a folder
    EXPECT_FALSE(too_large(tmp.path("missing")));
    EXPECT_FALSE(whole([&] { return too_large(over); }));
    // Limits belong to the thread and outlast the test, so the defaults go back here; their 32 MB
    // also let the larger file through.
    set_limits(Limits{});
    EXPECT_FALSE(too_large(over));
}

TEST(Kinds, ByPath) {
    struct Case {
        const char* path;
        bool document;
        bool converted;
        std::optional<ostrel_content::Lang> lang;
    };
    // The extension counts without letter case and only in the last part of the path, so a folder
    // named x.json does not make a.pdf JSON. A name that is not UTF-8 still has its kind.
    const Case cases[] = {
        {"/v/a.docx", true, true, std::nullopt},
        {"/v/a.PPSX", true, true, std::nullopt},
        {"/v/a.ods", false, true, std::nullopt},
        {"/v/a.csv", false, false, ostrel_content::Lang::Csv},
        {"/v/a.log", false, false, ostrel_content::Lang::Plain},
        {"/v/a.md", false, false, std::nullopt},
        {"/v/\xFF.yml", false, false, ostrel_content::Lang::Yaml},
        {"/v/x.json/a.pdf", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_document(Path(c.path)), c.document);
        EXPECT_EQ(is_converted(Path(c.path)), c.converted);
        EXPECT_EQ(text_lang(Path(c.path)), c.lang);
    }
}

}  // namespace facts_test
