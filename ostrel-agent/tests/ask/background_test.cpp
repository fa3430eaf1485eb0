// The agent's background requests against the fake model server: the models listing, the connection test,
// requests whose thread cannot start, and the reachability checks while the endpoint is silent, each seen
// in the agent's state, in the record the views read and in the server's log.
#include <gtest/gtest.h>

#include <thread>

#include "support/agent_fixture.hpp"

namespace background_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using agent_test::FakeServer;
using agent_test::Reply;
using llm::Json;
using Listing = ostrel_core::agent::Listing;
using PanelTest = ostrel_core::agent::Test;

// Each test starts with an OpenAI-kind endpoint and an empty key. Tests that need another kind or
// a key call `configure` again, and that call replaces these settings.
struct Background : agent_test::AgentFixture {
    void SetUp() override {
        AgentFixture::SetUp();
        agent.configure(endpoint(config::Kind::OpenAi), ostrel_core::secrets::Secret());
    }
    // Waits until the server has answered `count` requests and every request thread ended, so that what a
    // dropped request would have sent has come and gone.
    void settle(std::size_t count) {
        // `count` is the total since the server started, not since the last call. The order
        // matters: a request must have reached the server before waiting for its thread to end
        // means anything. A failed ASSERT returns from `settle` only, so the calling test goes on.
        ASSERT_TRUE(server.wait_requests(count));
        ASSERT_TRUE(http::wait_request_threads_ended(20s));
        for (int i = 0; i < 200; ++i) std::this_thread::sleep_for(1ms);
    }
};

// Puts a pause in front of the first piece of the body, so the server holds the answer back for
// `wait`. The reply is taken by value, so the caller's own copy stays without the pause.
Reply delayed(Reply reply, std::chrono::milliseconds wait) {
    reply.body.insert(reply.body.begin(), agent_test::pause(wait));
    return reply;
}

TEST_F(Background, AListingKeepsTheEndpointsOrderAndNamesOnlyThoseThatDiffer) {
    struct Case {
        const char* what;
        config::Kind kind;
        std::vector<Reply> replies;
        std::vector<std::string> targets;
        std::vector<provider::ModelInfo> models;
    };
    // The first case also covers figures that give no context: 99999999999, which does not fit in
    // 32 bits, ends up like the missing one of "c". In the second case `has_more` makes the agent
    // ask again with `last_id` as `after_id`, and the models of both pages end up in one list.
    const Case cases[] = {
        {"OpenAI-compatible, context figures in three spellings",
         config::Kind::OpenAi,
         {agent_test::text_reply(
             200,
             R"({"data":[{"id":"z-large","context_length":128000},{"id":"a-small","context_window":8000},)"
             R"({"id":"b","max_context_length":99999999999},{"id":"c"}]})")},
         {"/v1/models"},
         {{"z-large", std::nullopt, 128000u},
          {"a-small", std::nullopt, 8000u},
          {"b", std::nullopt, std::nullopt},
          {"c", std::nullopt, std::nullopt}}},
        {"Anthropic, two pages, a display name equal to the id",
         config::Kind::Anthropic,
         {agent_test::text_reply(200,
                                 R"({"data":[{"id":"opus","display_name":"Claude Opus"},)"
                                 R"({"id":"same","display_name":"same"}],"has_more":true,"last_id":"same"})"),
          agent_test::text_reply(200, R"({"data":[{"id":"haiku"}],"has_more":false})")},
         {"/v1/models?limit=1000", "/v1/models?limit=1000&after_id=same"},
         {{"opus", "Claude Opus", std::nullopt},
          {"same", std::nullopt, std::nullopt},
          {"haiku", std::nullopt, std::nullopt}}},
    };
    // One server serves both cases and its log keeps growing, so each case reads from where the
    // last one stopped. The first case leaves one entry; the second then expects three in all and
    // reads entries 1 and 2.
    std::size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent.configure(endpoint(c.kind), ostrel_core::secrets::Secret("sk-1"));
        for (const Reply& r : c.replies) server.plan(r);
        // Read after `configure`, so that a change made by the new settings cannot stand in for
        // one made by the listing.
        const std::uint64_t before = agent.state().changes;
        agent.list_models(core);
        // Checked before any pump: `list_models` itself has to set both the agent's state and the
        // record.
        EXPECT_EQ(agent.models.is, ask::Models::Is::Loading);
        EXPECT_EQ(agent.state().listing.is, Listing::Is::Asking);
        ASSERT_TRUE(pump_until([&] { return !agent.listing; }));
        EXPECT_GT(agent.state().changes, before);
        ASSERT_EQ(agent.models.is, ask::Models::Is::Listed) << agent.models.text;
        EXPECT_EQ(agent.models.models, c.models);
        const Listing& shown = agent.state().listing;
        EXPECT_EQ(shown.is, Listing::Is::Back);
        ASSERT_EQ(shown.models.size(), c.models.size());
        for (std::size_t i = 0; i < c.models.size(); ++i) {
            EXPECT_EQ(shown.models[i].id, c.models[i].id);
            // The agent holds a missing name as nullopt, while the record has an empty string for
            // it.
            EXPECT_EQ(shown.models[i].name, c.models[i].name.value_or(""));
            EXPECT_EQ(shown.models[i].context, c.models[i].context);
        }
        const auto log = server.log();
        ASSERT_EQ(log.size(), logged + c.targets.size());
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            EXPECT_EQ(log[logged + i].method, "GET");
            EXPECT_EQ(log[logged + i].target, c.targets[i]);
            // The key travels differently by kind: as a bearer token in `authorization` for
            // OpenAI, bare in `x-api-key` for Anthropic.
            const auto key = c.kind == config::Kind::OpenAi ? log[logged + i].header("authorization")
                                                            : log[logged + i].header("x-api-key");
            EXPECT_EQ(key, c.kind == config::Kind::OpenAi ? "Bearer sk-1" : "sk-1");
        }
        logged = log.size();
    }
}

