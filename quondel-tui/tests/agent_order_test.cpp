// Messages typed for the agent reach the model in the order typed, end to end against the fake model server
// program: on every road a turn ends by (its answer, a failure, a cut stream, a summary made by /compact),
// the messages that waited behind it are sent next or, where the turn failed, put back into the message
// prompt with a word that says so, and nothing typed later goes before them; `/compact` typed while a turn
// runs stays in the prompt with the reason. And a request goes to the endpoint its key was given for: an
// endpoint and key changed in the settings while a turn runs never send the new key to the old address.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_order_test {

using namespace std::chrono_literals;
using model_chat::anthropic_text;
using model_chat::folder;
using model_chat::json;
using model_chat::say;
using model_chat::set_field;
using model_chat::write_settings;

// `reply`, sent only once the file `hold` exists: the test lets it go.
json held(json reply, const std::filesystem::path& hold) {
    reply["hold_until"] = hold.string();
    return reply;
}

json failing(int status, const char* body) {
    return json{{"status", status},
                {"headers", {{"Content-Type", "application/json"}}},
                {"body", json::array({json{{"write", body}}})}};
}

// A stream that begins an answer and breaks off.
json cut_stream() {
    return json{
        {"headers", {{"Content-Type", "text/event-stream"}}},
        {"framing", "chunked"},
        {"body", json::array({json{{"write", "data: " + model_chat::chunk({{"content", "Partly"}}) + "\n\n"}},
                              json{{"drop", true}}})}};
}

// The newest user message of a request, as its JSON text.
std::string last_user(const json& request) {
    if (!request.is_object() || !request.contains("messages")) return {};
    const json& messages = request.at("messages");
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->value("role", "") == "user") return it->dump();
    return {};
}

// The typed texts in the order the requests' newest user messages first carry them to the model.
std::vector<std::string> heard(const std::vector<json>& requests, const std::vector<std::string>& typed) {
    std::vector<std::string> out;
    for (const json& request : requests) {
        const std::string said = last_user(request);
        std::vector<std::pair<std::size_t, std::string>> found;
        for (const std::string& text : typed) {
            if (std::ranges::find(out, text) != out.end()) continue;
            if (const std::size_t at = said.find(text); at != std::string::npos) found.emplace_back(at, text);
        }
        std::ranges::sort(found);
        for (auto& [at, text] : found) out.push_back(std::move(text));
    }
    return out;
}

