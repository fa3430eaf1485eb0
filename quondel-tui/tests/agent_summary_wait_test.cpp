// A message whose turn begins with a summary of the older turns is never lost, end to end against the fake
// model server program (OpenAI and Anthropic styles): while the summary is made, the message is in the
// conversation, so a stop then `r`, or a terminating signal, a new start and `r`, ask the model that message
// (not the one before it), and `/new` or `q` keep it in the saved session's conversation.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_summary_wait_test {

using namespace std::chrono_literals;
using model_chat::chat_open;
using model_chat::json;
using model_chat::say;

// A reply that begins and never goes on: the summary runs until something ends it.
json stalls() {
    return json{{"headers", {{"Content-Type", "text/event-stream"}}},
                {"framing", "chunked"},
                {"body", json::array({json{{"stall", true}}})}};
}

// An endpoint whose context is so small that every message after the first is preceded by a summary.
void settings(const e2e::TempVault& v, bool anthropic, unsigned port) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    model_chat::write_settings(v, json{{"agent",
                                        {{"kind", anthropic ? "anthropic" : "openai"},
                                         {"base_url", anthropic ? base : base + "/v1"},
                                         {"model", "m"},
                                         {"context_size", 8}}}});
}

bool is_summary(const json& request) {
    return request.dump().find("<conversation>") != std::string::npos;
}

// The user's newest message of every chat request (summaries left out), as its JSON text, in order.
std::vector<std::string> asked(const model_chat::ModelServer& server) {
    std::vector<std::string> out;
    for (const json& request : server.requests()) {
        if (!request.is_object() || !request.contains("messages") || is_summary(request)) continue;
        std::string last;
        for (const json& m : request.at("messages")) {
            if (m.value("role", "") == "user") last = m.dump();
        }
        out.push_back(std::move(last));
    }
    return out;
}

std::size_t summaries(const model_chat::ModelServer& server) {
    std::size_t n = 0;
    for (const json& request : server.requests()) n += is_summary(request) ? 1 : 0;
    return n;
}

// The conversation of the one saved session below `home`, as JSON text.
std::string saved_history(const std::filesystem::path& home) {
    std::string found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(home, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().string().find("agent-sessions") == std::string::npos)
            continue;
        std::ifstream in(it->path());
        const json read = json::parse(in, nullptr, false);
        if (read.is_object() && read.contains("history") && !read.at("history").empty())
            found += read.at("history").dump();
    }
    return found;
}

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST(AgentSummaryWait, AMessageWaitingForASummaryIsNeverLost) {
    enum class Road { StopThenRetry, SignalThenRetry, NewSession, Quit };
    struct Case {
        const char* name;
        Road road;
    };
    const Case roads[] = {
        {"s, then r", Road::StopThenRetry},
        {"SIGTERM, a new start, then r", Road::SignalThenRetry},
        {"/new", Road::NewSession},
        {"q", Road::Quit},
    };
    for (const bool anthropic : {false, true}) {
        for (const Case& c : roads) {
            SCOPED_TRACE(std::string(anthropic ? "Anthropic, " : "OpenAI, ") + c.name);
            e2e::TempVault v("agent-summary-wait", "garden");
            v.write("alpha.md", "# Alpha\n");
            const auto says = [&](const char* text) {
                return anthropic ? model_chat::anthropic_text(text) : model_chat::text_reply(text);
            };
            // The first answer, the summary that never comes, then a summary and the answer asked again.
            model_chat::ModelServer server(
                v.dir, json::array({says("Fine."), stalls(), says("Summed up."), says("Second answer.")}));
            ASSERT_NE(server.port(), 0u);
            settings(v, anthropic, server.port());
            auto app = chat_open(v);
            ASSERT_TRUE(app);
            ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
            ASSERT_TRUE(app->wait_text("Fine.")) << app->screen().text() << app->err_text();
            ASSERT_NO_FATAL_FAILURE(say(*app, "second thought"));
            ASSERT_TRUE(e2e::becomes([&] { return summaries(server) == 1; })) << app->screen().text();
            switch (c.road) {
                case Road::StopThenRetry:
                    app->type("s");
                    ASSERT_TRUE(app->wait_text("Stopped")) << app->screen().text();
                    app->type("r");
                    break;
                case Road::SignalThenRetry:
                    app->signal(SIGTERM);
                    ASSERT_TRUE(app->wait_exit()) << app->screen().text();
                    app = chat_open(v);
                    ASSERT_TRUE(app);
                    ASSERT_TRUE(app->wait_text("second thought")) << app->screen().text();
                    app->type("r");
                    break;
                case Road::NewSession:
                    ASSERT_TRUE(e2e::palette_command(*app, "Agent: New session", "Agent: New session",
                                                     "i writes a message"));
                    app->settle();
                    break;
                case Road::Quit:
                    app->type("q");
                    ASSERT_TRUE(app->wait_exit()) << app->screen().text();
                    break;
            }
            if (c.road == Road::StopThenRetry || c.road == Road::SignalThenRetry) {
                EXPECT_TRUE(app->wait_text("Second answer.")) << app->screen().text() << app->err_text();
                const std::vector<std::string> user = asked(server);
                ASSERT_EQ(user.size(), 2u) << server.requests().back().dump();
                EXPECT_TRUE(holds(user[0], "first question")) << user[0];
                EXPECT_TRUE(holds(user[1], "second thought")) << user[1];
            } else {
                // Kept in the session's conversation, after the first.
                const std::string history = saved_history(v.home());
                ASSERT_TRUE(holds(history, "first question")) << history;
                EXPECT_TRUE(holds(history, "second thought")) << history;
                EXPECT_LT(history.find("first question"), history.find("second thought")) << history;
                EXPECT_EQ(asked(server).size(), 1u);
            }
            if (c.road != Road::Quit) e2e::quit_cleanly(*app);
        }
    }
}

}  // namespace agent_summary_wait_test
