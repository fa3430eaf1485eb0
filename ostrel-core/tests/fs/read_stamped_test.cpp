/*
 * Checks that `read_stamped_text` returns the whole text together with the file's time and length,
 * and refuses what is not UTF-8 or not a regular file. Expected stamps come from a separate `stat`
 * of the same path. Replaced `fstat` and `read` entries imitate a growing file, interruptions and
 * a failing disk while the file on disk stays as written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/temp_folder.hpp"

namespace read_stamped_test {

namespace fs = ostrel_core::fs;
using namespace ostrel_test;

// The time and length the file has on disk, as `stat` gives them.
std::pair<std::chrono::system_clock::time_point, std::uint64_t> stamp_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Seconds and nanoseconds are added first and then cast to the tick of the system clock, which
    // may be coarser. Without the cast such a clock could not hold the value.
    const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return {std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(since)),
            static_cast<std::uint64_t>(st.st_size)};
}

TEST(ReadStampedText, GivesTheWholeTextWithItsFilesTimeAndLength) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    // 65536 and 300001 test the edges of reading in chunks: 300001 is 4 times 65536 plus 37857, so
    // the last chunk is partly filled. In the last case E2 82 starts a three-byte character, but a
    // space follows where the third byte belongs.
    const Case cases[] = {
        {"empty", "", true},
        {"short", "plain\r\nlines\n", true},
        {"one chunk exactly", std::string(65536, 'a'), true},
        {"several chunks", std::string(300001, 'b'), true},
        {"not UTF-8", "ok \xE2\x82 then", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        put_file(dir.path("n.md"), c.bytes);
        auto read = fs::read_stamped_text(dir.path("n.md"));
        if (!c.valid) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().kind(), fs::ErrorKind::InvalidData);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text, c.bytes);
        // 64 bytes of slack allow for rounding by the allocator but not for a buffer that was
        // doubled while growing.
        EXPECT_LE(read->text.capacity(), c.bytes.size() + 64) << "the vault keeps the text for long";
        const auto [time, size] = stamp_of(dir.path("n.md").bytes());
        EXPECT_EQ(read->time, time);
        EXPECT_EQ(read->size, size);
    }
}

// The length given when the file was opened is only a hint: a file that grew meanwhile, or a read the
// system cut short or interrupted, still gives the whole text.
TEST(ReadStampedText, ReadsOnPastTheLengthItWasGivenAndThroughInterruptions) {
    static int calls_seen = 0;
    struct Case {
        const char* name;
        fs::Calls calls;
    };
    fs::Calls shrunk = fs::real_calls();
    shrunk.fstat = [](int fd, struct stat* st) {
        const int r = fs::real_calls().fstat(fd, st);
        // Claims 3 bytes for a file of 70000, so a reader that trusted this length would return
        // "xxx".
        st->st_size = 3;
        return r;
    };
    fs::Calls interrupted = fs::real_calls();
    interrupted.read = [](int fd, void* buf, size_t n) -> ssize_t {
        // Odd calls fail with EINTR, even ones give at most 1000 bytes. The 70000 bytes thus need
        // at least 70 reads that deliver data, with an interruption before each.
        if (++calls_seen % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        return fs::real_calls().read(fd, buf, n < 1000 ? n : 1000);
    };
    const Case cases[] = {{"length given too short", shrunk}, {"interrupted and short reads", interrupted}};
    const std::string text(70000, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        put_file(dir.path("n.md"), text);
        // Starts after the file was written, so only the reading meets the changed calls.
        fs::CallsScope scope(c.calls);
        auto read = fs::read_stamped_text(dir.path("n.md"));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text.size(), text.size());
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of 70000
        // characters.
        EXPECT_TRUE(read->text == text) << "the text differs";
    }
}

TEST(ReadStampedText, AnythingButARegularFileIsAnErrorWithoutBlocking) {
    TempFolder dir;
    // No one writes to this pipe, so an open that waits for a writer would hang here and not fail.
    ASSERT_EQ(::mkfifo(dir.path("fifo.md").bytes().c_str(), 0644), 0);
    auto fifo = fs::read_stamped_text(dir.path("fifo.md"));
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().text(), "it is not a regular file");

    auto missing = fs::read_stamped_text(dir.path("gone.md"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), fs::ErrorKind::NotFound);

    put_file(dir.path("n.md"), "text");
    fs::Calls failing = fs::real_calls();
    failing.read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    // The failing table comes last because the cases above need the real calls. Unlike EINTR, EIO
    // is not to be retried and must reach the caller with its code.
    fs::CallsScope scope(failing);
    auto broken = fs::read_stamped_text(dir.path("n.md"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code(), EIO);
}

}  // namespace read_stamped_test
