// The chat's turn cycle on the agent itself: messages sent, queued and refused, what each message of the
// turn's worker does to the session and to the record the views read, the failure rule, the deadline, and
// the worker's messages left unread while a tool call is pending. Turns run on the real worker against the
// fake model server; tests that feed the worker's messages in by hand keep a turn open whose request
// stalls.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "ostrel_agent/message/message.hpp"
#include "ostrel_agent/store/store.hpp"
#include "support/agent_fixture.hpp"

namespace chat_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using agent_test::chat_event;
using agent_test::FakeServer;
using agent_test::Reply;
using llm::Json;
using ostrel_core::paths::Path;
using turn::Up;
using Shown = ostrel_core::agent::Item;
using Instant = ostrel_core::agent::Host::Instant;

// A streamed answer in pieces, then the end of the reply.
Reply answer_reply(std::vector<std::string> pieces, const char* thinking = nullptr) {
    std::vector<std::string> events;
    if (thinking) events.push_back(chat_event({{"reasoning_content", thinking}}));
    for (const auto& p : pieces) events.push_back(chat_event({{"content", p}}));
    events.push_back(chat_event(Json::object(), "stop"));
    events.push_back("[DONE]");
    return agent_test::sse_reply(events);
}

Reply read_call_reply(const char* path) {
    Json piece = {{"index", 0},
                  {"id", "call1"},
                  {"type", "function"},
                  {"function", {{"name", "read"}, {"arguments", Json{{"path", path}}.dump()}}}};
    return agent_test::sse_reply({chat_event({{"tool_calls", Json::array({piece})}}),
                                  chat_event(Json::object(), "tool_calls"), "[DONE]"});
}

struct Chat : agent_test::AgentFixture {
    void SetUp() override {
        AgentFixture::SetUp();
        agent.configure(endpoint(), ostrel_core::secrets::Secret());
    }

    void up(Up::What what) { agent.take_up(Up{std::move(what)}, core, now, docs); }
    std::vector<Shown> shown() const { return agent.state().items; }
};

bool same_items(const std::vector<Shown>& a, const std::vector<Shown>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].tool != b[i].tool) return false;
    return true;
}

std::string dump(const std::vector<Shown>& items) {
    std::string out;
    for (const auto& i : items)
        out += std::to_string(static_cast<int>(i.kind)) + ":" + i.text + ":" +
               std::to_string(static_cast<int>(i.tool)) + "|";
    return out;
}

TEST_F(Chat, AComposedMessageBecomesATurnAndItsAnswerStreamsIn) {
    server.plan(answer_reply({"Hel", "lo"}, "Let me see."));
    ASSERT_TRUE(send("  Hello there\r\nsecond line  "));
    EXPECT_EQ(agent.session.title, "Hello there");
    EXPECT_TRUE(store::valid_id(agent.session.id));
    EXPECT_EQ(agent.session.folder, *core.vault.folder());
    EXPECT_EQ(agent.session.marks, (std::vector<Mark>{{0, 0}}));
    const std::string composed =
        message::compose(core.vault, "Hello there\r\nsecond line", std::nullopt, std::nullopt, "");
    EXPECT_EQ(agent.sent, composed);
    ASSERT_EQ(agent.session.history.size(), 1u);
    EXPECT_EQ(agent.session.history[0].text(), composed);
    EXPECT_TRUE(agent.state().busy);
    EXPECT_TRUE(agent.dirty);

    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    EXPECT_EQ(agent.session.phase, Phase{});
    EXPECT_TRUE(same_items(shown(), {{Shown::Kind::User, "Hello there\r\nsecond line", Shown::Tool::Done},
                                     {Shown::Kind::Thinking, "Let me see.", Shown::Tool::Done},
                                     {Shown::Kind::Text, "Hello", Shown::Tool::Done}}))
        << dump(shown());
    ASSERT_EQ(agent.session.history.size(), 2u);
    EXPECT_EQ(agent.session.history[1].text(), "Hello");
    EXPECT_FALSE(agent.state().busy);
    EXPECT_GT(wakes->load(), 0);
    const Json body = Json::parse(server.log().at(0).body);
    EXPECT_EQ(body["messages"][1]["content"], composed);
    EXPECT_EQ(body["tools"].size(), 5u);  // no git host: no git tools
}

