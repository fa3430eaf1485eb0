// The agent's host operations besides the turn cycle: the conversation as a note and the last answer, the
// one-off questions against the fake model server, the session's model, stopping and asking again, and a
// message sent through the core's slot that the core's ticks carry to its answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "support/agent_fixture.hpp"
#include "support/fake_clock.hpp"
#include "support/fake_docs.hpp"
#include "support/fake_server.hpp"

namespace host_ops_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using agent_test::FakeServer;
using llm::Json;
using ostrel_core::agent::OnceResult;
using ostrel_core::agent::Refusal;

// Read as binary, so that line ends are compared as stored. A file that cannot be opened gives an
// empty text and shows up as a failed comparison.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(QUONDEL_TEST_DATA) + "/chat/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the agent with real request threads against a local server. The use count of `wakes` shows
// whether a copy of the core's wake function is still held somewhere, which TearDown uses to find
// work that outlived its test.
struct HostOps : ::testing::Test {
    FakeServer server;
    ostrel_core::app::Core core;
    ostrel_test::FakeDocs docs;
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
    Agent agent;

    void SetUp() override {
        // A request that no test planned for gets a reply that stalls, so its turn or question
        // stays open until the test ends it.
        server.fallback(agent_test::stalled_sse_reply());
        core.wake = [wakes = wakes] { ++*wakes; };
        agent.configure(config::Endpoint{config::Kind::OpenAi, server.url("/v1"), "m", std::nullopt,
                                         config::Effort::Default},
                        ostrel_core::secrets::Secret());
    }
    void TearDown() override {
        // The order matters: the turn and the open questions are given up first, so that their
        // threads can end, then the server stops and the threads are waited for. Only after the
        // core's own wake function is cleared can the count fall to 1, the fixture's own pointer.
        agent.end_turn(Phase{});
        agent.once.clear();
        server.stop();
        EXPECT_TRUE(http::wait_request_threads_ended(20s));
        core.wake = nullptr;
        for (int i = 0; i < 20'000 && wakes.use_count() > 1; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(wakes.use_count(), 1);
    }
    // The question's result, waiting for it up to 20 s.
    std::optional<OnceResult> taken(ostrel_core::agent::OnceTicket ticket) {
        // Taking a result removes it, so it is returned at once and not asked for again. None
        // means that the time ran out; an error from the model is a result too.
        for (int i = 0; i < 20'000; ++i) {
            if (auto result = agent.take_once(ticket)) return result;
            std::this_thread::sleep_for(1ms);
        }
        return std::nullopt;
    }
};

ToolUse use(const char* name, Json args, std::optional<std::expected<std::string, std::string>> result) {
    return ToolUse{name, std::move(args), std::move(result)};
}

// The items cover each form a note must show: user, thinking and model texts, a notice, and tool
// uses with an answer, with an error and without a result. The title is made from the clock with
// the seconds left out: 09:41:30 becomes "0941".
TEST_F(HostOps, TheTranscriptIsTheConversationAsANote) {
    ostrel_test::FakeClock clock;
    clock.wall_time = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + 9h + 41min + 30s;
    EXPECT_FALSE(agent.transcript().has_value());  // nothing said yet, though a title could be made

    std::string long_result;
    // Only the first of the 31 lines ends in a carriage return and line feed, so the golden text
    // also fixes how mixed line ends come out.
    for (int i = 1; i <= 31; ++i) long_result += "line " + std::to_string(i) + (i == 1 ? "\r\n" : "\n");
    agent.session.items = {
        Item{item::User{"  Tidy my notes  "}},
        Item{item::Thinking{"Where to start?"}},
        Item{item::Text{"Let me look.\n"}},
        Item{use("read", {{"path", "a.md"}}, long_result)},
        Item{use("glob", {{"pattern", "*.md"}}, std::nullopt)},
        Item{item::Note{"The model is now m2."}},
        Item{use("search", {{"query", "todo"}}, std::unexpected("Nothing found.\n"))},
        Item{item::Text{"Done."}},
        Item{item::User{"Thanks"}},
    };
    const auto t = agent.transcript();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title, "Agent session 2024-03-05 0941");
    EXPECT_EQ(t->text, golden("transcript.md"));
}