TEST_F(Background, OnlyTheLastListingCountsAndAClosedPickerForgetsItsListing) {
    const auto one = R"({"data":[{"id":"first"}]})";
    const auto two = R"({"data":[{"id":"second"}]})";
    server.plan(delayed(agent_test::text_reply(200, one), 300ms));
    server.plan(agent_test::text_reply(200, two));
    agent.list_models(core);
    // The first request has to be at the server before the second listing starts; otherwise the
    // second could arrive first and take the delayed reply meant for the first.
    ASSERT_TRUE(server.wait_requests(1));
    agent.list_models(core);
    ASSERT_TRUE(pump_until([&] { return !agent.listing; }));
    // The second listing is back by now, but the first answer is held for 300 ms. Waiting for it
    // and pumping once more gives the outdated answer its chance to overwrite the list.
    settle(2);
    pump();
    ASSERT_EQ(agent.models.is, ask::Models::Is::Listed);
    EXPECT_EQ(agent.models.models, (ask::Listed{{"second", std::nullopt, std::nullopt}}));

    // The picker closes while a listing is under way: its late answer changes nothing.
    server.plan(delayed(agent_test::text_reply(200, one), 200ms));
    agent.list_models(core);
    ASSERT_TRUE(server.wait_requests(3));
    agent.close_models();
    // Taken after the close, so the comparison at the end covers only what the late answer might
    // do.
    const std::uint64_t closed = agent.state().changes;
    settle(3);
    pump();
    EXPECT_EQ(agent.models.is, ask::Models::Is::Closed);
    EXPECT_FALSE(agent.listing);
    // For a closed picker the record reads Asking with no models, so the old list is not shown
    // while the picker is closed.
    EXPECT_EQ(agent.state().listing.is, Listing::Is::Asking);
    EXPECT_TRUE(agent.state().listing.models.empty());
    EXPECT_EQ(agent.state().changes, closed);
}

// A whole (not streamed) chat completion that holds `message`.
std::string whole_answer(const Json& message) {
    // `Json::array` is spelled out because nlohmann's JSON library decides from the contents of a
    // plain brace list whether it becomes an array or an object.
    return Json{{"id", "c"},
                {"model", "m"},
                {"choices", Json::array({{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}})}}
        .dump();
}

