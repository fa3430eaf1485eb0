/*
 * Runs the streaming client for chat completions against a local fake server and checks both what
 * it reads and what it sends. The helpers build the JSON of single stream events, which are
 * wrapped into a server-sent-events reply and queued with `plan` before the client makes its
 * request. `read_all` then opens a stream and drains it into a `Read`: the fragments in order, and
 * either the finished reply or the failure. The remaining tests look at the server's log to check
 * requests, including a repeat after a refusal, and at how a list of models is parsed.
 */
#include "ostrel_agent/llm/openai.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ostrel_core/i18n/tr.hpp"
#include "support/fake_server.hpp"
#include "support/read_reply.hpp"

namespace openai_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using namespace ostrel_agent::llm;
using agent_test::FakeServer;
using agent_test::Reply;

// One event of a chat completion stream.
std::string chunk(const Json& delta, const char* finish = nullptr) {
    // The finish reason is always present: JSON null while the reply goes on, a string such as
    // "stop" on the closing event. Callers that pass no `finish` thus build an event that must not
    // end the reply.
    Json choice = {{"index", 0}, {"delta", delta}};
    choice["finish_reason"] = finish ? Json(finish) : Json();
    return Json{{"id", "chatcmpl-1"}, {"model", "served-model"}, {"choices", Json::array({choice})}}.dump();
}

// The choices are an empty array, so a reader that takes the first choice unchecked would break on
// this event. The total is derived: `usage_chunk(10, 5)` reports 15 tokens.
std::string usage_chunk(int in, int out) {
    return Json{{"id", "chatcmpl-1"},
                {"choices", Json::array()},
                {"usage", {{"prompt_tokens", in}, {"completion_tokens", out}, {"total_tokens", in + out}}}}
        .dump();
}

// A null `id` or `name` leaves its key out rather than sending null. The first piece of a call
// carries both; later pieces carry neither, so `index` is all that ties their arguments to the
// call.
Json call_piece(int index, const char* id, const char* name, const std::string& args) {
    Json function = {{"arguments", args}};
    if (name) function["name"] = name;
    Json piece = {{"index", index}, {"function", function}};
    if (id) piece["id"] = id;
    return {{"tool_calls", Json::array({piece})}};
}

// TearDown also runs after a failed ASSERT, so a request thread still alive after 20 seconds is
// charged to the test that started it instead of disturbing the next one.
class OpenAi : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_TRUE(http::wait_request_threads_ended(20s)); }
};

using agent_test::Read;

// The model is always asked for as "m", which is the name the test of the sent request expects in
// the body.
Read read_all(OpenAiClient& client, const CompletionRequest& request = {}) {
    return agent_test::read_reply(client.open(request, "m"));
}

