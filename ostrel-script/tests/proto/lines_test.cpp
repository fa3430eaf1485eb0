// Splitting pipe bytes into wire lines, however the bytes arrive, and reading them from a pipe.
#include "ostrel_script/proto/lines.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace proto_lines_test {

using ostrel_script::proto::FdLines;
using ostrel_script::proto::Lines;

std::vector<std::string> split_in_chunks(const std::string& bytes, std::size_t chunk,
                                         std::size_t longest = std::string::npos) {
    Lines lines(longest);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        lines.add(std::string_view(bytes).substr(i, chunk));
        while (auto line = lines.next()) out.push_back(*line);
    }
    if (auto last = lines.rest()) out.push_back(*last);
    return out;
}

TEST(WireLines, SplitAtLineFeeds) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nlast", {"a", "last"}},
        {"a\n\n\nb", {"a", "", "", "b"}},
        {"\r\r\n", {"\r"}},
        {"a\rb\n", {"a\rb"}},
        {"no end\r", {"no end\r"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
            SCOPED_TRACE(c.bytes + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(split_in_chunks(c.bytes, chunk), c.lines);
        }
    }
}

TEST(WireLines, LongLinesKeepTheirFirstBytes) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abcdef\nxy\n", {"abc", "xy"}},
        {"abcdef", {"abc"}},
        {"abc\r\nabcd\r\n\n", {"abc", "abc", ""}},
        {"abcdefgh\r\nlast", {"abc", "las"}},
        {std::string(100000, 'x') + "\ny", {"xxx", "y"}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
            SCOPED_TRACE(c.bytes.substr(0, 20) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(split_in_chunks(c.bytes, chunk, 3), c.lines);
        }
    }
}

TEST(WireLines, ReadFromAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string big(200000, 'x');
    std::thread writer([&] {
        const std::string bytes = "one\r\n" + big + "\n\nlast";
        EXPECT_TRUE(ostrel_script::proto::write_all(fds[1], bytes));
        ::close(fds[1]);
    });
    FdLines lines(fds[0]);
    std::vector<std::string> got;
    while (auto line = lines.next()) got.push_back(*line);
    writer.join();
    ::close(fds[0]);
    EXPECT_FALSE(lines.failed());
    EXPECT_EQ(got, (std::vector<std::string>{"one", big, "", "last"}));

    FdLines closed(-1);
    EXPECT_FALSE(closed.next());
    EXPECT_TRUE(closed.failed());
    EXPECT_FALSE(ostrel_script::proto::write_all(-1, "x"));
}

}  // namespace proto_lines_test