// The search goes back past user messages, tools and notes to the newest text and stops there. A
// blank one gives no answer instead of falling back to an older one, which would pass for the
// latest.
TEST_F(HostOps, TheLastAnswerIsTheLastTextOnly) {
    struct Case {
        const char* what;
        std::vector<Item> items;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {"none", {Item{item::User{"Hi"}}}, std::nullopt},
        {"trimmed", {Item{item::Text{"\n Hello \n"}}, Item{item::User{"Hi"}}}, "Hello"},
        {"after tools and notes",
         {Item{item::Text{"old"}}, Item{item::Text{"new"}}, Item{use("read", Json::object(), "x")},
          Item{item::Note{"note"}}},
         "new"},
        {"blank last answer hides an older one",
         {Item{item::Text{"older"}}, Item{item::User{"?"}}, Item{item::Text{" \n"}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agent.session.items = c.items;
        EXPECT_EQ(agent.last_answer(), c.answer);
    }
}

// ForNow is kept for a key still being read, when asking later can help. A missing address is
// checked before the key, so the second case is refused for good although a key is awaited. A
// blank address counts as missing.
TEST_F(HostOps, OneOffQuestionsAreRefusedUntilTheAgentCanAsk) {
    struct Case {
        const char* what;
        std::string base_url;
        bool reading_key;
        bool silent;
        Refusal reason;
    };
    const Case cases[] = {
        {"not set up", " ", false, false, Refusal::ForGood},
        {"not set up, key being read", "", true, false, Refusal::ForGood},
        {"endpoint silent", "http://127.0.0.1:9/v1", false, true, Refusal::ForGood},
        {"key being read", "http://127.0.0.1:9/v1", true, false, Refusal::ForNow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent other;
        other.configure(
            config::Endpoint{config::Kind::OpenAi, c.base_url, "m", std::nullopt, config::Effort::Default},
            ostrel_core::secrets::Secret());
        // No key ever comes through this channel; that a reader is set is enough to count as
        // reading.
        if (c.reading_key) other.key_reader = http::channel<KeyLoaded>().second;
        if (c.silent) other.reach = Silent{"gone"};
        EXPECT_EQ(other.ask_once(core, "p", "q"), std::unexpected(c.reason));
        // A refused question must leave no entry behind.
        EXPECT_TRUE(other.once.empty());
    }
}

// Tickets count up from 1, and each result can be fetched once; an unknown ticket gives nothing.
// The answer is trimmed, and one that is blank after that becomes an error, so the caller never
// gets an empty text as a success.
TEST_F(HostOps, OneOffQuestionsAreAnsweredOnceByTicket) {
    server.plan(agent_test::streamed_answer("  Fix the typo in a.md.  "));
    const auto first = agent.ask_once(core, "You write commit messages.", "What changed?");
    ASSERT_EQ(first, 1u);
    EXPECT_EQ(taken(1), std::string("Fix the typo in a.md."));
    EXPECT_FALSE(agent.take_once(1).has_value());  // given once
    EXPECT_FALSE(agent.take_once(77).has_value());
    const Json body = Json::parse(server.log().at(0).body);
    EXPECT_EQ(body["messages"], Json::parse(R"([{"role":"system","content":"You write commit messages."},
                                               {"role":"user","content":"What changed?"}])"));
    // A one-off question offers the model no tools, only its own prompt and text.
    EXPECT_FALSE(body.contains("tools"));

    server.plan(agent_test::streamed_answer("  "));
    ASSERT_EQ(agent.ask_once(core, "p", "q"), 2u);
    EXPECT_EQ(taken(2), std::unexpected(std::string("The model gave no answer.")));

    // No reply is planned, so the question stays open until it is dropped by its ticket.
    ASSERT_EQ(agent.ask_once(core, "p", "never answered"), 3u);
    EXPECT_FALSE(agent.take_once(3).has_value());
    agent.drop_once(3);
    EXPECT_TRUE(agent.once.empty());
    // The chat does not see any of it.
    EXPECT_TRUE(agent.session.items.empty());
}

// A chosen name is trimmed, and the configured model "m" or a blank name clears the choice. The
// change counter and the dirty mark move even when the choice stays the same, as for " " right
// after "m". "m2" comes last because the turn below has to ask for it.
TEST_F(HostOps, TheSessionsModel) {
    struct Case {
        const char* name;
        std::optional<std::string> model;
    };
    const Case cases[] = {{"  other ", "other"}, {"m", std::nullopt}, {" ", std::nullopt}, {"m2", "m2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = agent.state().changes;
        agent.dirty = false;
        agent.set_model(c.name);
        EXPECT_EQ(agent.model, c.model);
        EXPECT_EQ(agent.state().chosen_model, c.model);
        EXPECT_GT(agent.state().changes, before);
        EXPECT_TRUE(agent.dirty);
    }
    // The next turn asks the chosen model.
    ASSERT_TRUE(agent.send(core, "Hi", std::nullopt, std::nullopt, ""));
    ASSERT_TRUE(server.wait_requests(1));
    EXPECT_EQ(Json::parse(server.log()[0].body)["model"], "m2");
}

TEST_F(HostOps, StoppingDropsTheQueueAndAskingAgainSendsTheSameText) {
    ASSERT_TRUE(agent.send(core, "one", std::nullopt, std::nullopt, ""));
    // The first message's turn is held open by the stalled reply, so this one is queued.
    ASSERT_TRUE(agent.send(core, "two", std::nullopt, std::nullopt, ""));
    const std::string title = agent.session.title;
    // Fed in by hand, as if the model had streamed part of its answer before the stop.
    agent.take_up(turn::Up{turn::Up::Text{"Half an"}}, core, {}, docs);
    agent.stop();
    EXPECT_FALSE(agent.turn);
    EXPECT_EQ(agent.session.phase.is, Phase::Is::Stopped);
    EXPECT_TRUE(agent.session.queued.empty());
    EXPECT_TRUE(agent.queue.empty());
    EXPECT_EQ(agent.state().end.is, ostrel_core::agent::End::Is::Stopped);
    // The user's message and the partial answer.
    ASSERT_EQ(agent.session.history.size(), 2u);  // the partial answer is kept

    // Asking again takes the conversation back to before the last message and sends that message
    // anew. The partial answer leaves both items and history, the queued "two" does not return,
    // and the title stays.
    ASSERT_TRUE(agent.retry(core));
    EXPECT_TRUE(agent.turn);
    EXPECT_EQ(agent.session.title, title);
    ASSERT_EQ(agent.session.items.size(), 1u);
    EXPECT_EQ(std::get<item::User>(agent.session.items[0]).text, "one");
    EXPECT_EQ(agent.session.marks, (std::vector<Mark>{{0, 0}}));
    EXPECT_EQ(agent.session.history.size(), 1u);
    EXPECT_FALSE(agent.retry(core));  // a turn runs
}

// This test uses an agent installed in the core, not the fixture's, so that the core's own ticks
// have to carry the answer.
TEST_F(HostOps, AMessageSentThroughTheCoreIsAnsweredByItsTicks) {
    server.plan(agent_test::streamed_answer("Hello from the model."));
    ostrel_agent::install(core);
    ostrel_agent::agent_mut(core)->configure(
        config::Endpoint{config::Kind::OpenAi, server.url("/v1"), "m", std::nullopt, config::Effort::Default},
        ostrel_core::secrets::Secret());
    bool taken = false;
    // While lent, the agent is out of the core's slot, which is why the slot reads null here; it
    // can then be given the core without being reached through it a second time.
    core.lend(&ostrel_core::app::Core::agent, [&](ostrel_core::agent::Host& host) {
        EXPECT_EQ(core.agent, nullptr);
        taken = host.send(core, "Hi", std::nullopt, std::nullopt, "");
    });
    ASSERT_TRUE(taken);
    const Agent* installed = ostrel_agent::agent(core);
    ASSERT_NE(installed, nullptr);
    // Each tick takes in what the request thread has delivered; the loop ends when the turn is no
    // longer working, or after 20,000 rounds.
    for (int i = 0; i < 20'000 && installed->session.phase.is == Phase::Is::Working; ++i) {
        core.tick(std::chrono::steady_clock::now(), docs);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(installed->state().items.back().text, "Hello from the model.");
    EXPECT_EQ(installed->session.phase, Phase{});
    // TearDown ends only the fixture's agent, so the installed one has to go here, before the
    // server is stopped and the threads are waited for.
    core.agent.reset();
}

}  // namespace host_ops_test
