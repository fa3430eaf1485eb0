// The reading of chat completion events one by one, on events of odd shapes: a member given twice counts
// as the last one, values of the wrong type count as missing, only `choices[0]` counts, and an event with
// an error or tool calls is read in full.
#include <gtest/gtest.h>

#include "ostrel_agent/llm/openai.hpp"

namespace chat_events_test {

using namespace ostrel_agent::llm;

// Puts the fragments into one line that is easy to compare: text "a" followed by reasoning "b"
// gives "T:a R:b". Any kind other than Text is shown as "R:".
std::string fragments_of(const std::vector<Fragment>& fragments) {
    std::string out;
    for (const Fragment& f : fragments)
        out += (out.empty() ? "" : " ") + std::string(f.kind == Fragment::Kind::Text ? "T:" : "R:") + f.text;
    return out;
}

// Each case feeds its events to one ChatReader in order and stops at the first failure. A case
// that gets through is closed with a normal last event, and the finished reply is compared too.
TEST(ChatEvents, OddShapesReadAsTheirJson) {
    struct Case {
        const char* what;
        std::vector<std::string> events;
        const char* fragments;
        // Null means that each event must be read without failure. The defaults below stand for a
        // reply with no usage and no calls.
        const char* failure = nullptr;
        Usage usage = {};
        std::size_t calls = 0;
        const char* response_id = nullptr;
    };
    // Well-formed JSON nested 100000 levels deep. A reader that recursed once per level could run
    // out of stack, even though the lists stand in members it does not need.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Some cases need a second look. Of the wrong counts, -1 is negative, 2.0 is not an integer
    // and 18446744073709551615 exceeds a signed 64-bit number, so all three are missing. A prompt
    // count of 3 followed by "x" is missing too, not 3, while the total of 9 stays. Where both
    // reasoning members hold text, reasoning_content wins although it comes second.
    const Case cases[] = {
        {"deeply nested lists beside the text",
         {R"({"x":)" + deep + R"(,"choices":[{"delta":{"content":"d","y":)" + deep + "}}]}"},
         "T:d"},
        {"plain text",
         {R"({"id":"a","choices":[{"index":0,"delta":{"content":"x"},"finish_reason":null}]})"},
         "T:x"},
        {"choices given again", {R"({"choices":[{"delta":{"content":"a"}}],"choices":[]})"}, ""},
        {"no error", {R"({"error":null,"choices":[{"delta":{"content":"a"}}]})"}, "T:a"},
        {"an error", {R"({"error":{"message":"slow down"}})"}, "", "the endpoint sent an error: slow down"},
        {"an error of text", {R"({"choices":[],"error":"gone"})"}, "", "the endpoint sent an error: gone"},
        {"no object", {"[1]"}, "", "the endpoint sent an event that is no JSON object"},
        {"no JSON",
         {R"({"choices":[{"delta":{"content":"a"}}])"},
         "",
         "the endpoint sent an event that is no JSON object"},
        {"counts of the wrong kind",
         {R"({"usage":{"prompt_tokens":-1,"completion_tokens":2.0,"total_tokens":18446744073709551615}})"},
         ""},
        {"a count given again",
         {R"({"usage":{"prompt_tokens":3,"prompt_tokens":"x","total_tokens":9}})"},
         "",
         nullptr,
         {std::nullopt, std::nullopt, 9}},
        {"usage given again", {R"({"usage":{"prompt_tokens":3},"usage":[]})"}, ""},
        {"the first choice is no object", {R"({"choices":["x",{"delta":{"content":"b"}}]})"}, ""},
        {"content given again", {R"({"choices":[{"delta":{"content":"a","content":null}}]})"}, ""},
        {"delta given again", {R"({"choices":[{"delta":{"content":"x"},"delta":"y"}]})"}, ""},
        {"empty reasoning_content, then reasoning",
         {R"({"choices":[{"delta":{"reasoning_content":"","reasoning":"r"}}]})"},
         "R:r"},
        {"both spellings of reasoning",
         {R"({"choices":[{"delta":{"reasoning":"b","reasoning_content":"a"}}]})"},
         "R:a"},
        {"members elsewhere of the same names",
         {R"({"x":{"choices":[{"delta":{"content":"no"}}],"usage":{"total_tokens":1}},)"
          R"("choices":[{"delta":{"content":"yes","extra":[{"content":"no"}]},"finish_reason":["stop"]}]})"},
         "T:yes"},
        {"text and a tool call",
         {R"({"choices":[{"delta":{"content":"t","tool_calls":[{"index":0,"id":"c","function":{"name":"read","arguments":"{}"}}]}}]})"},
         "T:t",
         nullptr,
         {},
         1},
        {"the first id stays",
         {R"({"id":"a","choices":[]})", R"({"id":"b","choices":[]})"},
         "",
         nullptr,
         {},
         0,
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader gathers the id, usage and calls across events, so each case needs its own.
        ChatReader reader("m");
        std::vector<Fragment> fragments;
        std::optional<Failed> failed;
        for (const std::string& data : c.events) {
            auto got = reader.read(SseEvent{"", data, ""});
            if (!got) {
                failed = got.error();
                break;
            }
            fragments.insert(fragments.end(), got->begin(), got->end());
        }
        EXPECT_EQ(fragments_of(fragments), c.fragments);
        EXPECT_EQ(failed ? failed->text : "", c.failure ? c.failure : "");
        // After a failure there is no reply to finish, so the remaining checks do not apply.
        if (failed) continue;
        // Supplies the stop reason that the cases leave out. The one with finish_reason ["stop"]
        // needs it as well, since a list does not count as a reason.
        ASSERT_TRUE(reader.read(SseEvent{"", R"({"choices":[{"delta":{},"finish_reason":"stop"}]})", ""}));
        auto finished = reader.finish();
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->usage, c.usage);
        EXPECT_EQ(finished->calls.size(), c.calls);
        EXPECT_EQ(finished->stop, "stop");
        // Checked just where a case names an id. With "a" and then "b" in the events, the reply
        // must keep "a".
        if (c.response_id) {
            EXPECT_EQ(finished->message.json()["origin"]["response_id"], c.response_id);
        }
    }
}

}  // namespace chat_events_test
