#include <gtest/gtest.h>

#include "ostrel_core/fs/fs.hpp"
#include "support/temp_folder.hpp"

namespace read_buffer_test {

namespace fs = ostrel_core::fs;
using namespace ostrel_test;

// The vault keeps every text it reads for as long as it is open: the buffer must fit the text.
TEST(ReadText, KeepsNoBufferMuchLargerThanTheText) {
    TempFolder dir;
    for (std::size_t size : {0u, 1u, 100u, 4096u, 65535u, 65536u, 65537u, 300000u}) {
        SCOPED_TRACE(size);
        std::string text(size, 'a');
        put_file(dir.path("n.md"), text);
        auto read = fs::read_text(dir.path("n.md"));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, text);
        EXPECT_LE(read->capacity(), size + 64);
    }
}

TEST(ReadStart, StopsAtTheLimitOfALargeFile) {
    TempFolder dir;
    put_file(dir.path("big.txt"), std::string(200000, 'b'));
    auto start = fs::read_start(dir.path("big.txt"), 1000);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->bytes, std::string(1000, 'b'));
    EXPECT_TRUE(start->more);
    EXPECT_LE(start->bytes.capacity(), 1000u + 64);
}

}  // namespace read_buffer_test
