/*
 * Drives an AnthropicClient against a local FakeServer that replays scripted streams and pages,
 * then checks both directions: what the client makes of the replies and what requests it sent. The
 * small builders produce the JSON of single stream events, a test strings them into one planned
 * reply, and read_all drains the stream into a Read holding the fragments and the finished reply
 * or its error. The server's log then shows the target, headers and body of each request in order.
 * Replies must be planned before the client is used, since they are handed out as requests arrive.
 */
#include "ostrel_agent/llm/anthropic.hpp"

#include <gtest/gtest.h>

#include "support/fake_server.hpp"
#include "support/read_reply.hpp"

namespace anthropic_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using namespace ostrel_agent::llm;
using agent_test::FakeServer;

class Anthropic : public ::testing::Test {
  protected:
    // Runs after the test body has returned, so its servers and clients are already destroyed. A
    // request thread that is still alive 20 seconds later fails the test instead of leaking into
    // the next one.
    void TearDown() override { EXPECT_TRUE(http::wait_request_threads_ended(20s)); }
};

// The index is what ties later deltas to this block, so a test must use the same number in
// block_start and block_delta.
std::string block_start(int index, Json block) {
    return Json{{"type", "content_block_start"}, {"index", index}, {"content_block", std::move(block)}}
        .dump();
}

std::string block_delta(int index, Json delta) {
    return Json{{"type", "content_block_delta"}, {"index", index}, {"delta", std::move(delta)}}.dump();
}

// Input is counted in three parts here, 100 fresh, 20 written to the cache and 3 read from it,
// which the client adds up to 123. The output count of 1 is provisional: the one in message_delta
// replaces it.
const std::string kMessageStart =
    R"({"type":"message_start","message":{"id":"msg_1","model":"claude-x","usage":{"input_tokens":100,"cache_creation_input_tokens":20,"cache_read_input_tokens":3,"output_tokens":1}}})";
const std::string kStop = R"({"type":"message_stop"})";
// Carries the two things known at the end of a reply, the stop reason and the final output count.
// The count is a replacement, not an increment.
std::string message_delta(const char* reason, int output) {
    return Json{{"type", "message_delta"},
                {"delta", {{"stop_reason", reason}}},
                {"usage", {{"output_tokens", output}}}}
        .dump();
}

using agent_test::Read;

// Opens the request and reads until the stream ends or fails. Fragments that came before a failure
// stay in the result, so a test can check both.
Read read_all(AnthropicClient& client, const CompletionRequest& request = {}) {
    return agent_test::read_reply(client.open(request, "claude-x"));
}

