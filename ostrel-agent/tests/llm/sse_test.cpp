/*
 * Checks that the reader of server-sent events gives the same events wherever the byte stream is
 * cut, and that it stops at an event that grows too long. `feed` appends completed events to the
 * caller's vector and returns false once the reader has failed, a state it doesn't leave.
 */
#include "ostrel_agent/llm/sse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sse_test {

using ostrel_agent::llm::SseEvent;
using ostrel_agent::llm::SseReader;

// A fresh reader for each run, so no half-read line or event id carries over. `piece` must not be
// 0, or the loop would never advance; `substr` shortens the last piece by itself.
std::vector<SseEvent> read_in_pieces(std::string_view text, std::size_t piece) {
    SseReader reader;
    std::vector<SseEvent> out;
    for (std::size_t at = 0; at < text.size(); at += piece)
        EXPECT_TRUE(reader.feed(text.substr(at, piece), out));
    return out;
}

TEST(SseReader, ReadsEventsHoweverTheBytesAreCut) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<SseEvent> events;
    };
    // One space after the colon is dropped and further ones are kept, hence " three". An id stays
    // in force for later events, while an event name holds for its own event alone.
    const Case cases[] = {
        {"one event", "data: {\"a\":1}\n\n", {{"", "{\"a\":1}", ""}}},
        {"CRLF, CR and LF line ends",
         "data: a\r\n\r\ndata: b\r\rdata: c\n\n",
         {{"", "a", ""}, {"", "b", ""}, {"", "c", ""}}},
        {"data lines joined", "data: one\ndata:two\ndata:  three\n\n", {{"", "one\ntwo\n three", ""}}},
        {"an empty data line", "data\ndata:\n\n", {{"", "\n", ""}}},
        {"comments and unknown fields", ": keep-alive\nretry: 10\nfoo: bar\ndata: x\n\n", {{"", "x", ""}}},
        {"event names and ids",
         "event: message_start\nid: 7\ndata: {}\n\ndata: {}\n\n",
         {{"message_start", "{}", "7"}, {"", "{}", "7"}}},
        {"an event with no data is none", "event: ping\n\ndata: y\n\n", {{"", "y", ""}}},
        {"a byte-order mark at the start",
         "\xEF\xBB\xBF"
         "data: z\n\n",
         {{"", "z", ""}}},
        {"a mark later is text", "data: \xEF\xBB\xBFz\n\n", {{"", "\xEF\xBB\xBFz", ""}}},
        {"UTF-8 kept whole",
         "data: caf\xC3\xA9 \xF0\x9F\x98\x80\n\n",
         {{"", "caf\xC3\xA9 \xF0\x9F\x98\x80", ""}}},
        {"an unended event is dropped", "data: a\n\ndata: b\n", {{"", "a", ""}}},
        {"the end marker is data like any", "data: [DONE]\n\n", {{"", "[DONE]", ""}}},
        {"blank lines alone", "\n\n\r\n", {}},
    };
    for (const Case& c : cases) {
        // One more than the length feeds the text whole. The small sizes cut between CR and LF,
        // inside the byte-order mark and inside multi-byte characters.
        for (std::size_t piece :
             {c.text.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(read_in_pieces(c.text, piece), c.events);
        }
    }
}

TEST(SseReader, AnEventTooLongFailsTheStreamWithMemoryBounded) {
    SseReader reader;
    std::vector<SseEvent> out;
    // The first event is complete; the second is left open after "data: ", so every block fed
    // below extends the same line.
    ASSERT_TRUE(reader.feed("data: small\n\ndata: ", out));
    std::string mib(std::size_t{1} << 20, 'x');
    int fed = 0;
    while (reader.feed(mib, out)) {
        ASSERT_LT(++fed, 20) << "20 MiB read into one event";
    }
    // The refused feed isn't counted: fifteen blocks of 1 MiB go in and the sixteenth fails.
    EXPECT_EQ(fed, 15);
    EXPECT_TRUE(reader.failed());
    // Failure is final: even a well-formed event fed afterwards is refused and adds nothing, while
    // the event read earlier stays.
    EXPECT_FALSE(reader.feed("\n\ndata: after\n\n", out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].data, "small");

    // Many lines of one event count together.
    SseReader lines;
    // Each line is ended but no blank line follows, so the event stays open and its lines add up
    // to the same limit.
    std::string line = "data: " + std::string(std::size_t{1} << 20, 'y') + "\n";
    int n = 0;
    while (lines.feed(line, out)) ASSERT_LT(++n, 20);
    EXPECT_EQ(n, 15);
}

}  // namespace sse_test
