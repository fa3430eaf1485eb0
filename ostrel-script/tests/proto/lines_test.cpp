// Splitting pipe bytes into wire lines, however the bytes arrive, and reading them from a pipe.
#include "ostrel_script/proto/lines.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "ostrel_script/proto/worker_lines.hpp"

namespace proto_lines_test {

using ostrel_script::proto::FdLines;
using ostrel_script::proto::Lines;
using ostrel_script::proto::WorkerLines;

// Feeds the bytes to a Lines in pieces of chunk bytes, takes out each finished line after every
// piece, and at the end whatever the last line feed left over. The chunk must be at least 1, or
// the loop would never move on.
std::vector<std::string> split_in_chunks(const std::string& bytes, std::size_t chunk,
                                         std::size_t longest = std::string::npos) {
    // The default npos is longer than any text here, so lines are cut just in the test that passes
    // a longest of its own.
    Lines lines(longest);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        // substr clamps the last piece to what is left, so a chunk of 1000 hands a short text over
        // in one add.
        lines.add(std::string_view(bytes).substr(i, chunk));
        while (auto line = lines.next()) out.push_back(*line);
    }
    // A text that ends in a line feed leaves nothing here: "a\nb\n" gives two lines, not a third
    // empty one.
    if (auto last = lines.rest()) out.push_back(*last);
    return out;
}

TEST(WireLines, SplitAtLineFeeds) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Just one \r before the line feed goes with it, so "\r\r\n" is the line "\r". A \r elsewhere,
    // or at an end without a line feed, stays. "" is no line, while "\n" is one empty line.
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
        // In chunks of 2, "a\r\nb\r\n" comes as "a\r", "\nb", "\r\n": the first \r arrives before
        // it is known whether a line feed follows.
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
    // With 3 bytes kept, "abc\r\n" is whole, since its \r belongs to the line end, and "abcd\r\n"
    // loses the d. The rest of a long line is dropped up to its line feed and never becomes a line
    // of its own.
    const Case cases[] = {
        {"abcdef\nxy\n", {"abc", "xy"}},
        {"abcdef", {"abc"}},
        {"abc\r\nabcd\r\n\n", {"abc", "abc", ""}},
        {"abcdefgh\r\nlast", {"abc", "las"}},
        {std::string(100000, 'x') + "\ny", {"xxx", "y"}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
            // One case is over 100000 bytes long, so the trace shows just the start.
            SCOPED_TRACE(c.bytes.substr(0, 20) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(split_in_chunks(c.bytes, chunk, 3), c.lines);
        }
    }
}

TEST(WireLines, ReadFromAPipe) {
    int fds[2];
    // An assertion that ends the test, because fds holds no descriptors if the pipe could not be
    // made.
    ASSERT_EQ(::pipe(fds), 0);
    const std::string big(200000, 'x');
    // The 200000 bytes are more than a pipe usually holds (64 KiB on Linux), so the writer blocks
    // until the loop below reads. Writing on the same thread would hang.
    std::thread writer([&] {
        const std::string bytes = "one\r\n" + big + "\n\nlast";
        // The close after this gives the reader its end of input; with the write end still open
        // the reading loop would wait forever.
        EXPECT_TRUE(ostrel_script::proto::write_all(fds[1], bytes));
        ::close(fds[1]);
    });
    FdLines lines(fds[0]);
    std::vector<std::string> got;
    while (auto line = lines.next()) got.push_back(*line);
    // The thread uses big and fds by reference, so it must be over before they go.
    writer.join();
    ::close(fds[0]);
    // End of input is no failure, and the unended "last" is still delivered.
    EXPECT_FALSE(lines.failed());
    EXPECT_EQ(got, (std::vector<std::string>{"one", big, "", "last"}));

    // A bad descriptor gives no line, just as an ended pipe does; failed() tells the two apart.
    FdLines closed(-1);
    EXPECT_FALSE(closed.next());
    EXPECT_TRUE(closed.failed());
    EXPECT_FALSE(ostrel_script::proto::write_all(-1, "x"));
}

// The runner's output as the app reads it (longest 100, 16 kept of no message), fed in chunks of 1, 7 and
// 1000 bytes: each item as "line:", "cut:", "overflow:" with its text, or "overlong"; nothing after a
// stop.
std::vector<std::string> worker_items(const std::string& bytes, std::size_t chunk, std::size_t room) {
    using Kind = WorkerLines::Item::Kind;
    // Of a line that is no message at most 16 bytes are kept, fewer if a character would be split:
    // {"outs":" is 9 bytes, three é make 15, and a fourth would end at 17, so 15 stay.
    WorkerLines lines(100, 16);
    std::vector<std::string> out;
    // Answers whether there was an item, which lets the loop below drain with it.
    const auto take = [&](std::optional<WorkerLines::Item> item) {
        if (!item) return false;
        // "cut:" also marks a short line that cannot be a message, such as "next", though none of
        // its bytes are missing. "line:" does not promise a valid message: the unclosed {"out":"ab
        // comes out as one.
        out.push_back(item->kind == Kind::Overlong   ? "overlong"
                      : item->kind == Kind::Overflow ? "overflow:" + item->text
                                                     : (item->cut ? "cut:" : "line:") + item->text);
        return true;
    };
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        lines.add(std::string_view(bytes).substr(i, chunk));
        while (take(lines.next(room))) {
        }
    }
    take(lines.rest(room));
    return out;
}