TEST_F(OpenAi, StreamedRepliesBecomeFragmentsAndAFinish) {
    // The call with index 1 is announced before the one with index 0, yet the case below expects
    // `call_a` first: finished calls are ordered by index, not by arrival.
    std::vector<std::string> interleaved;
    interleaved.push_back(chunk(call_piece(1, "call_b", "search", "")));
    interleaved.push_back(chunk(call_piece(0, "call_a", "read", "")));
    std::string args_a = R"({"path":"notes/a very long name.md","offset":12})";
    std::string args_b = R"({"query":"a or b","limit":5})";
    // Both argument strings are cut into 50 slices, the end of one being the start of the next, so
    // nothing is lost or doubled. With 48 bytes, slice 0 runs from 0 to 48*1/50 = 0 and is empty,
    // and slice 1 holds the first byte. Empty pieces must therefore be harmless too.
    for (int i = 0; i < 50; ++i) {
        auto part = [&](const std::string& s) {
            return s.substr(s.size() * i / 50, s.size() * (i + 1) / 50 - s.size() * i / 50);
        };
        // Even rounds send index 0 and then index 1, odd rounds the other way round, so the same
        // index sometimes comes twice in a row and pieces can't be assigned by simple alternation.
        interleaved.push_back(chunk(call_piece(i % 2, nullptr, nullptr, part(i % 2 ? args_b : args_a))));
        interleaved.push_back(chunk(call_piece(1 - i % 2, nullptr, nullptr, part(i % 2 ? args_a : args_b))));
    }
    interleaved.push_back(chunk(Json::object(), "tool_calls"));
    interleaved.push_back("[DONE]");

    using K = Fragment::Kind;
    // `fragments` is what the stream hands out while reading; the fields after it describe the
    // finished reply. Tool calls appear in the second group alone, so their cases expect no
    // fragments.
    struct Case {
        const char* what;
        std::vector<std::string> events;
        std::vector<Fragment> fragments;
        std::string text;
        std::vector<ToolCall> calls;
        Usage usage;
        std::string stop;
    };
    // The finish reason "tool_calls" is expected as "tool_use", while "stop" and "length" stay as
    // they are. Arguments that don't parse to an object, such as `[1,2`, give an empty object with
    // the raw text kept beside it. An empty content string yields no fragment. The garbage case
    // packs several events into one string and has no finish reason at all: `[DONE]` alone
    // completes it, with "stop".
    const Case cases[] = {
        {"text only",
         {chunk({{"role", "assistant"}, {"content", ""}}), chunk({{"content", "Hel"}}),
          chunk({{"content", "lo"}}), chunk(Json::object(), "stop"), "[DONE]"},
         {{K::Text, "Hel"}, {K::Text, "lo"}},
         "Hello",
         {},
         {},
         "stop"},
        {"reasoning in both spellings",
         {chunk({{"reasoning_content", "think "}}), chunk({{"reasoning", "more"}}),
          chunk({{"content", "ok"}}), chunk(Json::object(), "length"), "[DONE]"},
         {{K::Reasoning, "think "}, {K::Reasoning, "more"}, {K::Text, "ok"}},
         "ok",
         {},
         {},
         "length"},
        {"two tool calls interleaved",
         interleaved,
         {},
         "",
         {tool_call("call_a", "read", args_a), tool_call("call_b", "search", args_b)},
         {},
         "tool_use"},
        {"arguments that are no object",
         {chunk(call_piece(0, "c", "list", "[1,2")), chunk(Json::object(), "tool_calls"), "[DONE]"},
         {},
         "",
         {ToolCall{"c", "list", Json::object(), std::string("[1,2")}},
         {},
         "tool_use"},
        {"usage at the end",
         {chunk({{"content", "x"}}), chunk(Json::object(), "stop"), usage_chunk(10, 5), "[DONE]"},
         {{K::Text, "x"}},
         "x",
         {},
         {10, 5, 15},
         "stop"},
        {"a finish without [DONE] is complete",
         {chunk({{"content", "y"}}), chunk(Json::object(), "stop")},
         {{K::Text, "y"}},
         "y",
         {},
         {},
         "stop"},
        {"garbage lines are passed over",
         {chunk({{"content", "z"}}) + "\n\nhello world\n: a comment\nretry: 5\n\ndata: [DONE]"},
         {{K::Text, "z"}},
         "z",
         {},
         {},
         "stop"},
    };
    // One server and one client serve all cases, so a reply that left state behind in the client
    // would show up in the case after it.
    FakeServer server;
    OpenAiClient client(server.url("/v1/"), "sk-test", http::HttpAdapter());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.plan(agent_test::sse_reply(c.events));
        Read read = read_all(client);
        // Must be an ASSERT: the lines below dereference `finished`, which holds no reply after a
        // failure.
        ASSERT_TRUE(read.finished) << read.finished.error().text;
        EXPECT_EQ(read.fragments, c.fragments);
        EXPECT_EQ(read.finished->message.text(), c.text);
        EXPECT_EQ(read.finished->calls, c.calls);
        // The calls are kept twice, in the finished reply and inside the message that goes into
        // the history; both must agree.
        EXPECT_EQ(read.finished->message.tool_calls(), c.calls);
        EXPECT_EQ(read.finished->usage, c.usage);
        EXPECT_EQ(read.finished->stop, c.stop);
        // The name the endpoint reported is recorded, not the "m" that was asked for.
        EXPECT_EQ(read.finished->message.json()["origin"]["response_model"], "served-model");
    }
    // The base address was given as "/v1/" with a slash at its end; joining must not double it.
    EXPECT_EQ(server.log().front().target, "/v1/chat/completions");
}