TEST_F(Background, TheConnectionTestPassesOnAnyToolCall) {
    const std::string call = whole_answer(
        {{"role", "assistant"},
         {"content", nullptr},
         {"tool_calls", Json::array({{{"id", "t1"},
                                      {"type", "function"},
                                      {"function", {{"name", "other"}, {"arguments", "{}"}}}}})}});
    struct Case {
        const char* what;
        Reply reply;
        std::string shown;
        bool prefix = false;  // the text only begins so
    };
    // The request asks for `ping`, yet the first case calls `other` and still passes: what counts
    // is that a tool was called, not which one. For the refusal only the start of the text is
    // fixed.
    const Case cases[] = {
        {"a call of another tool", agent_test::text_reply(200, call),
         "The endpoint answers, and the model calls tools."},
        {"text only", agent_test::text_reply(200, whole_answer({{"role", "assistant"}, {"content", "ok"}})),
         "The endpoint answers, but the model did not call the tool it was asked to call. The agent needs a "
         "model that can call tools."},
        {"refused", agent_test::text_reply(401, R"({"error":{"message":"bad key"}})"), "401 Unauthorized",
         true},
    };
    // The request as the model gets it: the user message and the one tool, not streamed, no system text.
    const std::string body =
        R"({"model":"m","messages":[{"role":"user","content":"This is a test of the connection. Call the tool `ping` )"
        R"(with the word \"ok\"."}],"tools":[{"type":"function","function":{"name":"ping","description":"Answers )"
        R"(a test of the connection.","parameters":{"type":"object","properties":{"word":{"type":"string"}},)"
        R"("required":["word"]}}}],"stream":false})";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        server.plan(c.reply);
        agent.test(core);
        EXPECT_EQ(agent.state().test.is, PanelTest::Is::Running);
        ASSERT_TRUE(pump_until([&] { return !agent.testing; }));
        // Only the first case passes. The record says Done for all three, so a view learns the
        // outcome from the result text.
        EXPECT_EQ(agent.tested.is, i == 0 ? ask::Tested::Is::Passed : ask::Tested::Is::Failed);
        EXPECT_EQ(agent.state().test.is, PanelTest::Is::Done);
        if (c.prefix) {
            EXPECT_TRUE(agent.state().test.result.starts_with(c.shown)) << agent.state().test.result;
        } else {
            EXPECT_EQ(agent.state().test.result, c.shown);
        }
        const auto log = server.log();
        // One more entry per case, which also shows that the refused request is not sent a second
        // time.
        ASSERT_EQ(log.size(), i + 1);
        EXPECT_EQ(log[i].target, "/v1/chat/completions");
        // Compared as text, not as parsed JSON, so a change in the order of the fields or in the
        // spacing fails here too.
        EXPECT_EQ(log[i].body, body);
    }
    // A result stays until the next test; new settings do not reset it.
    agent.configure(endpoint(config::Kind::Anthropic), ostrel_core::secrets::Secret());
    EXPECT_EQ(agent.state().test.is, PanelTest::Is::Done);
}

TEST_F(Background, ARequestWhoseThreadCannotStart) {
    // Throws what `std::thread` throws when the system has no thread to give, so all three kinds
    // of request fail before anything is sent.
    agent.turn_options.spawn = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    agent.list_models(core);
    agent.test(core);
    // Sets up by hand what a failed turn would leave: a silent endpoint with a check due now.
    agent.reach = Silent{"HttpError: refused"};
    agent.next_check = now;
    pump();  // starts the check
    // The check counts as under way although its thread never started; its failure is taken up by
    // the next pump, like any other result.
    ASSERT_TRUE(agent.checking);
    pump();
    EXPECT_EQ(agent.models.is, ask::Models::Is::Failed);
    EXPECT_EQ(agent.state().listing.is, Listing::Is::Failed);
    EXPECT_EQ(agent.state().listing.error, "The request could not be started.");
    EXPECT_EQ(agent.tested.is, ask::Tested::Is::Failed);
    EXPECT_EQ(agent.state().test.result, "The request could not be started.");
    // A check that could not ask counts as answered, so that the next message says what is wrong.
    EXPECT_TRUE(std::holds_alternative<Answers>(agent.reach));
    EXPECT_FALSE(agent.next_check);
    EXPECT_TRUE(server.log().empty());
}

// The wake-ups a pump asked for.
std::vector<std::chrono::nanoseconds> wake_ups(const ostrel_core::effects::Effects& out) {
    std::vector<std::chrono::nanoseconds> waits;
    for (const auto& effect : out)
        if (const auto* w = effect.as<ostrel_core::effects::Wake>()) waits.push_back(w->wait);
    return waits;
}

TEST_F(Background, ASilentEndpointIsListedEveryFifteenSecondsUntilItAnswers) {
    Reply gone;
    gone.hang_up = true;
    // The fallback answers every request that has no planned reply, so both the turn and the later
    // checks find the connection closed.
    server.fallback(gone);
    ASSERT_TRUE(agent.send(core, "Hi", std::nullopt, std::nullopt, ""));
    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    ASSERT_TRUE(std::holds_alternative<Silent>(agent.reach));
    EXPECT_FALSE(agent.ready());
    // The test's clock moves only when `now` is set, so the times below can be compared exactly.
    const auto failed_at = now;
    EXPECT_EQ(agent.next_check, failed_at + 15s);

    struct Step {
        std::chrono::seconds at;
        std::vector<std::chrono::nanoseconds> wakes;  // asked for by the pump at that time
        std::size_t listings;                         // in the log once the pump's check ended
        bool answers;
    };
    // The interval runs from when a check is made, not from when it was due. After the check at 15
    // s the next is due at 30 s, so the pump at 16 s asks for 14 s. The check due at 30 s is made
    // only at 31 s, which puts the following one at 46 s.
    const Step steps[] = {
        {0s, {15s}, 0, false},  {14s, {1s}, 0, false},
        {15s, {15s}, 1, false},  // a check starts; its thread wakes the core with its result
        {16s, {14s}, 1, false}, {31s, {15s}, 2, false},
        {46s, {15s}, 3, true},  // this listing is refused: an answer all the same
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.at.count() << " s");
        // A planned reply goes before the fallback, so this one listing gets a 401 instead of a
        // closed connection.
        if (s.answers) server.plan(agent_test::text_reply(401, R"({"error":"no"})"));
        now = failed_at + s.at;
        // Exactly one pump, since the wake-ups compared are those of this pump alone.
        EXPECT_EQ(wake_ups(pump()), s.wakes);
        if (agent.checking) {
            ASSERT_TRUE(pump_until([&] { return !agent.checking; }));
            if (!s.answers) {
                EXPECT_EQ(agent.next_check, now + 15s);
            }
        }
        std::size_t listings = 0;
        // The log also holds the chat request of the failed turn, so only listings are counted.
        for (const auto& l : server.log()) listings += l.target == "/v1/models" ? 1 : 0;
        EXPECT_EQ(listings, s.listings);
        EXPECT_EQ(std::holds_alternative<Answers>(agent.reach), s.answers);
    }
    EXPECT_TRUE(agent.ready());
    EXPECT_FALSE(agent.next_check);
    // Four intervals later there is still no wake-up, so the checks have ended and are not merely
    // late.
    now += 60s;
    EXPECT_TRUE(wake_ups(pump()).empty());
}

