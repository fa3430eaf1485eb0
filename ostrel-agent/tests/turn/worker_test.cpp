// The turn's worker against the fake model server, its waits on a fake clock: the order of its messages to
// the main thread, tool calls one at a time, the tools offered, the stop when the context is nearly full,
// busy refusals and their waits, the round limit, and a turn whose main-thread side is gone.
#include <gtest/gtest.h>
#include <pthread.h>

#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "ostrel_agent/tools/names.hpp"
#include "ostrel_agent/tools/tools.hpp"
#include "ostrel_agent/turn/turn.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_server.hpp"

namespace worker_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using agent_test::FakeServer;
using agent_test::Reply;
using llm::Json;
using turn::Answer;
using turn::Turn;
using turn::Up;

// One event of a chat completion stream.
std::string delta_event(const Json& delta, const char* finish = nullptr) {
    // The finish reason is null, not left out, in events that do not end the reply.
    Json choice = {{"index", 0}, {"delta", delta}};
    choice["finish_reason"] = finish ? Json(finish) : Json();
    return Json{{"id", "c"}, {"model", "m"}, {"choices", Json::array({choice})}}.dump();
}

std::string usage_event(int input, int output, int total) {
    // The counts come in an event of their own with an empty list of choices, so a reader must not
    // expect a first choice in each event.
    return Json{{"id", "c"},
                {"choices", Json::array()},
                {"usage", {{"prompt_tokens", input}, {"completion_tokens", output}, {"total_tokens", total}}}}
        .dump();
}

// A reply that thinks, says "Hello" in two fragments and stops.
Reply hello_reply() {
    return agent_test::sse_reply({delta_event({{"reasoning_content", "Let me see."}}),
                                  delta_event({{"content", "Hel"}}), delta_event({{"content", "lo"}}),
                                  delta_event(Json::object(), "stop"), usage_event(10, 5, 15), "[DONE]"});
}

// The same in the messages form of the other dialect.
Reply hello_messages_reply() {
    // Here the key of the fragment's text changes with its type, so both are passed in.
    auto delta = [](int index, const char* type, const char* key, const char* text) {
        return Json{
            {"type", "content_block_delta"}, {"index", index}, {"delta", {{"type", type}, {key, text}}}}
            .dump();
    };
    // The counts are split in this form: input 10 comes with the first event, and the last output
    // count, 5, replaces the 1 sent at the start. No total is sent.
    return agent_test::sse_reply({
        R"({"type":"message_start","message":{"id":"msg","model":"m","usage":{"input_tokens":10,"output_tokens":1}}})",
        R"({"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}})",
        delta(0, "thinking_delta", "thinking", "Let me see."),
        delta(0, "signature_delta", "signature", "sig"),
        R"({"type":"content_block_stop","index":0})",
        R"({"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}})",
        delta(1, "text_delta", "text", "Hel"),
        delta(1, "text_delta", "text", "lo"),
        R"({"type":"content_block_stop","index":1})",
        R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":5}})",
        R"({"type":"message_stop"})",
    });
}

// The arguments are raw text, so a test can pass some that are not valid JSON.
struct Called {
    const char* id;
    const char* name;
    const char* args;
};

// A reply that asks for tools; a context count of `total` tokens when given.
Reply calls_reply(const std::vector<Called>& calls, std::optional<int> total = std::nullopt) {
    std::vector<std::string> events;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Each call goes out whole in one event; its index is its place in the list.
        Json piece = {{"index", i},
                      {"id", calls[i].id},
                      {"type", "function"},
                      {"function", {{"name", calls[i].name}, {"arguments", calls[i].args}}}};
        events.push_back(delta_event({{"tool_calls", Json::array({piece})}}));
    }
    events.push_back(delta_event(Json::object(), "tool_calls"));
    // The total is split so that the output is 10: a total of 120 gives input 110 and output 10.
    // Without a total no usage event is sent, and the round has no count.
    if (total) events.push_back(usage_event(*total - 10, 10, *total));
    events.push_back("[DONE]");
    return agent_test::sse_reply(events);
}

// The body's message, "busy", is the part that follows the status in the text of a failure.
Reply busy_reply(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
    Reply reply = agent_test::text_reply(status, R"({"error":{"message":"busy","type":"rate_limit"}})");
    for (auto& header : headers) reply.headers.push_back(std::move(header));
    return reply;
}

