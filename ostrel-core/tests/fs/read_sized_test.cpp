/*
 * Checks that `read_start_sized` gives a file whole if it fits the limit, and otherwise no bytes
 * but `more` set. A call table that counts reads shows whether a file known to be too long was
 * left unread, and a false size from fstat shows that the limit holds for the bytes really read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/temp_folder.hpp"

namespace read_sized_test {

namespace fs = ostrel_core::fs;

// Global because `counted_read` has the plain signature of `read` and no place for a counter. It
// is reset before each case.
int g_reads = 0;
ssize_t counted_read(int fd, void* buf, size_t n) {
    ++g_reads;
    return fs::real_calls().read(fd, buf, n);
}
// An open file that claims to be empty, as one that grew after its size was taken.
int empty_fstat(int fd, struct stat* st) {
    const int r = fs::real_calls().fstat(fd, st);
    if (r == 0) st->st_size = 0;
    return r;
}

TEST(ReadStartSized, WholeFileOrNothing) {
    ostrel_test::TempFolder dir;
    ostrel_test::put_file(dir.path("f"), "0123456789");
    struct Case {
        std::size_t limit;
        bool lying_size;
        std::string bytes;
        bool more;
        bool read;  // whether the file was read at all
    };
    // The file has 10 bytes, so 9, 10 and 11 test both sides of the limit. `npos` is the largest
    // size_t, where limit + 1 would wrap to 0, and must still give the whole file.
    const Case cases[] = {
        {10, false, "0123456789", false, true},
        {11, false, "0123456789", false, true},
        {9, false, "", true, false},
        {0, false, "", true, false},
        {std::string::npos, false, "0123456789", false, true},
        {9, true, "", true, true},  // the byte past the cap finds the longer file
        {10, true, "0123456789", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << (c.lying_size ? " lying size" : ""));
        fs::Calls table = fs::real_calls();
        table.read = counted_read;
        if (c.lying_size) table.fstat = empty_fstat;
        fs::CallsScope scope(table);
        g_reads = 0;
        const auto start = fs::read_start_sized(dir.path("f"), c.limit);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->bytes, c.bytes);
        EXPECT_EQ(start->more, c.more);
        EXPECT_EQ(g_reads > 0, c.read);
    }
}

TEST(ReadStartSized, RegularFilesOnly) {
    ostrel_test::TempFolder dir;
    // Opening a pipe for reading normally waits for a writer. There is none here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo(dir.path("pipe").bytes().c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.path("dir").bytes().c_str(), 0700), 0);
    for (const char* name : {"pipe", "dir", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::read_start_sized(dir.path(name), 100));
    }
}

}  // namespace read_sized_test