TEST_F(Anthropic, ThinkingAndToolCallsStreamInAndTheSignatureIsReplayed) {
    // A signature with bytes that a re-encoding would change: escapes, a slash, non-ASCII.
    const std::string signature = "EqQBCgIYAh\\/+x=\u00e9\"end";
    // Declared before the client, so it is destroyed after it.
    FakeServer server;
    // The signature is cut after 5 bytes and the tool input into two pieces that are no JSON by
    // themselves, so both have to be joined before use. Blocks 1 to 3 get no content_block_stop,
    // so the client must complete them without one.
    server.plan(agent_test::sse_reply({
        kMessageStart,
        R"({"type":"ping"})",
        block_start(0, {{"type", "thinking"}, {"thinking", ""}, {"signature", ""}}),
        block_delta(0, {{"type", "thinking_delta"}, {"thinking", "Let me "}}),
        block_delta(0, {{"type", "thinking_delta"}, {"thinking", "look."}}),
        block_delta(0, {{"type", "signature_delta"}, {"signature", signature.substr(0, 5)}}),
        block_delta(0, {{"type", "signature_delta"}, {"signature", signature.substr(5)}}),
        R"({"type":"content_block_stop","index":0})",
        block_start(1, {{"type", "redacted_thinking"}, {"data", "opaque=="}}),
        block_start(2, {{"type", "text"}, {"text", ""}}),
        block_delta(2, {{"type", "text_delta"}, {"text", "Reading."}}),
        block_start(3,
                    {{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "read"}, {"input", Json::object()}}),
        block_delta(3, {{"type", "input_json_delta"}, {"partial_json", R"({"path":)"}}),
        block_delta(3, {{"type", "input_json_delta"}, {"partial_json", R"("a.md"})"}}),
        message_delta("tool_use", 42),
        kStop,
    }));
    // Answers the second request, once the single planned reply is used up.
    server.fallback(agent_test::sse_reply({kMessageStart, message_delta("end_turn", 2), kStop}));
    AnthropicClient client(Dialect::Anthropic, server.url(), "sk-ant", http::HttpAdapter());
    CompletionRequest request;
    request.system = "Be brief.";
    request.messages = {Message::user_text("Read a.md")};
    request.tools = {{"read", "Reads a file.", Json{{"type", "object"}}}};
    Read read = read_all(client, request);
    ASSERT_TRUE(read.finished) << read.finished.error().text;
    using K = Fragment::Kind;
    // Thinking and text deltas come out one fragment each, unmerged. The signature, the redacted
    // block and the tool input yield none; they show up only in the finished reply.
    EXPECT_EQ(
        read.fragments,
        (std::vector<Fragment>{{K::Reasoning, "Let me "}, {K::Reasoning, "look."}, {K::Text, "Reading."}}));
    EXPECT_EQ(read.finished->stop, "tool_use");
    // Input is 100 + 20 + 3 = 123, output is the 42 of message_delta, and the total is 123 + 42 =
    // 165.
    EXPECT_EQ(read.finished->usage, (Usage{123, 42, 165}));
    ASSERT_EQ(read.finished->calls.size(), 1u);
    EXPECT_EQ(read.finished->calls[0], tool_call("toolu_1", "read", R"({"path":"a.md"})"));
    EXPECT_EQ(read.finished->message.json()["origin"]["response_id"], "msg_1");

    auto first = server.log().at(0);
    EXPECT_EQ(first.target, "/v1/messages");
    EXPECT_EQ(first.header("x-api-key"), "sk-ant");
    EXPECT_EQ(first.header("anthropic-version"), "2023-06-01");
    // Compared as parsed JSON, so the order of keys does not matter. The request set no token
    // limit, yet max_tokens goes out as 8192.
    EXPECT_EQ(Json::parse(first.body),
              Json::parse(R"({"model":"claude-x","max_tokens":8192,"system":"Be brief.",
        "messages":[{"role":"user","content":[{"type":"text","text":"Read a.md"}]}],
        "tools":[{"name":"read","description":"Reads a file.","input_schema":{"type":"object"}}],"stream":true})"));

    // The history goes through its file form, then back to the endpoint.
    std::vector<Message> history = {Message::user_text("Read a.md"), read.finished->message};
    // The signature has to survive being written and read as well, because a saved session is
    // replayed from this form.
    history = *read_history(write_history(history));
    // The second result answers a call the reply did not contain. It is sent on all the same, and
    // its true flag must arrive as is_error.
    history.push_back(
        Message::tool_results({{"toolu_1", "read", "body of a", false}, {"toolu_2", "x", "no", true}}));
    // Asked again after the round: the user's words follow its results in the same turn.
    history.push_back(Message::user_text("And b.md"));
    request.messages = history;
    ASSERT_TRUE(read_all(client, request).finished);
    auto second = server.log().at(1);
    Json thinking = {{"type", "thinking"}, {"thinking", "Let me look."}, {"signature", signature}};
    // Searches the raw body, because a parsed comparison would also accept the same signature
    // escaped another way. The two thinking deltas must have become one block, "Let me look.".
    EXPECT_NE(second.body.find(thinking.dump()), std::string::npos) << second.body;
    // Four messages go in and three come out: the tool results and the user's text after them
    // share one user turn, results first.
    EXPECT_EQ(
        Json::parse(second.body)["messages"], Json::parse(std::string(R"([
        {"role":"user","content":[{"type":"text","text":"Read a.md"}]},
        {"role":"assistant","content":[)") + thinking.dump() +
                                                          R"(,{"type":"redacted_thinking","data":"opaque=="},
            {"type":"text","text":"Reading."},{"type":"tool_use","id":"toolu_1","name":"read","input":{"path":"a.md"}}]},
        {"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1","content":"body of a","is_error":false},
            {"type":"tool_result","tool_use_id":"toolu_2","content":"no","is_error":true},
            {"type":"text","text":"And b.md"}]}])"));
}