// The kinds of a run of messages, "Text Round Done".
std::string kinds(const std::vector<Up>& ups) {
    // Looked up by the index of the message's alternative, so these names must stand in the same
    // order as the alternatives of Up::what. A new alternative needs its name at the same place,
    // or the later ones are reported wrongly.
    static constexpr const char* kNames[] = {"Text", "Thinking", "Call", "Round",
                                             "Busy", "Done",     "Full", "Failed"};
    std::string out;
    for (const Up& up : ups) out += (out.empty() ? "" : " ") + std::string(kNames[up.what.index()]);
    return out;
}

// Throws when the body is not JSON, which fails the test.
Json body_of(const agent_test::Logged& request) {
    return Json::parse(request.body);
}

// Runs a whole turn against a fake server. The test plays the main thread: it reads messages from
// the turn, sends answers back and moves the fake clock on. The counters are shared pointers
// because the wake function, which the worker holds, keeps its own copies; the use count of one of
// them also tells when the worker has ended.
class TurnRounds : public ::testing::Test {
  protected:
    std::shared_ptr<llm::FakeTicker> ticker = std::make_shared<llm::FakeTicker>();
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
    // Wakes from a thread not named as the worker's.
    std::shared_ptr<std::atomic<int>> elsewhere = std::make_shared<std::atomic<int>>(0);

    static turn::Endpoint endpoint_of(const FakeServer& server,
                                      turn::Endpoint::Kind kind = turn::Endpoint::Kind::OpenAi) {
        turn::Endpoint e;
        e.kind = kind;
        // The chat completions form has its version in the base address; the messages form takes
        // the bare server address.
        e.base_url = kind == turn::Endpoint::Kind::OpenAi ? server.url("/v1") : server.url();
        e.model = "m";
        return e;
    }

    Turn start(const turn::Endpoint& endpoint, bool git = false, turn::Options options = {}) {
        // Replaces a ticker the caller may have set, so that drive can end the busy waits through
        // the fixture's clock.
        options.ticker = ticker;
        // Captures copies of the shared pointers, not the fixture. The copy of wakes held here is
        // what worker_ended waits to see released, so nothing else may keep one.
        auto wake = [counted = wakes, elsewhere = elsewhere] {
            ++*counted;
            char name[16] = {};
            // A thread name has at most 15 characters and a terminator on Linux, so 16 bytes hold
            // it whole.
            pthread_getname_np(pthread_self(), name, sizeof name);
            if (std::string_view(name) != "ostrel-ag-turn") ++*elsewhere;
        };
        return Turn::start(endpoint, "", {llm::Message::user_text("Hi")}, "You help.", git, wake,
                           std::move(options));
    }

    // The next message of the turn; none once the worker ended (or, failing the test, nothing came).
    static std::optional<Up> next(Turn& turn) {
        // An empty result has two causes: a closed channel is the normal end, while an open one
        // with nothing in it for 20 s fails the test. Either way the caller's loop stops, so a
        // stuck worker cannot hang the test run.
        auto polled = turn.up.receive_for(20s);
        if (!polled.item && !polled.closed) ADD_FAILURE() << "the worker sent nothing for 20 s";
        return std::move(polled.item);
    }

    // Reads every message until the worker ends: each call answered by `answer`, each busy wait passed on
    // the clock once it is clear that no request went out before it.
    std::vector<Up> drive(Turn& turn, const FakeServer& server,
                          const std::function<Answer(const Up::Call&)>& answer = {}) {
        std::vector<Up> ups;
        while (auto up = next(turn)) {
            if (const auto* call = std::get_if<Up::Call>(&up->what)) {
                // The worker waits for this answer before it goes on, so a call left unanswered
                // would stall the turn. Without an answer function each call gets "ok".
                turn.answers.send(answer ? answer(*call) : Answer{"ok"});
            } else if (const auto* busy = std::get_if<Up::Busy>(&up->what)) {
                // Real time passes here while the fake clock stands still, so a request that goes
                // out in these 20 ms did not wait for the clock.
                const std::size_t sent = server.log().size();
                std::this_thread::sleep_for(20ms);
                EXPECT_EQ(server.log().size(), sent) << "a request went out before the wait was over";
                ticker->advance(busy->wait);
            }
            // Moved last, because call and busy point into this message.
            ups.push_back(std::move(*up));
        }
        return ups;
    }