TEST_F(Chat, AReadCallIsAnsweredAndTheTurnGoesOn) {
    server.plan(read_call_reply("a.md"));
    server.plan(answer_reply({"It has two lines."}));
    ASSERT_TRUE(send("What is in a.md?"));
    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    ASSERT_EQ(agent.session.items.size(), 3u);
    const auto& use = std::get<ToolUse>(agent.session.items[1]);
    ASSERT_TRUE(use.result && *use.result);
    EXPECT_NE((*use.result)->find("line two"), std::string::npos);
    EXPECT_TRUE(same_items(shown(), {{Shown::Kind::User, "What is in a.md?", Shown::Tool::Done},
                                     {Shown::Kind::Tool, "read a.md", Shown::Tool::Done},
                                     {Shown::Kind::Text, "It has two lines.", Shown::Tool::Done}}))
        << dump(shown());
    // The second request carries the tool's answer to the model.
    ASSERT_TRUE(server.wait_requests(2));
    const Json second = Json::parse(server.log()[1].body);
    EXPECT_EQ(second["messages"].back()["role"], "tool");
    EXPECT_NE(second["messages"].back()["content"].get<std::string>().find("line two"), std::string::npos);
}

TEST_F(Chat, MessagesThatAreRefusedChangeNothing) {
    struct Case {
        const char* what;
        std::string text;
        std::string base_url;
        bool reading_key = false;
        bool silent = false;
    };
    const Case cases[] = {
        {"blank", " \t\n", "x", false, false},
        {"no endpoint", "Hi", "  ", false, false},
        {"key being read", "Hi", "x", true, false},
        {"endpoint silent", "Hi", "x", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent fresh;
        config::Endpoint e = endpoint();
        if (c.base_url != "x") e.base_url = c.base_url;
        fresh.configure(e, ostrel_core::secrets::Secret());
        if (c.reading_key) fresh.key_reader = http::channel<KeyLoaded>().second;
        if (c.silent) fresh.reach = Silent{"gone"};
        EXPECT_FALSE(fresh.send(core, c.text, std::nullopt, std::nullopt, ""));
        EXPECT_TRUE(fresh.session.items.empty());
        EXPECT_FALSE(fresh.turn);
        EXPECT_TRUE(fresh.session.id.empty());
    }
}

TEST_F(Chat, WithoutAVaultTheFirstMessageSaysTheChatIsNotKept) {
    ostrel_core::app::Core bare;
    ASSERT_TRUE(agent.send(bare, "one", std::nullopt, std::nullopt, ""));
    ASSERT_TRUE(agent.send(bare, "two", std::nullopt, std::nullopt, ""));  // queued
    EXPECT_EQ(agent.session.queued, std::vector<std::string>{"two"});
    agent.take_up(Up{Up::Done{}}, bare, now, docs);  // "two" starts
    agent.refresh();
    EXPECT_FALSE(agent.session.folder);
    EXPECT_TRUE(same_items(
        shown(), {{Shown::Kind::User, "one", Shown::Tool::Done},
                  {Shown::Kind::Note, "This chat is not kept: no vault is open.", Shown::Tool::Done},
                  {Shown::Kind::User, "two", Shown::Tool::Done}}))
        << dump(shown());
    agent.end_turn(Phase{});
}

// Texts of the failure effects a pump gave.
std::vector<std::string> failure_texts(const ostrel_core::effects::Effects& out) {
    std::vector<std::string> texts;
    for (const auto& effect : out)
        if (const auto* f = effect.as<ostrel_core::effects::Failed>()) texts.push_back(f->text);
    return texts;
}

TEST_F(Chat, TheSessionReachesItsFileAtThePumpAndACopyWhenChangedElsewhere) {
    const Path data(top.root().string() + "/data");
    agent.sessions_store = store::Store(data, 7);
    server.plan(answer_reply({"Hello"}));
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(pump_until([&] { return !agent.turn && !agent.dirty; }));
    const Path vault = *core.vault.folder();
    const std::string first = agent.session.id;
    const auto written = agent.sessions_store.load(vault, first);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->title, "Hi");
    EXPECT_EQ(written->items.size(), 2u);
    EXPECT_EQ(written->history.size(), 2u);
    EXPECT_EQ(agent.session.stamp, written->stamp());
    EXPECT_FALSE(agent.unkept());

    // Another running app writes the same session; the next change here goes on as a copy, theirs stays.
    const store::Store other(data, 8);
    store::Saved theirs = *written;
    theirs.title = "Theirs";
    ASSERT_TRUE(other.save(vault, theirs, written->stamp()).value());
    agent.set_model("another");
    const auto texts = failure_texts(pump());
    EXPECT_NE(agent.session.id, first);
    EXPECT_EQ(agent.session.title, "Hi (copy)");
    EXPECT_FALSE(agent.dirty);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Hi (copy)"), std::string::npos) << texts[0];
    EXPECT_EQ(other.load(vault, first)->title, "Theirs");
    const auto copy = agent.sessions_store.load(vault, agent.session.id);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->model, "another");
}