TEST_F(OpenAi, BrokenRepliesFail) {
    // The error body is larger than the client keeps: the failure is expected with its status but
    // an empty `body`.
    Reply huge_error = agent_test::text_reply(500, std::string((std::size_t{20} << 20), 'e'));
    Reply dropped = agent_test::sse_reply({chunk({{"content", "partial"}})});
    dropped.body.push_back(agent_test::drop());
    // One event that never ends: "data: " followed by twenty pieces of 1 MiB without a line break.
    // The reader has to give up by size, since no blank line ever comes to close the event.
    Reply huge_event;
    huge_event.framing = Reply::Framing::Chunked;
    huge_event.body.push_back(agent_test::write("data: "));
    for (int i = 0; i < 20; ++i)
        huge_event.body.push_back(agent_test::write(std::string(std::size_t{1} << 20, 'x')));
    struct Case {
        const char* what;
        Reply reply;
        Failed::Kind kind;
        // Null where the wording comes from the HTTP layer; then just the prefix of the text is
        // checked.
        const char* text;
    };
    const Case cases[] = {
        {"ended with neither a finish nor [DONE]", agent_test::sse_reply({chunk({{"content", "a"}})}),
         Failed::Kind::Reply, "The streamed reply ended before it was complete."},
        {"an event of no JSON", agent_test::sse_reply({chunk({{"content", "a"}}), "{not json"}),
         Failed::Kind::Reply, "the endpoint sent an event that is no JSON object"},
        {"an error in the stream", agent_test::sse_reply({R"({"error":{"message":"overloaded"}})"}),
         Failed::Kind::Reply, "the endpoint sent an error: overloaded"},
        {"an event of 20 MiB", huge_event, Failed::Kind::Reply,
         "the endpoint sent an event longer than 16 MiB"},
        {"a 20 MiB error body", huge_error, Failed::Kind::Response, "the endpoint answered with status 500"},
        {"the connection broken off", dropped, Failed::Kind::Http, nullptr},
    };
    FakeServer server;
    OpenAiClient client(server.url("/v1"), "", http::HttpAdapter());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.plan(c.reply);
        Read read = read_all(client);
        ASSERT_FALSE(read.finished);
        EXPECT_EQ(read.finished.error().kind, c.kind);
        const Failed& failed = read.finished.error();
        // With a null `text` both sides become empty and the comparison passes, which leaves that
        // case to the prefix check below.
        EXPECT_EQ(c.text ? failed.text : "", c.text ? c.text : "");
        // This line and the next are implications written as "not this kind, or the condition
        // holds", so each one tests a single kind and passes for the others.
        EXPECT_TRUE(c.kind != Failed::Kind::Response || failed.body.empty());
        EXPECT_TRUE(c.kind != Failed::Kind::Http || failed.text.starts_with("HttpError: ")) << failed.text;
    }
}

TEST_F(OpenAi, AnAnswerCutOffIsToldInTheLanguageOfTheApp) {
    FakeServer server;
    OpenAiClient client(server.url("/v1"), "", http::HttpAdapter());
    for (const auto& [lang, text] :
         {std::pair{0, "The streamed reply ended before it was complete."},
          std::pair{1, "Die gestreamte Antwort endete, bevor sie vollständig war."}}) {
        SCOPED_TRACE(text);
        // The language has to be set before the read, because the failure's text is put into words
        // while the stream is being read.
        ostrel_core::i18n::set_lang(static_cast<std::uint8_t>(lang));
        server.plan(agent_test::sse_reply({chunk({{"content", "a"}})}));
        Read read = read_all(client);
        // Switched back before the first ASSERT: a failed one leaves the test at once, and later
        // tests would then run in German. The text compared below was already made, so the switch
        // doesn't alter it.
        ostrel_core::i18n::set_lang(0);
        ASSERT_FALSE(read.finished);
        EXPECT_EQ(read.finished.error().text, text);
    }
}