    // Whether the worker's thread let go of its wake function, which it does as it ends.
    bool worker_ended() const {
        // Polls for up to 20 s, since the thread ends at a moment of its own after its last
        // message.
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            // One owner left means the fixture alone: the wake function and its copy of the
            // pointer are gone.
            if (wakes.use_count() == 1) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Runs after the test body, when its turns are already destroyed, so a worker still waiting
    // for an answer has been let go. Each test of this fixture thus also checks that its worker
    // ended, that no other thread called the wake function and that no request thread stayed
    // behind.
    void TearDown() override {
        EXPECT_TRUE(worker_ended());
        EXPECT_EQ(*elsewhere, 0);
        EXPECT_TRUE(http::wait_request_threads_ended(20s));
    }
};

TEST_F(TurnRounds, AReplyWithoutToolsStreamsThenOneRoundThenDone) {
    using Kind = turn::Endpoint::Kind;
    struct Case {
        const char* what;
        Kind kind;
        Reply reply;
        turn::Usage usage;
    };
    // Both dialects must give the same messages and counts. The chat form sends the total of 15
    // itself; the messages form sends none, so it comes from 10 + 5.
    const Case cases[] = {
        {"chat completions", Kind::OpenAi, hello_reply(), {10, 5, 15}},
        {"messages", Kind::Anthropic, hello_messages_reply(), {10, 5, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.plan(c.reply);
        // The counter runs on through the cases, so only the difference is checked.
        const int woken = *wakes;
        turn::Endpoint endpoint = endpoint_of(server, c.kind);
        endpoint.effort = turn::Endpoint::Effort::High;
        Turn turn = start(endpoint);
        std::vector<Up> ups = drive(turn, server);
        ASSERT_EQ(kinds(ups), "Thinking Text Text Round Done");
        EXPECT_EQ(std::get<Up::Thinking>(ups[0].what).text, "Let me see.");
        EXPECT_EQ(std::get<Up::Text>(ups[1].what).text, "Hel");
        EXPECT_EQ(std::get<Up::Text>(ups[2].what).text, "lo");
        const auto& round = std::get<Up::Round>(ups[3].what);
        EXPECT_EQ(round.usage, c.usage);
        ASSERT_EQ(round.messages.size(), 1u);
        EXPECT_EQ(round.messages[0].role(), "assistant");
        EXPECT_EQ(round.messages[0].text(), "Hello");
        // The count of wakes is final only when the worker has ended; a message may be read here
        // before its wake was counted.
        ASSERT_TRUE(worker_ended());
        EXPECT_EQ(*wakes - woken, 5);  // every message woke the main loop once

        auto log = server.log();
        ASSERT_EQ(log.size(), 1u);
        Json body = body_of(log[0]);
        EXPECT_EQ(body["model"], "m");
        EXPECT_EQ(body["tools"].size(), 5u);
        // The dialects differ in where the system prompt and the effort go: the first message and
        // a plain field in one, a top-level field and a nested object in the other.
        if (c.kind == Kind::OpenAi) {
            EXPECT_EQ(body["messages"][0], Json({{"role", "system"}, {"content", "You help."}}));
            EXPECT_EQ(body["messages"][1]["role"], "user");
            EXPECT_EQ(body["reasoning_effort"], "high");
        } else {
            EXPECT_EQ(body["system"], "You help.");
            EXPECT_EQ(body["output_config"], Json({{"effort", "high"}}));
        }
    }
}

TEST_F(TurnRounds, ToolCallsAreAnsweredOneAtATimeThenTheNextRound) {
    FakeServer server;
    // The second call's arguments are cut off on purpose. The model's mistake must not end the
    // turn: the call still arrives, with an empty object as its arguments.
    server.plan(calls_reply({{"call_a", "read", R"({"path":"a.md"})"}, {"call_b", "search", "[1"}}, 120));
    // The closing event has a null delta here, where hello_reply sends an empty object; the round
    // has to end with both.
    server.plan(
        agent_test::sse_reply({delta_event({{"content", "Read."}}), delta_event({}, "stop"), "[DONE]"}));
    Turn turn = start(endpoint_of(server));

    auto first = next(turn);
    ASSERT_TRUE(first);
    const auto* read = std::get_if<Up::Call>(&first->what);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "read");
    EXPECT_EQ(read->args, Json({{"path", "a.md"}}));
    // Waits 100 ms of real time for a message that must not come.
    EXPECT_FALSE(turn.up.receive_for(100ms).item) << "the second call came before the first was answered";
    turn.answers.send(Answer{"# A"});

    auto second = next(turn);
    ASSERT_TRUE(second);
    const auto* search = std::get_if<Up::Call>(&second->what);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->name, "search");
    EXPECT_EQ(search->args, Json::object());  // its arguments were no JSON object
    // The second value marks the answer as an error. It comes back as is_error on this result,
    // while the result of the first call has no such key at all.
    turn.answers.send(Answer{"no query given", true});

    // The round's own message comes after both answers, as it carries their results; the text of
    // the next reply follows it.
    std::vector<Up> rest = drive(turn, server);
    ASSERT_EQ(kinds(rest), "Round Text Round Done");
    const auto& round = std::get<Up::Round>(rest[0].what);
    EXPECT_EQ(round.usage, (turn::Usage{110, 10, 120}));
    // One message with the model's two calls and one with both results. The chat request later
    // splits the second into a message per result.
    ASSERT_EQ(round.messages.size(), 2u);
    EXPECT_EQ(round.messages[0].tool_calls().size(), 2u);
    const Json& results = round.messages[1].parts();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["call"], "call_a");
    EXPECT_FALSE(results[0].contains("is_error"));
    EXPECT_EQ(results[1]["call"], "call_b");
    EXPECT_EQ(results[1]["is_error"], true);

