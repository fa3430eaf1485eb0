// A reply without a word, end to end against the fake model server program, which refuses a message text of
// only white space with status 400 as Anthropic does: a reply that is only blanks and line ends, also one
// that comes after a tool call, is kept as an empty turn and never sent back, to either kind of endpoint,
// so the next message of the session is answered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_blank_reply_test {

using model_chat::anthropic_text;
using model_chat::json;
using model_chat::say;

// Anthropic's streamed reply of one call of `tool`.
json anthropic_call(const char* tool, const json& input) {
    const std::vector<json> events = {
        {{"type", "message_start"},
         {"message", {{"id", "msg_0"}, {"model", "m"}, {"usage", {{"input_tokens", 1}}}}}},
        {{"type", "content_block_start"},
         {"index", 0},
         {"content_block",
          {{"type", "tool_use"}, {"id", "toolu_1"}, {"name", tool}, {"input", json::object()}}}},
        {{"type", "content_block_delta"},
         {"index", 0},
         {"delta", {{"type", "input_json_delta"}, {"partial_json", input.dump()}}}},
        {{"type", "content_block_stop"}, {"index", 0}},
        {{"type", "message_delta"},
         {"delta", {{"stop_reason", "tool_use"}}},
         {"usage", {{"output_tokens", 1}}}},
        {{"type", "message_stop"}}};
    json out = json::array();
    for (const json& e : events) out.push_back(e.dump());
    return json{{"events", out}};
}

TEST(AgentBlankReply, AReplyWithoutAWordIsNeverSentBack) {
    struct Case {
        const char* name;
        const char* kind;
        bool after_call;  // the blank reply ends a round that called a tool
        const char* blank;
    };
    const Case cases[] = {
        {"Anthropic, blank lines", "anthropic", false, "\n \n"},
        {"Anthropic, blanks after a tool call", "anthropic", true, "  "},
        {"OpenAI, blank lines", "openai", false, "\n \n"},
        {"OpenAI, blanks after a tool call", "openai", true, "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool anthropic = std::string(c.kind) == "anthropic";
        e2e::TempVault v("agent-blank", "garden");
        v.write("alpha.md", "# Alpha\n");
        json plan = json::array();
        const json glob = {{"pattern", "*.md"}};
        if (c.after_call)
            plan.push_back(anthropic ? anthropic_call("glob", glob) : model_chat::call_reply("glob", glob));
        plan.push_back(anthropic ? anthropic_text(c.blank) : model_chat::text_reply(c.blank));
        plan.push_back(anthropic ? anthropic_text("Answered at last.")
                                 : model_chat::text_reply("Answered at last."));
        model_chat::ModelServer server(v.dir, plan, 120, true);
        ASSERT_NE(server.port(), 0u);
        const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
        model_chat::write_settings(
            v, json{{"agent",
                     {{"kind", c.kind}, {"base_url", anthropic ? base : base + "/v1"}, {"model", "m"}}}});
        auto app = model_chat::chat_open(v);
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
        const std::size_t first = c.after_call ? 2 : 1;
        ASSERT_TRUE(e2e::becomes([&] { return server.requests().size() == first; })) << app->screen().text();
        app->settle(std::chrono::milliseconds(300));
        ASSERT_NO_FATAL_FAILURE(say(*app, "and now?"));
        EXPECT_TRUE(app->wait_text("Answered at last.")) << app->screen().text() << app->err_text();
        EXPECT_FALSE(app->screen().shows("non-whitespace")) << app->screen().text();
        // And again: the session goes on.
        ASSERT_NO_FATAL_FAILURE(say(*app, "once more"));
        EXPECT_TRUE(e2e::becomes([&] { return server.requests().size() == first + 2; }));
        app->settle(std::chrono::milliseconds(300));
        EXPECT_FALSE(app->screen().shows("non-whitespace")) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

}  // namespace agent_blank_reply_test