// An overload reported inside the stream is turned into status 529 as long as no fragment was
// delivered. Once text has gone out, or for another error type, the failure carries no status and
// does not count as a response.
TEST_F(Anthropic, AnOverloadedStreamBeforeItsFirstFragmentIsStatus529) {
    const std::string overloaded =
        R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
    struct Case {
        const char* name;
        std::vector<std::string> events;
        // Empty means the failure must have no status, and responded() must then be false.
        std::optional<int> status;
        std::size_t fragments;
    };
    const Case cases[] = {
        {"before any text", {kMessageStart, R"({"type":"ping"})", overloaded}, 529, 0},
        {"after text",
         {kMessageStart, block_start(0, {{"type", "text"}, {"text", ""}}),
          block_delta(0, {{"type", "text_delta"}, {"text", "Hi"}}), overloaded},
         std::nullopt,
         1},
        {"another error first",
         {R"({"type":"error","error":{"type":"api_error","message":"Internal"}})"},
         std::nullopt,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps its plan and log free of the other cases' requests.
        FakeServer server;
        server.plan(agent_test::sse_reply(c.events));
        AnthropicClient client(Dialect::Compatible, server.url(), "", http::HttpAdapter());
        Read read = read_all(client);
        // In the "after text" case "Hi" was already delivered when the error came, so one fragment
        // remains beside the failure.
        EXPECT_EQ(read.fragments.size(), c.fragments);
        ASSERT_FALSE(read.finished);
        EXPECT_EQ(read.finished.error().status, c.status);
        EXPECT_EQ(read.finished.error().responded(), c.status.has_value());
        if (c.status) {
            EXPECT_EQ(read.finished.error().code, "overloaded_error");
        }
        EXPECT_EQ(server.log().back().header("x-api-key"), std::nullopt);
    }
}

// No input_json_delta follows either block. The input given at the start must then be used as it
// is: the path for t1, and an empty object for t2.
TEST_F(Anthropic, AToolCallSentWholeAtItsStartKeepsItsInput) {
    FakeServer server;
    server.plan(agent_test::sse_reply({
        block_start(0, {{"type", "tool_use"}, {"id", "t1"}, {"name", "read"}, {"input", {{"path", "a.md"}}}}),
        block_start(1, {{"type", "tool_use"}, {"id", "t2"}, {"name", "list"}, {"input", Json::object()}}),
        message_delta("tool_use", 5),
        kStop,
    }));
    AnthropicClient client(Dialect::Compatible, server.url(), "", http::HttpAdapter());
    Read read = read_all(client);
    ASSERT_TRUE(read.finished) << read.finished.error().text;
    EXPECT_EQ(read.finished->calls, (std::vector<ToolCall>{tool_call("t1", "read", R"({"path":"a.md"})"),
                                                           tool_call("t2", "list", "{}")}));
    // Without a message_start there is no input count, which stays missing instead of becoming 0.
    // The total is then the output alone, 5.
    EXPECT_EQ(read.finished->usage, (Usage{std::nullopt, 5, 5}));
}

// A stream that stops short must not pass for a finished reply, even when text has arrived. An
// event that does not parse fails in the same way, with Kind::Reply.
TEST_F(Anthropic, BrokenStreamsFail) {
    struct Case {
        const char* name;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"no message_stop nor stop reason",
         {kMessageStart, block_start(0, {{"type", "text"}, {"text", "a"}})}},
        {"an event that is no JSON", {kMessageStart, "{not json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        server.plan(agent_test::sse_reply(c.events));
        AnthropicClient client(Dialect::Compatible, server.url(), "", http::HttpAdapter());
        Read read = read_all(client);
        ASSERT_FALSE(read.finished);
        EXPECT_EQ(read.finished.error().kind, Failed::Kind::Reply);
    }
}

// Each page's last_id becomes the after_id of the next request for as long as has_more is true.
// The models of all pages are returned as one list in the order they came.
TEST_F(Anthropic, TheListingIsReadPageByPage) {
    FakeServer server;
    // The second model has no display_name, so its id "b" serves as its name too.
    server.plan(agent_test::text_reply(
        200, R"({"data":[{"id":"a","display_name":"Model A"},{"id":"b"}],"has_more":true,"last_id":"b"})"));
    // The id with a slash becomes the next cursor, which must be sent escaped, as c%2Fd.
    server.plan(agent_test::text_reply(
        200, R"({"data":[{"id":"c/d","display_name":"C"}],"has_more":true,"last_id":"c/d"})"));
    // The 7 is no model object. It is skipped without failing the page.
    server.plan(
        agent_test::text_reply(200, R"({"data":[{"id":"e","display_name":"E"},7],"has_more":false})"));
    // The base address is built with a slash here, and the logged targets must still begin with a
    // single one.
    AnthropicClient client(Dialect::Anthropic, server.url("/"), "k", http::HttpAdapter());
    auto models = client.models();
    ASSERT_TRUE(models) << models.error().text;
    EXPECT_EQ(*models, (std::vector<AnthropicModel>{{"a", "Model A"}, {"b", "b"}, {"c/d", "C"}, {"e", "E"}}));
    auto log = server.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].target, "/v1/models?limit=1000");
    EXPECT_EQ(log[1].target, "/v1/models?limit=1000&after_id=b");
    EXPECT_EQ(log[2].target, "/v1/models?limit=1000&after_id=c%2Fd");

    // A server that pages back to where it was is not asked forever; a failed page fails the listing.
    FakeServer circling;
    // Every answer names "a" as its last id. The first request has no cursor and the second asks
    // after "a"; getting "a" back shows no progress, so the listing fails after two requests.
    circling.fallback(agent_test::text_reply(200, R"({"data":[{"id":"a"}],"has_more":true,"last_id":"a"})"));
    AnthropicClient again(Dialect::Compatible, circling.url(), "", http::HttpAdapter());
    EXPECT_FALSE(again.models());
    EXPECT_EQ(circling.log().size(), 2u);
    FakeServer failing;
    // The first page is good and the second fails. The caller gets the error with its status 500,
    // not the models read so far.
    failing.plan(agent_test::text_reply(200, R"({"data":[{"id":"a"}],"has_more":true,"last_id":"a"})"));
    failing.plan(agent_test::text_reply(500, R"({"error":{"type":"api_error","message":"boom"}})"));
    AnthropicClient broken(Dialect::Compatible, failing.url(), "", http::HttpAdapter());
    auto failed = broken.models();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 500);
}

}  // namespace anthropic_test