TEST_F(Chat, ASessionThatCannotBeWrittenIsToldOnceAndTriedAgain) {
    ostrel_test::put_file(Path(top.root().string() + "/file"), "x");
    agent.sessions_store = store::Store(Path(top.root().string() + "/file/data"), 7);
    server.plan(answer_reply({"Hello"}));
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    EXPECT_TRUE(agent.dirty);
    ASSERT_TRUE(agent.keep_again);
    // Within the 15 s nothing is tried or told; after them it is tried, and told no more.
    EXPECT_TRUE(failure_texts(pump()).empty());
    now += 16s;
    EXPECT_TRUE(failure_texts(pump()).empty());
    EXPECT_TRUE(agent.dirty);
    EXPECT_FALSE(agent.keep().has_value());
    EXPECT_TRUE(agent.unkept());
}

TEST(ChatSummary, DueWhenTheMessageWouldFillEightyPercent) {
    struct Case {
        std::uint64_t context, message, limit;
        bool due;
    };
    const Case cases[] = {
        {70, 10, 100, true},
        {70, 9, 100, false},
        {25'599, 1, 32'000, true},
        {25'598, 1, 32'000, false},
        {UINT64_MAX - 5, 10, 100, true},
        {UINT64_MAX / 100 + 1, 0, 32'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.context << " + " << c.message << " of " << c.limit);
        EXPECT_EQ(summary_due(c.context, c.message, c.limit), c.due);
    }
}

// Each kind of message of the worker, in the order a turn sends them, and what the views' record holds
// after it; `changes` moves with every step, since each changes what the chat page shows.
TEST_F(Chat, EachMessageOfTheTurnAsTheViewsSeeIt) {
    ASSERT_TRUE(send("Hi"));
    ASSERT_TRUE(send("later"));
    const Shown user{Shown::Kind::User, "Hi", Shown::Tool::Done};
    struct Step {
        const char* what;
        Up::What up;
        std::vector<Shown> items;
        std::string status;
        bool busy;
        std::vector<std::string> waiting;
    };
    const std::vector<std::string> later{"later"};
    const Step steps[] = {
        {"thinking",
         Up::Thinking{"Let me"},
         {user, {Shown::Kind::Thinking, "Let me", Shown::Tool::Done}},
         "",
         true,
         later},
        {"more thinking",
         Up::Thinking{" see"},
         {user, {Shown::Kind::Thinking, "Let me see", Shown::Tool::Done}},
         "",
         true,
         later},
        {"busy 1.9 s",
         Up::Busy{1900ms},
         {user, {Shown::Kind::Thinking, "Let me see", Shown::Tool::Done}},
         "The endpoint is busy: asking again in 1 s.",
         true,
         later},
        {"text",
         Up::Text{"Hel"},
         {user,
          {Shown::Kind::Thinking, "Let me see", Shown::Tool::Done},
          {Shown::Kind::Text, "Hel", Shown::Tool::Done}},
         "",
         true,
         later},
        {"busy 7.9 s",
         Up::Busy{7900ms},
         {user,
          {Shown::Kind::Thinking, "Let me see", Shown::Tool::Done},
          {Shown::Kind::Text, "Hel", Shown::Tool::Done}},
         "The endpoint is busy: asking again in 7 s.",
         true,
         later},
        {"more text",
         Up::Text{"lo"},
         {user,
          {Shown::Kind::Thinking, "Let me see", Shown::Tool::Done},
          {Shown::Kind::Text, "Hello", Shown::Tool::Done}},
         "",
         true,
         later},
        {"a call of a tool that is not there",
         Up::Call{"nope", Json::object()},
         {user,
          {Shown::Kind::Thinking, "Let me see", Shown::Tool::Done},
          {Shown::Kind::Text, "Hello", Shown::Tool::Done},
          {Shown::Kind::Tool, "nope", Shown::Tool::Failed}},
         "",
         true,
         later},
        {"done: the queued message starts",
         Up::Done{},
         {user,
          {Shown::Kind::Thinking, "Let me see", Shown::Tool::Done},
          // The answer was cut off before its round ended: it says so for good.
          {Shown::Kind::Text, "Hello\n\n" + std::string(kCutOff), Shown::Tool::Done},
          {Shown::Kind::Tool, "nope", Shown::Tool::Failed},
          {Shown::Kind::User, "later", Shown::Tool::Done}},
         "",
         true,
         {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::uint64_t before = agent.state().changes;
        up(s.up);
        agent.refresh();
        const auto& state = agent.state();
        EXPECT_GT(state.changes, before);
        EXPECT_TRUE(same_items(state.items, s.items)) << dump(state.items);
        EXPECT_EQ(state.status, s.status);
        EXPECT_EQ(state.busy, s.busy);
        EXPECT_EQ(state.waiting, s.waiting);
        EXPECT_EQ(state.session, agent.session.id);
    }
    // The first turn's partial answer went into the history before the second message, said to be cut off.
    ASSERT_EQ(agent.session.history.size(), 3u);
    EXPECT_EQ(agent.session.history[1].text(), "Hello\n\n" + std::string(kCutOff));
    EXPECT_EQ(agent.session.marks, (std::vector<Mark>{{0, 0}, {4, 2}}));

    const std::uint64_t before = agent.state().changes;
    up(Up::Round{turn::Usage{10, 5, 5000},
                 {llm::Message::assistant("", "Fine.", {}, std::nullopt, std::nullopt)}});
    agent.refresh();
    EXPECT_GT(agent.state().changes, before);
    EXPECT_EQ(agent.state().used, 5000u);
    EXPECT_EQ(agent.session.context, 5000u);
    EXPECT_TRUE(std::holds_alternative<Answers>(agent.reach));
}

// The messages that waited are not sent after a failure: they go back to the one who typed them, in order.
TEST_F(Chat, AFailureEndsTheTurnAndGivesTheQueueBack) {
    struct Case {
        const char* what;
        provider::Failure failure;
        std::string partial;
        std::string shown;
        bool silent;
        std::size_t history;  // after the failure
    };
    const Case cases[] = {
        {"no text", {"", false, false}, "one", "The endpoint did not answer.", false, 2},
        {"its own text", {"429 Too Many Requests", false, false}, "  \n", "429 Too Many Requests", false, 1},
        {"gone", {"Could not connect.", true, false}, "", "Could not connect.", true, 1},
        {"overflow with no summary to make", {"Too long.", false, true}, "", "Too long.", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent.fresh();
        agent.reach = Unknown{};
        agent.next_check.reset();
        ASSERT_TRUE(send("Hi"));
        ASSERT_TRUE(send("queued"));
        ASSERT_TRUE(send("queued too"));
        if (!c.partial.empty()) up(Up::Text{c.partial});
        agent.session.items.push_back(ToolUse{"edit", Json::object(), std::nullopt});
        up(Up::Failed{c.failure});
        agent.refresh();
        EXPECT_FALSE(agent.turn);
        EXPECT_EQ(agent.session.phase, (Phase{Phase::Is::Failed, c.shown}));
        const auto& state = agent.state();
        EXPECT_EQ(state.end.is, ostrel_core::agent::End::Is::Error);
        EXPECT_EQ(state.end.error, c.shown);
        EXPECT_TRUE(state.waiting.empty());
        EXPECT_TRUE(agent.queue.empty());
        EXPECT_EQ(agent.take_unsent(), (std::vector<std::string>{"queued", "queued too"}));
        EXPECT_EQ(agent.session.history.size(), c.history);
        // Why it failed stays in the chat, as a note of the app's own after the turn's items.
        ASSERT_GE(agent.session.items.size(), 2u);
        EXPECT_EQ(agent.session.items.back(), Item(item::Note{c.shown}));
        const auto& open_use = std::get<ToolUse>(agent.session.items[agent.session.items.size() - 2]);
        ASSERT_TRUE(open_use.result && !*open_use.result);
        EXPECT_EQ(open_use.result->error(), "Not done: the turn ended first.");
        EXPECT_EQ(state.items[state.items.size() - 2].tool, Shown::Tool::Failed);
        EXPECT_EQ(std::holds_alternative<Silent>(agent.reach), c.silent);
        EXPECT_EQ(agent.ready(), !c.silent);
        if (c.silent) {
            EXPECT_EQ(agent.next_check, now + 15s);
        }
    }
}

// A key the user gives while a turn runs is the one its later rounds and retries send: the first round
// goes with the key of the turn's start, the second with the key given after it, and the retry of a
// refused request with the key given while it waited.
TEST_F(Chat, EveryRequestOfATurnCarriesTheKeyInForceWhenItIsSent) {
    auto ticker = std::make_shared<llm::FakeTicker>();
    agent.turn_options.ticker = ticker;
    agent.configure(endpoint(), ostrel_core::secrets::Secret("sk-one"));
    server.plan(read_call_reply("a.md"));
    server.plan(agent_test::text_reply(429, R"({"error":{"message":"busy"}})"));
    server.plan(read_call_reply("a.md"));
    server.plan(answer_reply({"Done."}));
    ASSERT_TRUE(send("Read a.md twice"));
    ASSERT_TRUE(server.wait_requests(1));
    agent.configure(endpoint(), ostrel_core::secrets::Secret("sk-two"));
    // The read is answered at the pump; the next request is refused as busy and waits on the fake clock.
    ASSERT_TRUE(pump_until([&] { return agent.session.status.has_value(); }));
    agent.configure(endpoint(), ostrel_core::secrets::Secret("sk-three"));
    ticker->advance(10s);
    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    EXPECT_EQ(agent.session.phase, Phase{});
    std::vector<std::optional<std::string>> keys;
    for (const auto& request : server.log()) keys.push_back(request.header("authorization"));
    EXPECT_EQ(keys, (std::vector<std::optional<std::string>>{"Bearer sk-one", "Bearer sk-two",
                                                             "Bearer sk-three", "Bearer sk-three"}));
}

// A base URL or an endpoint kind changed while a turn runs takes the turn no further: its next round goes
// neither to the old address with the new key nor anywhere with the old one, and the turn says why.
TEST_F(Chat, AnEndpointChangedWhileATurnRunsGetsNoFurtherRequest) {
    config::Endpoint kind = endpoint();
    kind.kind = config::Kind::Anthropic;
    config::Endpoint url = endpoint();
    url.base_url = server.url("/v2");
    const std::pair<const char*, config::Endpoint> cases[] = {{"another kind", kind}, {"another URL", url}};
    for (const auto& [what, to] : cases) {
        SCOPED_TRACE(what);
        agent.fresh();
        agent.configure(endpoint(), ostrel_core::secrets::Secret("sk-one"));
        server.plan(read_call_reply("a.md"));
        const std::size_t before = server.log().size();
        ASSERT_TRUE(send("Read a.md"));
        ASSERT_TRUE(server.wait_requests(before + 1));
        agent.configure(to, ostrel_core::secrets::Secret("sk-other"));
        ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
        EXPECT_EQ(agent.session.phase.is, Phase::Is::Failed);
        EXPECT_NE(agent.session.phase.text.find("endpoint was changed in the settings"), std::string::npos)
            << agent.session.phase.text;
        EXPECT_EQ(server.log().size(), before + 1);
        EXPECT_EQ(server.log().back().header("authorization"), "Bearer sk-one");
    }
}

// An empty reply (no text, no tool call) leaves no assistant message without content in what later
// requests send: the chat completions protocol allows a null content only beside tool calls.
TEST_F(Chat, AnEmptyReplyIsNotSentAsAnAssistantMessageWithoutContent) {
    server.plan(answer_reply({}));
    server.plan(answer_reply({"Now I answer."}));
    ASSERT_TRUE(send("First"));
    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    ASSERT_TRUE(send("Second"));
    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    ASSERT_EQ(server.log().size(), 2u);
    const Json second = Json::parse(server.log()[1].body);
    std::vector<std::string> roles;
    for (const Json& m : second["messages"]) {
        roles.push_back(m["role"].get<std::string>());
        if (m["role"] == "assistant") {
            EXPECT_TRUE(m.contains("tool_calls") || (m["content"].is_string() && !m["content"].empty()))
                << m.dump();
        }
    }
    EXPECT_EQ(roles, (std::vector<std::string>{"system", "user", "user"}));
    EXPECT_NE(second["messages"].back()["content"].get<std::string>().find("Second"), std::string::npos);
}

TEST_F(Chat, AWorkerThatDiesEndsTheTurnUnexpectedlyWithoutMarkingTheEndpoint) {
    ASSERT_TRUE(send("Hi"));
    // The worker's end of the channel gone without a last message, as when its thread died.
    agent.turn->up = http::channel<Up>().second;
    pump();
    EXPECT_FALSE(agent.turn);
    EXPECT_EQ(agent.session.phase, (Phase{Phase::Is::Failed, "The turn ended unexpectedly."}));
    EXPECT_TRUE(agent.ready());
    EXPECT_TRUE(std::holds_alternative<Unknown>(agent.reach));
}

TEST_F(Chat, ABurstOfFragmentsIsTakenInOverSeveralTicks) {
    using ostrel_core::effects::Effect;
    ASSERT_TRUE(send("Hi"));
    auto [sender, receiver] = http::channel<Up>();
    for (int i = 0; i < 1500; ++i) sender.send(Up{Up::Text{"ab"}});
    agent.turn->up = std::move(receiver);
    EXPECT_EQ(pump(), (ostrel_core::effects::Effects{Effect::wake(0ns)}));
    EXPECT_EQ(agent.session.partial.size(), 2000u);
    EXPECT_EQ(agent.state().items.back().text.size(), 2000u);
    EXPECT_TRUE(pump().empty());
    EXPECT_EQ(agent.session.partial.size(), 3000u);
    EXPECT_TRUE(agent.turn);
}

TEST_F(Chat, NothingOfTheTurnIsReadWhileACallIsPending) {
    server.plan(answer_reply({"Hello"}));
    ASSERT_TRUE(send("Hi"));
    agent.pending = Pending{pending::EditAsked{}};  // waits for the user
    // The worker has sent everything once it has let go of its wake function's copy of the core's.
    ASSERT_TRUE(server.wait_requests(1));
    for (int i = 0; i < 2000 && wakes->load() < 3; ++i) std::this_thread::sleep_for(1ms);
    pump();
    EXPECT_EQ(agent.session.items.size(), 1u);
    EXPECT_TRUE(agent.turn);
    agent.pending.reset();
    ASSERT_TRUE(pump_until([&] { return !agent.turn; }));
    EXPECT_EQ(agent.last_answer(), "Hello");
}

TEST_F(Chat, ATurnStopsAfterThirtyMinutesOfWorkWithoutAQuestion) {
    struct Step {
        std::chrono::minutes at;
        bool asking;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool stopped;
    };
    const Case cases[] = {
        {"29 minutes, 10 asked, 25 more",
         {{0min, false}, {29min, true}, {39min, false}, {64min, false}},
         false},
        {"30 minutes", {{0min, false}, {29min, false}, {30min, false}}, true},
    };
    const Instant start = now;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent.fresh();
        agent.deadline.reset();
        ASSERT_TRUE(send("Hi"));
        for (const Step& s : c.steps) {
            now = start + s.at;
            if (s.asking)
                agent.session.asking = ostrel_core::agent::Asking{"Edit a.md?", "", {}, 1};
            else
                agent.session.asking.reset();
            pump();
        }
        EXPECT_EQ(!agent.turn, c.stopped);
        if (c.stopped) {
            EXPECT_EQ(agent.session.phase,
                      (Phase{Phase::Is::Failed, "Stopped: the turn took longer than 30 minutes."}));
        }
        agent.session.asking.reset();
        agent.end_turn(Phase{});
    }
}

}  // namespace chat_test