    // The next round's request carries the whole round: the model's calls, then one message per result.
    auto log = server.log();
    ASSERT_EQ(log.size(), 2u);
    Json messages = body_of(log[1])["messages"];
    // System prompt, user message, the model's calls and two results: 1 + 1 + 1 + 2 = 5.
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[2]["tool_calls"].size(), 2u);
    EXPECT_EQ(messages[3], Json({{"role", "tool"}, {"tool_call_id", "call_a"}, {"content", "# A"}}));
    EXPECT_EQ(messages[4]["tool_call_id"], "call_b");
    // The offer of tools does not change between the rounds of a turn.
    EXPECT_EQ(body_of(log[1])["tools"], body_of(log[0])["tools"]);
}

TEST_F(TurnRounds, GitToolsAreOfferedOnlyInARepository) {
    for (bool git : {false, true}) {
        SCOPED_TRACE(git);
        FakeServer server;
        server.plan(hello_reply());
        Turn turn = start(endpoint_of(server), git);
        drive(turn, server);
        auto log = server.log();
        ASSERT_EQ(log.size(), 1u);
        const Json body = body_of(log[0]);
        std::vector<std::string> names;
        for (const Json& tool : body["tools"]) names.push_back(tool["function"]["name"].get<std::string>());
        // What is offered is a prefix of NAMES, 5 names without git and 15 with it, in that order.
        // A tool added or moved there changes both what the model sees and these numbers.
        std::vector<std::string> expected(tools::NAMES.begin(), tools::NAMES.begin() + (git ? 15 : 5));
        EXPECT_EQ(names, expected);
        // Compared as text, so the schema has to reach the model written just as the tool's own
        // schema is. Index 2 must mean the same tool in the request and in TOOLS.
        const Json& read = body["tools"][2]["function"];
        EXPECT_EQ(read["parameters"].dump(), tools::TOOLS[2].schema().dump());
    }
}

TEST_F(TurnRounds, ANearlyFullContextStopsBetweenRounds) {
    // 800 characters of answer count 267 tokens; the context is 32,000, so 28,800 is the line.
    struct Case {
        std::optional<int> count;
        const char* kinds;
    };
    // The two middle cases sit on either side of the line: 28,532 + 267 = 28,799 goes on, 28,533 +
    // 267 = 28,800 stops. The last call is still answered and its round still sent before Full.
    const Case cases[] = {
        {28000, "Call Round Text Round Done"},
        {28532, "Call Round Text Round Done"},
        {28533, "Call Round Full"},
        {28800, "Call Round Full"},
        {std::nullopt, "Call Round Text Round Done"},  // no count: never stopped
    };
    for (const Case& c : cases) {
        // The case without a count is shown as -1 in a failure's trace.
        SCOPED_TRACE(c.count.value_or(-1));
        FakeServer server;
        server.plan(calls_reply({{"call_a", "read", R"({"path":"a.md"})"}}, c.count));
        server.plan(
            agent_test::sse_reply({delta_event({{"content", "Read."}}), delta_event({}, "stop"), "[DONE]"}));
        Turn turn = start(endpoint_of(server));
        auto ups = drive(turn, server, [](const Up::Call&) { return Answer{std::string(800, 'x')}; });
        EXPECT_EQ(kinds(ups), c.kinds);
    }
}