TEST_F(Background, AChangedEndpointEndsTheChecksAtOnce) {
    // The delay keeps the check under way until the endpoint has been changed.
    server.fallback(delayed(agent_test::text_reply(200, R"({"data":[]})"), 300ms));
    agent.reach = Silent{"HttpError: refused"};
    // `next_check` is not set here, and the pump still starts a check for the silent endpoint.
    pump();
    ASSERT_TRUE(agent.checking);
    ASSERT_TRUE(server.wait_requests(1));
    config::Endpoint moved = endpoint(config::Kind::OpenAi);
    // A single added slash is enough for the endpoint to count as another one: the check is
    // dropped and what was known about reachability goes back to Unknown.
    moved.base_url += "/";
    agent.configure(moved, ostrel_core::secrets::Secret());
    EXPECT_FALSE(agent.checking);
    EXPECT_TRUE(std::holds_alternative<Unknown>(agent.reach));
    // Lets the dropped check's 200 arrive. It was an answer to the old address, so it must not
    // mark the new one as answering.
    settle(1);
    now += 60s;
    EXPECT_TRUE(wake_ups(pump()).empty());
    EXPECT_TRUE(std::holds_alternative<Unknown>(agent.reach));
    EXPECT_EQ(server.log().size(), 1u);
}

}  // namespace background_test