TEST_F(OpenAi, AStallPastTheIdleLimitIsATimeout) {
    FakeServer server;
    // The reply delivers one event and then goes silent with the connection open, so neither data
    // nor an end can wake the reader.
    Reply stalled = agent_test::sse_reply({chunk({{"content", "a"}})});
    stalled.body.push_back(agent_test::stall());
    server.plan(stalled);
    FakeTicker ticker;
    OpenAiClient client(server.url("/v1"), "", http::HttpAdapter(), ticker);
    auto stream = client.open({}, "m");
    ASSERT_TRUE(stream);
    auto first = stream->next();
    // Two layers: the outer value says that there is a next item, the inner one whether it is a
    // fragment or a failure.
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->text, "a");
    // Just short of the limit the stream still waits; past it, it fails.
    ticker.advance(kIdleLimit - 1s);
    // The clock is moved from a second thread because `next()` blocks this one. The 50 ms are real
    // time, to let the wait begin first; the 2 s are on the fake clock and lead from one second
    // before the limit to one second past it.
    std::thread mover([&] {
        std::this_thread::sleep_for(50ms);
        ticker.advance(2s);
    });
    auto next = stream->next();
    // Joined before any ASSERT: returning early with a joinable `std::thread` would end the whole
    // program.
    mover.join();
    ASSERT_TRUE(next);
    ASSERT_FALSE(*next);
    EXPECT_EQ(next->error().text, "TimeoutError: the streamed reply sent no event for 300s");
    EXPECT_EQ(next->error().kind, Failed::Kind::Timeout);
    // A stream that has failed can't be finished into a reply afterwards, even though a fragment
    // had arrived.
    EXPECT_FALSE(stream->finish());
}

TEST_F(OpenAi, TheRequestAsSent) {
    FakeServer server;
    // The fallback answers requests for which nothing is planned, so both clients below get the
    // same short reply.
    server.fallback(agent_test::sse_reply({chunk(Json::object(), "stop")}));
    CompletionRequest request;
    request.system = "Be brief.";
    // A full round trip of a tool call. The assistant's "hmm" is absent from the expected body,
    // and its empty text goes out as null content beside the call.
    request.messages = {Message::user_text("Read a.md"),
                        Message::assistant("hmm", "", {tool_call("c1", "read", R"({"path":"a.md"})")},
                                           std::nullopt, "tool_use"),
                        Message::tool_results({{"c1", "read", "body of a", false}})};
    request.tools = {{"read", "Reads a file.", Json{{"type", "object"}}}};
    // Extra fields are merged into the top level of the body, next to "model" and "messages".
    request.extra = Json{{"reasoning_effort", "high"}};
    OpenAiClient keyed(server.url("/v1"), "sk-1", http::HttpAdapter());
    ASSERT_TRUE(read_all(keyed, request).finished);
    auto seen = server.log().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("authorization"), "Bearer sk-1");
    EXPECT_EQ(seen.header("content-type"), "application/json");
    // Both sides are parsed first, so the order of keys and the spacing don't matter. The call's
    // arguments remain a string holding JSON, and the system prompt becomes the first message.
    EXPECT_EQ(Json::parse(seen.body), Json::parse(R"({"model":"m","messages":[
        {"role":"system","content":"Be brief."},
        {"role":"user","content":"Read a.md"},
        {"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function","function":{"name":"read","arguments":"{\"path\":\"a.md\"}"}}]},
        {"role":"tool","tool_call_id":"c1","content":"body of a"}],
        "tools":[{"type":"function","function":{"name":"read","description":"Reads a file.","parameters":{"type":"object"}}}],
        "stream":true,"stream_options":{"include_usage":true},"reasoning_effort":"high"})"));

    // No key, no authorization; bytes that are no UTF-8 (a file a tool read) go as U+FFFD.
    OpenAiClient open(server.url("/v1"), "", http::HttpAdapter());
    CompletionRequest raw;
    // The literal is split after `\xff` because a hex escape takes in all hex digits that follow,
    // and "b" is one. No system prompt is set, so the tool result is message 0 in the check below.
    raw.messages = {Message::tool_results({{"c9", "read",
                                            "a\xff"
                                            "b",
                                            false}})};
    ASSERT_TRUE(read_all(open, raw).finished);
    EXPECT_EQ(server.log().back().header("authorization"), std::nullopt);
    EXPECT_EQ(Json::parse(server.log().back().body)["messages"][0]["content"], "a\uFFFDb");
}

