// The agent on a core with an open vault, talking to the fake model server: the fixture of the agent's tests
// that run its requests for real. The pump runs on a fake clock (`now`); the core's wake function counts the
// wakes; at the end every request thread and every copy of the wake function must be gone.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "support/fake_docs.hpp"
#include "support/fake_server.hpp"
#include "support/temp_folder.hpp"

namespace agent_test {

// One streamed chat completion event of `delta`, with the finish reason when given.
inline std::string chat_event(const nlohmann::ordered_json& delta, const char* finish = nullptr) {
    nlohmann::ordered_json choice = {{"index", 0}, {"delta", delta}};
    choice["finish_reason"] = finish ? nlohmann::ordered_json(finish) : nlohmann::ordered_json();
    return nlohmann::ordered_json{
        {"id", "c"}, {"model", "m"}, {"choices", nlohmann::ordered_json::array({choice})}}
        .dump();
}

// A streamed answer of `text`.
inline Reply streamed_answer(const std::string& text) {
    return sse_reply(
        {chat_event({{"content", text}}), chat_event(nlohmann::ordered_json::object(), "stop"), "[DONE]"});
}

struct AgentFixture : ::testing::Test {
    FakeServer server;
    ostrel_test::TempFolder top;
    ostrel_test::FakeDocs docs;
    ostrel_core::app::Core core;
    // Shared with the request threads, which may wake the core after their request was dropped.
    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
    ostrel_agent::Agent agent;
    ostrel_core::agent::Host::Instant now = ostrel_core::agent::Host::Instant{} + std::chrono::hours(1000);

    void SetUp() override {
        server.fallback(stalled_sse_reply());
        const ostrel_core::paths::Path folder(top.root().string() + "/vault");
        std::filesystem::create_directories(folder.bytes());
        ostrel_test::put_file(ostrel_core::paths::Path(folder.bytes() + "/a.md"), "# A\nline two\n");
        auto [ok, effects] = core.vault.open_in(
            folder, *ostrel_core::paths::canonical(folder), [] {}, docs);
        ASSERT_TRUE(ok);
        core.wake = [wakes = wakes] { ++*wakes; };
        agent.sessions_store =
            ostrel_agent::store::Store(ostrel_core::paths::Path(top.root().string() + "/data"), 7);
        agent.turn_options.ticker = std::make_shared<ostrel_agent::llm::FakeTicker>();
    }
    void TearDown() override {
        agent.end_turn(ostrel_agent::Phase{});
        agent.close_models();
        agent.testing.reset();
        agent.checking.reset();
        server.stop();
        EXPECT_TRUE(ostrel_agent::http::wait_request_threads_ended(std::chrono::seconds(20)));
        core.wake = nullptr;
        // Every thread let go of its copy of the wake function: none outlives the test.
        for (int i = 0; i < 20'000 && wakes.use_count() > 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(wakes.use_count(), 1);
    }

    // The fake server as an endpoint of `kind` (OpenAI-compatible ones under /v1) for the model "m".
    ostrel_agent::config::Endpoint endpoint(
        ostrel_agent::config::Kind kind = ostrel_agent::config::Kind::OpenAi) const {
        return ostrel_agent::config::Endpoint{
            kind, server.url(kind == ostrel_agent::config::Kind::OpenAi ? "/v1" : ""), "m", std::nullopt,
            ostrel_agent::config::Effort::Default};
    }
    // Sends `text` as the user's message, with nothing else attached.
    bool send(std::string_view text) {
        return agent.send(core, std::string(text), std::nullopt, std::nullopt, "");
    }
    ostrel_core::effects::Effects pump() {
        ostrel_core::effects::Effects out;
        agent.pump(core, now, docs, out);
        return out;
    }
    // Pumps until `done` holds; false when it did not within 20 s.
    bool pump_until(const std::function<bool()>& done) {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until;) {
            pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

}  // namespace agent_test