TEST(WireLines, RunnerOutputHoldsWhatAMessageNeedsAndNoMore) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t room;
        std::vector<std::string> items;
    };
    const std::string call = "{\"call\":{\"name\":\"write\",\"args\":[\"";
    // The room counts decoded bytes: \n, \t, é and the emoji take 1 + 1 + 2 + 4 = 8, which fits in
    // 9 but not in 7. An overflow holds the text until it first passes the room: 11 of the 500 a's
    // for a room of 10, and all 8 bytes for a room of 7, as the emoji stays whole.
    const Case cases[] = {
        {"messages whole",
         "{\"out\":\"ab\"}\r\n [\"x\"]\n{\"done\":{}}",
         10,
         {"line:{\"out\":\"ab\"}", "cut: [\"x\"]", "line:{\"done\":{}}"}},
        {"no message: its first bytes kept",
         "hello world, this is no message\nnext\n",
         10,
         {"cut:hello world, thi", "cut:next"}},
        {"no message, never ended", std::string(5000, 'x'), 10, {"cut:" + std::string(16, 'x')}},
        {"a name that is none", "{\"output\":\"a long text is here\"}\n", 10, {"cut:{\"output\":\"a lon"}},
        {"an out that is no text", "{\"out\":[\"a long list is here\"]}\n", 10, {"cut:{\"out\":[\"a long "}},
        {"more after the out's text", "{\"out\":\"a\"} {\"out\":\"b\"}\n", 10, {"cut:{\"out\":\"a\"} {\"ou"}},
        {"a cut never splits a character",
         "{\"outs\":\"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\"}\n",
         10,
         {"cut:{\"outs\":\"\xc3\xa9\xc3\xa9\xc3\xa9"}},
        {"a name with escapes: the reading tells",
         "{\"\\u006fut\":\"x\"}\n",
         10,
         {"line:{\"\\u006fut\":\"x\"}"}},
        {"printed text past the room, its line unended",
         "{\"out\":\"" + std::string(500, 'a'),
         10,
         {"overflow:" + std::string(11, 'a')}},
        {"the room counts decoded bytes",
         "{\"out\":\"\\n\\t\\u00e9\\ud83d\\ude00\"}\nrest\n",
         9,
         {"line:{\"out\":\"\\n\\t\\u00e9\\ud83d\\ude00\"}", "cut:rest"}},
        {"past the room by escapes",
         "{\"out\":\"\\n\\t\\u00e9\\ud83d\\ude00\"}\n",
         7,
         {"overflow:\n\t\xc3\xa9\xf0\x9f\x98\x80"}},
        // However the bytes come, each is decided on the same bytes of the line.
        {"a name that begins none, escapes after it",
         "{\"u\\u006fut\":\"a long text\"}\n",
         10,
         {"cut:{\"u\\u006fut\":\"a "}},
        {"its first bytes tell nothing",
         "{" + std::string(20, ' ') + "\"out\":\"x\"}\n",
         10,
         {"cut:{" + std::string(15, ' ')}},
        {"printed text past the room, whatever follows it",
         "{\"out\":\"" + std::string(20, 'a') + "\"x}\n",
         10,
         {"overflow:" + std::string(11, 'a')}},
        {"a \\r before the line end belongs to the end", "{\"out\":\"ab\r\n", 10, {"line:{\"out\":\"ab"}},
        {"a \\r among the kept bytes stays",
         std::string(15, 'h') + "\rmore\r\n",
         10,
         {"cut:" + std::string(15, 'h') + "\r"}},
        {"a call whose line passes the longest", call + std::string(200, 'a'), 10, {"overlong"}},
        {"a whole line past the longest",
         "{\"done\":{\"error\":\"" + std::string(100, 'e') + "\"}}\nnext\n",
         10,
         {"overlong"}},
        {"white space after the text, past the longest",
         "{\"out\":\"a\"}" + std::string(200, ' '),
         10,
         {"overlong"}},
    };
    for (const Case& c : cases) {
        // Chunks of 1 and 7 break inside names, escapes and characters, and the items must still
        // be the same.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.name) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(worker_items(c.bytes, chunk, c.room), c.items);
        }
    }
}

TEST(WireLines, LongestMessageIsTheRunnersMemoryAndHeadroom) {
    // For 1 MiB this is 1 MiB + 4 MiB + 64 KiB = 5308416 bytes.
    EXPECT_EQ(ostrel_script::proto::longest_message(1 << 20), (1u << 20) + (4u << 20) + (64u << 10));
    // The sum would pass the largest number here; it must stop there, as wrapping round would give
    // a tiny limit.
    EXPECT_EQ(ostrel_script::proto::longest_message(~std::uint64_t{0}), ~std::size_t{0});
}

}  // namespace proto_lines_test
