// Replies read whole, as a request that was not streamed gets them, in both dialects: the text, the tool
// calls in their order with their arguments, the stop reason, and a body that is no reply.
#include <gtest/gtest.h>

#include "ostrel_agent/llm/anthropic.hpp"
#include "ostrel_agent/llm/openai.hpp"

namespace whole_reply_test {

using namespace ostrel_agent::llm;

// Runs each body through the parser of its dialect and compares the results in one common form, so
// code that uses a reply needn't know which endpoint it came from.
TEST(WholeReply, BothDialectsGiveTextCallsAndStop) {
    struct Case {
        const char* what;
        bool anthropic;
        std::string body;
        std::string text;
        std::vector<ToolCall> calls;
        std::string stop;
        std::string failure;  // the start of the failure's text; empty: a reply
    };
    // The stop reasons meet in shared words: "tool_calls" and "tool_use" both give "tool_use",
    // "stop" and "end_turn" both give "stop". A call without arguments gets an empty object and no
    // raw text, which sets it apart from one whose arguments could not be parsed.
    const Case cases[] = {
        {"chat: text only",
         false,
         R"({"choices":[{"message":{"role":"assistant","content":"ok"},"finish_reason":"stop"}]})",
         "ok",
         {},
         "stop",
         ""},
        {"chat: two calls, one without arguments",
         false,
         R"({"choices":[{"message":{"content":null,"tool_calls":[)"
         R"({"id":"a","type":"function","function":{"name":"ping","arguments":"{\"word\":\"ok\"}"}},)"
         R"({"id":"b","type":"function","function":{"name":"other"}}]},"finish_reason":"tool_calls"}]})",
         "",
         {ToolCall{"a", "ping", Json{{"word", "ok"}}, std::nullopt},
          ToolCall{"b", "other", Json::object(), std::nullopt}},
         "tool_use",
         ""},
        {"chat: no choice", false, R"({"choices":[]})", "", {}, "", "the endpoint's answer has no choice"},
        {"chat: no JSON", false, "<html>", "", {}, "", "the endpoint's answer is no JSON object"},
        {"messages: text and a call",
         true,
         R"({"content":[{"type":"text","text":"Sure."},{"type":"tool_use","id":"t","name":"ping",)"
         R"("input":{"word":"ok"}}],"stop_reason":"tool_use"})",
         "Sure.",
         {ToolCall{"t", "ping", Json{{"word", "ok"}}, std::nullopt}},
         "tool_use",
         ""},
        {"messages: end of turn",
         true,
         R"({"content":[{"type":"text","text":"ok"}],"stop_reason":"end_turn"})",
         "ok",
         {},
         "stop",
         ""},
        {"messages: no content",
         true,
         R"({"type":"error"})",
         "",
         {},
         "",
         "the endpoint's answer has no content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The model name passed in stands for the one asked for; these bodies name none
        // themselves.
        auto got = c.anthropic ? whole_message(c.body, "m") : whole_chat(c.body, "m");
        // Failure cases end here, as there is no reply to look into. The text is searched for the
        // expected words, so more may stand around them.
        if (!c.failure.empty()) {
            ASSERT_FALSE(got);
            EXPECT_NE(got.error().text.find(c.failure), std::string::npos) << got.error().text;
            continue;
        }
        ASSERT_TRUE(got) << got.error().text;
        EXPECT_EQ(got->message.text(), c.text);
        EXPECT_EQ(got->calls, c.calls);
        // The message must carry the same calls as the reply beside it, because the message is
        // what is sent back in the next request.
        EXPECT_EQ(got->message.tool_calls(), c.calls);
        EXPECT_EQ(got->stop, c.stop);
    }
}

}  // namespace whole_reply_test