TEST_F(TurnRounds, BusyRefusalsAreSentAgainAfterTheirWait) {
    // A date in Retry-After is turned into a wait by this clock, so it must live through all the
    // cases; with the real time the 30 s would not come out.
    ostrel_test::FakeClock wall;  // 2026-12-13 00:00:00 UTC, a Sunday
    struct Case {
        const char* what;
        std::vector<Reply> replies;
        std::vector<std::chrono::milliseconds> waits;
        // An empty kinds or failure leaves that check out; the waits and the number of requests
        // are compared in each case.
        const char* kinds;
        const char* failure;
    };
    // Without a header the wait doubles from 2 s to 16 s, and the fifth refusal in a row ends the
    // turn. A wait the server asks for replaces this, but 300 s is cut to 120 s. A 500 fails at
    // once even though it names a wait.
    const Case cases[] = {
        {"429 five times",
         {busy_reply(429), busy_reply(429), busy_reply(429), busy_reply(429), busy_reply(429)},
         {2s, 4s, 8s, 16s},
         "Busy Busy Busy Busy Failed",
         "429 Too Many Requests: busy"},
        {"503, then an answer",
         {busy_reply(503), hello_reply()},
         {2s},
         "Busy Thinking Text Text Round Done",
         ""},
        {"529 asking for 300 s", {busy_reply(529, {{"Retry-After", "300"}}), hello_reply()}, {120s}, "", ""},
        {"an HTTP date 30 s ahead",
         {busy_reply(429, {{"Retry-After", "Sun, 13 Dec 2026 00:00:30 GMT"}}), hello_reply()},
         {30s},
         "",
         ""},
        {"milliseconds asked",
         {busy_reply(503, {{"retry-after-ms", "1500"}}), hello_reply()},
         {1500ms},
         "",
         ""},
        {"500 is not busy",
         {busy_reply(500, {{"Retry-After", "1"}})},
         {},
         "Failed",
         "500 Internal Server Error: busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        for (const Reply& reply : c.replies) server.plan(reply);
        Turn turn = start(endpoint_of(server));
        auto ups = drive(turn, server);
        if (*c.kinds) {
            EXPECT_EQ(kinds(ups), c.kinds);
        }
        std::vector<std::chrono::milliseconds> waits;
        for (const Up& up : ups) {
            if (const auto* busy = std::get_if<Up::Busy>(&up.what)) waits.push_back(busy->wait);
        }
        EXPECT_EQ(waits, c.waits);
        // Each planned reply was asked for once and nothing was asked after the last.
        EXPECT_EQ(server.log().size(), c.replies.size());
        if (*c.failure) {
            const auto* failed = std::get_if<Up::Failed>(&ups.back().what);
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->failure, (turn::Failure{c.failure, false, false}));
        }
    }
}

TEST_F(TurnRounds, TheFiftiethRoundOfToolsIsAnsweredThenTheTurnFails) {
    FakeServer server;
    // The same reply for each request, so the model never stops calling. Its count of 100 stays
    // far below the limit of the context, so the round limit is what ends the turn.
    server.fallback(calls_reply({{"call", "glob", R"({"pattern":"*.md"})"}}, 100));
    Turn turn = start(endpoint_of(server));
    int calls = 0;
    auto ups =
        drive(turn, server, [&](const Up::Call&) { return Answer{"a.md " + std::to_string(++calls)}; });
    EXPECT_EQ(calls, 50);
    EXPECT_EQ(server.log().size(), 50u);
    // 50 rounds of a Call and a Round make 100 messages, and Failed is the last.
    ASSERT_EQ(ups.size(), 101u);
    EXPECT_EQ(kinds({ups[98], ups[99], ups[100]}), "Call Round Failed");
    EXPECT_EQ(std::get<Up::Failed>(ups[100].what).failure.text,
              "Stopped: the model called tools 50 times in a row without answering.");
    // The last request carried the 49 rounds before it.
    EXPECT_EQ(body_of(server.log().back())["messages"].size(), 2u + 49 * 2);
}