TEST_F(OpenAi, AnEndpointThatRefusesTheUsageOptionIsAskedWithoutIt) {
    FakeServer server;
    // The planned 400 is used up by the first request; the repeat and everything later get the
    // fallback.
    server.plan(agent_test::text_reply(
        400, R"({"error":{"message":"Unrecognized request argument: stream_options"}})"));
    server.fallback(agent_test::sse_reply({chunk({{"content", "ok"}}, "stop")}));
    OpenAiClient client(server.url("/v1"), "", http::HttpAdapter());
    // The first read costs two requests, the refused one and its repeat. The second costs one,
    // since the client remembers the refusal: three in the log.
    ASSERT_TRUE(read_all(client).finished);
    ASSERT_TRUE(read_all(client).finished);
    auto log = server.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(Json::parse(log[0].body).contains("stream_options"));
    EXPECT_FALSE(Json::parse(log[1].body).contains("stream_options"));
    EXPECT_FALSE(Json::parse(log[2].body).contains("stream_options"));

    // Another 400 is a failure as it stands.
    FakeServer other;
    other.plan(agent_test::text_reply(400, R"({"error":{"message":"bad model","code":"model_not_found"}})"));
    OpenAiClient strict(other.url("/v1"), "", http::HttpAdapter());
    Read read = read_all(strict);
    ASSERT_FALSE(read.finished);
    EXPECT_EQ(read.finished.error().status, 400);
    EXPECT_EQ(read.finished.error().code, "model_not_found");
    // A single request shows that a 400 about something else isn't repeated.
    EXPECT_EQ(other.log().size(), 1u);
}

TEST_F(OpenAi, TheListOfModels) {
    FakeServer server;
    // Three spellings of the context size are understood. A size of 0 counts as unknown, and
    // entries whose id is no string, or that are no object, are skipped without spoiling the rest
    // of the list.
    server.plan(agent_test::text_reply(200, R"({"object":"list","data":[
        {"id":"a","context_window":128000},{"id":"b","context_length":32768},{"id":"c","max_context_length":8192},
        {"id":"d"},{"id":"e","context_window":0},{"id":7},"junk"]})"));
    OpenAiClient client(server.url("/v1/"), "k", http::HttpAdapter());
    auto models = client.models();
    ASSERT_TRUE(models) << models.error().text;
    EXPECT_EQ(*models,
              (std::vector<ListedModel>{
                  {"a", 128000}, {"b", 32768}, {"c", 8192}, {"d", std::nullopt}, {"e", std::nullopt}}));
    auto seen = server.log().back();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/v1/models");

    struct Case {
        const char* body;
        bool ok;
    };
    // An empty list is a valid answer; a missing "data", or one that is no array, is a failure.
    const Case cases[] = {{R"({"data":[]})", true},
                          {"{}", false},
                          {"[]", false},
                          {"not json", false},
                          {R"({"data":{}})", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(listed_models(c.body).has_value(), c.ok);
    }
}

}  // namespace openai_test