// A turn that fails (HTTP 500 or 400, a stream cut off), to either kind of endpoint, sends none of the
// messages that waited for it: they are back in the message prompt, oldest first, and the word says why;
// sent from there they reach the model after the one before them. A summary made by /compact is followed by
// the messages typed while it was made, each in turn.
TEST(AgentOrder, WaitingMessagesLeaveTheQueueInTheOrderTyped) {
    struct Case {
        const char* name;
        const char* kind;
        json ending;   // the reply the turn (or the summary) waits for
        bool compact;  // the reply is the summary of /compact, after a first answer
    };
    const Case cases[] = {
        {"HTTP 500", "openai",
         failing(500, R"({"error":{"message":"The server broke.","type":"server_error"}})"), false},
        {"HTTP 400", "openai",
         failing(400, R"({"error":{"message":"Not like this.","type":"invalid_request"}})"), false},
        {"a cut stream", "openai", cut_stream(), false},
        {"HTTP 500, Anthropic", "anthropic",
         failing(500, R"({"type":"error","error":{"type":"api_error","message":"The server broke."}})"),
         false},
        {"/compact", "openai", model_chat::text_reply("A short summary."), true},
        {"/compact, Anthropic", "anthropic", anthropic_text("A short summary."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool anthropic = std::string_view(c.kind) == "anthropic";
        const auto answer = [&](const char* text) {
            return anthropic ? anthropic_text(text) : model_chat::text_reply(text);
        };
        e2e::TempVault v("agent-order", "garden");
        v.write("alpha.md", "# Alpha\n");
        const std::filesystem::path hold = v.dir / "let-go";
        json plan = json::array();
        if (c.compact) plan.push_back(answer("Answer one."));
        plan.push_back(held(c.ending, hold));
        plan.push_back(answer("Answer two."));
        plan.push_back(answer("Answer three."));
        model_chat::ModelServer server(v.dir, plan);
        ASSERT_NE(server.port(), 0u);
        const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
        write_settings(
            v,
            {{"agent", {{"kind", c.kind}, {"base_url", anthropic ? base : base + "/v1"}, {"model", "m"}}}});
        auto app = model_chat::chat_open(v, 150, 30);
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
        if (c.compact) {
            ASSERT_TRUE(app->wait_text("Answer one.")) << app->screen().text() << app->err_text();
            ASSERT_NO_FATAL_FAILURE(say(*app, "/compact"));
        }
        ASSERT_TRUE(e2e::becomes([&] { return server.requests().size() == (c.compact ? 2u : 1u); }))
            << app->screen().text();
        ASSERT_NO_FATAL_FAILURE(say(*app, "second thought"));
        ASSERT_NO_FATAL_FAILURE(say(*app, "third idea"));
        ASSERT_TRUE(app->wait_text("Waits for the answer before it")) << app->screen().text();
        std::ofstream(hold) << "go";
        std::vector<std::string> typed = {"first question", "second thought", "third idea"};
        if (c.compact) {
            // Each after the answer to the one before it.
            EXPECT_TRUE(app->wait_text("Answer three.")) << app->screen().text() << app->err_text();
            EXPECT_TRUE(e2e::becomes([&] { return server.requests().size() == 4; })) << app->screen().text();
            EXPECT_FALSE(app->screen().shows("Waits for the answer before it")) << app->screen().text();
        } else {
            EXPECT_TRUE(app->wait_text("The turn failed, so the messages that waited were not sent"))
                << app->screen().text() << app->err_text();
            EXPECT_FALSE(app->screen().shows("Waits for the answer before it")) << app->screen().text();
            app->type("i");
            ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
            EXPECT_TRUE(app->wait_text("second thought third idea")) << app->screen().text();
            app->type("\r");
            EXPECT_TRUE(app->wait_text("Answer two.")) << app->screen().text() << app->err_text();
            EXPECT_EQ(server.requests().size(), 2u);
        }
        EXPECT_EQ(heard(server.requests(), typed), typed);
        e2e::quit_cleanly(*app);
    }
}

// `/compact` typed while a turn runs would summarise nothing: the prompt keeps it and says why.
TEST(AgentOrder, CompactWhileATurnRunsStaysInThePrompt) {
    e2e::TempVault v("agent-order-compact", "garden");
    v.write("alpha.md", "# Alpha\n");
    const std::filesystem::path hold = v.dir / "let-go";
    model_chat::ModelServer server(v.dir, json::array({held(model_chat::text_reply("Answer one."), hold)}));
    ASSERT_NE(server.port(), 0u);
    model_chat::set_endpoint(v, server.port());
    auto app = model_chat::chat_open(v, 150, 30);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
    ASSERT_TRUE(e2e::becomes([&] { return server.requests().size() == 1; })) << app->screen().text();
    app->type("i");
    ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
    app->type("/compact\r");
    EXPECT_TRUE(app->wait_text("The agent is still at work: the older turns are not"))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Agent: Send message")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("/compact")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }));
    std::ofstream(hold) << "go";
    EXPECT_TRUE(app->wait_text("Answer one.")) << app->screen().text();
    EXPECT_EQ(server.requests().size(), 1u);
    app->type("i");
    ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
    app->type("\x15\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }));
    e2e::quit_cleanly(*app);
}

// While a turn runs, the base URL and the API key are changed to another endpoint's: the turn's next request
// goes neither to the old address with the new key nor anywhere with the old one. The turn says so, the
// message that waited is back in the prompt, and sent from there it goes to the new endpoint with its key.
TEST(AgentOrder, AnEndpointChangedDuringATurnNeverGetsTheOtherKey) {
    e2e::TempVault v("agent-order-moved", "garden");
    v.write("alpha.md", "# Alpha\n");
    const std::filesystem::path hold = v.dir / "let-go";
    model_chat::ModelServer first(
        folder(v.dir / ".one"),
        json::array({held(model_chat::call_reply("glob", {{"pattern", "*.md"}}), hold),
                     model_chat::text_reply("Answer from the old endpoint.")}));
    model_chat::ModelServer second(folder(v.dir / ".two"),
                                   json::array({model_chat::text_reply("Answer from the new one.")}));
    ASSERT_NE(first.port(), 0u);
    ASSERT_NE(second.port(), 0u);
    const std::string second_url = "http://127.0.0.1:" + std::to_string(second.port()) + "/v1";
    write_settings(v, {{"agent",
                        {{"kind", "openai"},
                         {"base_url", "http://127.0.0.1:" + std::to_string(first.port()) + "/v1"},
                         {"model", "m"}}},
                       {"agent_key", "key-A-for-server1"}});
    auto app = model_chat::chat_open(v, 150, 30);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
    ASSERT_TRUE(e2e::becomes([&] { return first.requests().size() == 1; })) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(say(*app, "second thought"));
    ASSERT_NO_FATAL_FAILURE(set_field(*app, "Base URL", "Agent: Base URL", second_url));
    ASSERT_NO_FATAL_FAILURE(set_field(*app, "API key", "Agent: API key", "key-B-for-server2"));
    std::ofstream(hold) << "go";
    EXPECT_TRUE(app->wait_text("The agent's endpoint was changed in the settings")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("The turn failed, so the messages that waited were not sent"))
        << app->screen().text();
    app->type("i");
    ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("second thought")) << app->screen().text();
    app->type("\r");
    EXPECT_TRUE(app->wait_text("Answer from the new one.")) << app->screen().text() << app->err_text();
    EXPECT_EQ(first.keys(), std::vector<std::string>{"Bearer key-A-for-server1"});
    EXPECT_EQ(second.keys(), std::vector<std::string>{"Bearer key-B-for-server2"});
    const std::vector<std::string> typed = {"first question", "second thought"};
    EXPECT_EQ(heard(first.requests(), typed), std::vector<std::string>{"first question"});
    EXPECT_EQ(heard(second.requests(), typed), std::vector<std::string>{"second thought"});
    e2e::quit_cleanly(*app);
}

}  // namespace agent_order_test