TEST_F(TurnRounds, ADroppedTurnEndsWithoutAWord) {
    struct Case {
        const char* what;
        Reply reply;
        std::size_t requests;
    };
    const Case cases[] = {
        {"while a tool answer is awaited", calls_reply({{"call_a", "read", R"({"path":"a.md"})"}}), 1},
        {"while it waits to ask again", busy_reply(429), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server;
        server.plan(c.reply);
        // Ready for a worker that wrongly goes on: its extra request would be answered and then
        // show in the log.
        server.fallback(hello_reply());
        const int before = *wakes;
        std::optional<Turn> turn = start(endpoint_of(server));
        // Reading the first message makes sure that the worker has got as far as the call or the
        // refusal before the turn is dropped.
        ASSERT_TRUE(next(*turn));
        ASSERT_TRUE(turn->thread);
        // No answer is sent and the clock is not moved, so only the loss of the turn can end the
        // worker's wait.
        turn.reset();
        ASSERT_TRUE(worker_ended());
        EXPECT_EQ(*wakes - before, 1);  // the message read, and nothing after
        EXPECT_EQ(server.log().size(), c.requests);
    }
}

// A model whose every reply is the chunks it was given, read by a reader that takes "busy" for a refusal
// and any other event for a fragment of text.
class ScriptedModel final : public provider::CompletionModel {
  public:
    // One list of events for each time the model is opened, in order.
    explicit ScriptedModel(std::vector<std::vector<std::string>> replies) : replies_(std::move(replies)) {}
    std::expected<llm::ReplyStream, llm::Failed> open(const llm::CompletionRequest&) override {
        // The sender goes away when open returns, so the channel is closed with its events still
        // queued, and the reply ends after the last one.
        auto [sender, receiver] = http::channel<http::BodyItem>();
        // The prefix and the blank line make each string a server-sent event. at() throws if the
        // worker opens more replies than were scripted.
        for (const std::string& event : replies_.at(opened_++)) sender.send("data: " + event + "\n\n");
        // The status is 200, so a refusal comes from inside the stream, after text may already
        // have been passed on.
        return llm::ReplyStream(http::Streamed{{200, {}}, std::move(receiver)}, std::make_unique<Reader>(),
                                llm::system_ticker());
    }
    [[nodiscard]] const std::string& name() const override { return name_; }
    int opened() const { return opened_; }

  private:
    struct Reader final : llm::EventReader {
        std::string text;
        std::expected<std::vector<llm::Fragment>, llm::Failed> read(const llm::SseEvent& event) override {
            if (event.data == "busy") {
                // A refusal of this kind with status 529 is one the worker counts as busy, as the
                // first case of the test shows.
                llm::Failed busy;
                busy.kind = llm::Failed::Kind::Response;
                busy.status = 529;
                busy.text = "overloaded";
                return std::unexpected(busy);
            }
            // Collected because finish has to return the whole text, not just the last fragment.
            text += event.data;
            return std::vector<llm::Fragment>{{llm::Fragment::Kind::Text, event.data}};
        }
        std::expected<llm::Finished, llm::Failed> finish() const override {
            return llm::Finished{llm::Message::assistant("", text, {}, std::nullopt, "stop"), {}, {}, "stop"};
        }
    };
    std::vector<std::vector<std::string>> replies_;
    // A plain int is enough, as the test reads it after joining the worker's thread.
    int opened_ = 0;
    std::string name_ = "scripted";
};

TEST(TurnWorker, ABusyRefusalAfterTextIsNotSentAgain) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> replies;
        const char* kinds;
        int opened;
    };
    // Text already passed on cannot be taken back, and a second reply would repeat it. So the
    // refusal is waited out when nothing was sent yet, with two opens, and is a failure after
    // "Hi", with one.
    const Case cases[] = {
        {"refused before any text", {{"busy"}, {"Hi"}}, "Busy Text Round Done", 2},
        {"refused after text", {{"Hi", "busy"}, {"Hi"}}, "Text Failed", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ticker = std::make_shared<llm::FakeTicker>();
        auto model = std::make_shared<ScriptedModel>(c.replies);
        auto [up_sender, up] = http::channel<Up>();
        auto [answers, answer_receiver] = http::channel<Answer>();
        // The values go by position, so a field added or moved in Worker shifts them. The endpoint
        // and the messages are empty because ScriptedModel ignores its request.
        turn::Worker worker{std::move(up_sender),
                            std::move(answer_receiver),
                            {},
                            {},
                            "",
                            model,
                            [] {},
                            32000,
                            false,
                            ticker,
                            std::make_shared<std::atomic<bool>>(false)};
        // The worker is moved into the thread, so its sender is destroyed with it. That closes the
        // channel and ends the loop below.
        std::thread thread(turn::Worker::run, std::move(worker));
        std::vector<Up> ups;
        while (auto message = up.receive()) {
            // Without this the worker would stay in its wait, since nothing else moves the clock.
            if (const auto* busy = std::get_if<Up::Busy>(&message->what)) ticker->advance(busy->wait);
            ups.push_back(std::move(*message));
        }
        thread.join();
        EXPECT_EQ(kinds(ups), c.kinds);
        EXPECT_EQ(model->opened(), c.opened);
    }
}

TEST(TurnWorker, AClosedAnswerChannelEndsTheRoundsSilently) {
    FakeServer server;
    server.plan(calls_reply({{"call_a", "read", R"({"path":"a.md"})"}}));
    turn::Endpoint endpoint;
    endpoint.base_url = server.url("/v1");
    endpoint.model = "m";
    auto [up_sender, up] = http::channel<Up>();
    // Held in an optional so that the sender can be dropped alone, while the channel of messages
    // stays open to show whether anything more is sent.
    std::optional<http::Sender<Answer>> answers;
    auto [answer_sender, answer_receiver] = http::channel<Answer>();
    answers.emplace(std::move(answer_sender));
    // Counted on the worker's thread by reference, so it has to outlive the join below.
    std::atomic<int> wakes{0};
    turn::Worker worker{std::move(up_sender),
                        std::move(answer_receiver),
                        endpoint,
                        {llm::Message::user_text("Hi")},
                        "",
                        provider::model(endpoint, "", http::HttpAdapter()),
                        [&wakes] { ++wakes; },
                        32000,
                        false,
                        std::make_shared<llm::FakeTicker>(),
                        std::make_shared<std::atomic<bool>>(false)};
    std::thread thread(turn::Worker::run, std::move(worker));
    auto call = up.receive();
    ASSERT_TRUE(call);
    EXPECT_TRUE(std::holds_alternative<Up::Call>(call->what));
    // The worker has sent its call and now gets no answer: the closed channel must end its wait,
    // or the join would hang.
    answers.reset();
    thread.join();
    // After the join the sender is gone, so this returns at once, empty when nothing was queued.
    EXPECT_FALSE(up.receive()) << "a message after the answers were gone";
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(http::wait_request_threads_ended(20s));
}

TEST(TurnWorker, AThreadThatCannotStartIsOneFailure) {
    int wakes = 0;
    turn::Options options;
    // Stands in for the start of a thread and throws what std::thread throws when the system has
    // no resources for one.
    options.spawn = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    turn::Endpoint endpoint;
    endpoint.base_url = "http://127.0.0.1:9/v1";
    Turn turn = Turn::start(
        endpoint, "", {}, "", false, [&wakes] { ++wakes; }, options);
    EXPECT_FALSE(turn.thread);
    // Waits for no time at all: the failure must be in the channel by the time start returns.
    auto polled = turn.up.receive_for(0s);
    ASSERT_TRUE(polled.item);
    const auto* failed = std::get_if<Up::Failed>(&polled.item->what);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure,
              (turn::Failure{std::make_error_code(std::errc::resource_unavailable_try_again).message(), false,
                             false}));
    // The channel is closed behind the failure, so a reader sees the usual end of a turn.
    EXPECT_TRUE(turn.up.receive_for(0s).closed);
    // No wake is sent for this failure; the caller finds it when it first looks at the channel.
    EXPECT_EQ(wakes, 0);
}

}  // namespace worker_test
