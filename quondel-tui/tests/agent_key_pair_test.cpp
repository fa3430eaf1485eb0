// The agent's address and its key are one setting in settings.json too (a system without a password store),
// end to end against the fake model server program: two apps on one home folder that both change the pair
// never leave the file with one's address and the other's key, and a hand edit of the address leaves the
// key with the address it was typed for; the next app started sends each key only to its own server. The
// app whose pair lost to a newer one says that its endpoint was changed, and sends its pair nowhere.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_key_pair_test {

using namespace std::chrono_literals;
using model_chat::base_of;
using model_chat::close_settings;
using model_chat::folder;
using model_chat::json;
using model_chat::said;
using model_chat::say;
using model_chat::set_field;
using model_chat::setting;
using model_chat::to_chat;

std::filesystem::path settings_file(const e2e::TempVault& v) {
    return v.home() / ".local" / "share" / "Quondel" / "settings.json";
}

json settings_now(const e2e::TempVault& v) {
    std::ifstream in(settings_file(v));
    return json::parse(in, nullptr, false);
}

// The address settings.json holds and the key it keeps.
std::string address_in(const json& s) {
    return s.is_object() && s.contains("agent") && s.at("agent").is_object()
               ? s.at("agent").value("base_url", std::string())
               : std::string();
}
std::string key_in(const json& s) {
    return s.is_object() ? s.value("agent_key", std::string()) : std::string();
}

// A new app on the home folder asks its question, and it reaches `to` with `key` (none: no key of the
// test's), and no other server.
void next_start_asks(const e2e::TempVault& v, const model_chat::ModelServer& to,
                     const model_chat::ModelServer& other, std::string_view key) {
    auto app = model_chat::started(v, 120, 40);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(to_chat(*app));
    ASSERT_NO_FATAL_FAILURE(say(*app, "hello"));
    ASSERT_TRUE(app->wait_text("Fine.")) << app->screen().text() << app->err_text();
    ASSERT_EQ(to.requests().size(), 1u);
    const std::vector<std::string> keys = to.keys();
    if (key.empty()) {
        for (const std::string& sent : keys) EXPECT_EQ(sent.find("sk-"), std::string::npos) << sent;
    } else {
        EXPECT_EQ(keys, std::vector<std::string>{"Bearer " + std::string(key)});
    }
    EXPECT_TRUE(other.keys().empty()) << other.keys().front();
    const std::vector<std::string> user = said(to);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(user[0].find("hello"), std::string::npos) << user[0];
    e2e::quit_cleanly(*app);
}

TEST(AgentKeyPair, TwoAppsThatBothChangeThePairNeverMixItsHalves) {
    e2e::TempVault v("key-pair", "garden");
    model_chat::ModelServer a(folder(v.dir / ".a"), json::array({model_chat::text_reply("Fine.")}));
    model_chat::ModelServer b(folder(v.dir / ".b"), json::array({model_chat::text_reply("Fine.")}));
    ASSERT_NE(a.port(), 0u);
    ASSERT_NE(b.port(), 0u);
    v.write("alpha.md", "# Alpha\n");
    model_chat::set_endpoint(v, a.port());
    {
        // A key an earlier build kept in the file, without its address.
        json s = settings_now(v);
        s["agent_key"] = "sk-earlier-for-a";
        std::ofstream(settings_file(v)) << s.dump();
    }
    auto first = model_chat::started(v, 120, 40);
    ASSERT_TRUE(first);
    auto second = model_chat::started(v, 120, 40);
    ASSERT_TRUE(second);
    ASSERT_NO_FATAL_FAILURE(set_field(*second, "Base URL", "Agent: Base URL", base_of(b)));
    ASSERT_NO_FATAL_FAILURE(set_field(*second, "API key", "Agent: API key", "sk-typed-for-b"));
    ASSERT_TRUE(e2e::becomes([&] { return key_in(settings_now(v)) == "sk-typed-for-b"; }))
        << e2e::slurp(settings_file(v));
    EXPECT_EQ(address_in(settings_now(v)), base_of(b));
    // The first app still shows the first address, and a new key is typed for it: the newer pair wins whole.
    ASSERT_NO_FATAL_FAILURE(set_field(*first, "API key", "Agent: API key", "sk-typed-for-a"));
    ASSERT_TRUE(e2e::becomes([&] { return key_in(settings_now(v)) == "sk-typed-for-a"; }))
        << e2e::slurp(settings_file(v));
    EXPECT_EQ(address_in(settings_now(v)), base_of(a)) << e2e::slurp(settings_file(v));
    e2e::quit_cleanly(*first);
    e2e::quit_cleanly(*second);
    EXPECT_EQ(address_in(settings_now(v)), base_of(a)) << e2e::slurp(settings_file(v));
    EXPECT_EQ(key_in(settings_now(v)), "sk-typed-for-a") << e2e::slurp(settings_file(v));
    ASSERT_NO_FATAL_FAILURE(next_start_asks(v, a, b, "sk-typed-for-a"));
}

TEST(AgentKeyPair, AHandEditOfTheAddressLeavesTheKeyWithItsOwn) {
    e2e::TempVault v("key-hand-edit", "garden");
    model_chat::ModelServer a(folder(v.dir / ".a"), json::array({model_chat::text_reply("Fine.")}));
    model_chat::ModelServer b(folder(v.dir / ".b"), json::array({model_chat::text_reply("Fine.")}));
    ASSERT_NE(a.port(), 0u);
    ASSERT_NE(b.port(), 0u);
    v.write("alpha.md", "# Alpha\n");
    model_chat::set_endpoint(v, a.port());
    {
        auto app = model_chat::started(v, 120, 40);
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(set_field(*app, "API key", "Agent: API key", "sk-typed-for-a"));
        ASSERT_TRUE(e2e::becomes([&] { return key_in(settings_now(v)) == "sk-typed-for-a"; }))
            << e2e::slurp(settings_file(v));
        e2e::quit_cleanly(*app);
    }
    {
        json s = settings_now(v);
        ASSERT_TRUE(s.is_object()) << e2e::slurp(settings_file(v));
        s["agent"]["base_url"] = base_of(b);
        std::ofstream(settings_file(v)) << s.dump(2);
    }
    ASSERT_NO_FATAL_FAILURE(next_start_asks(v, b, a, ""));
}

// Two apps on one home folder both set the pair: the first types a new key for its address, then the second
// moves the endpoint to another server and types that server's key, and its pair, the newer, wins the file
// whole. The first app's next request is not sent: it says that the endpoint was changed, and asked again it
// goes to the new server with the key typed for it. No server ever gets the other's key.
TEST(AgentKeyPair, TheAppWhosePairLostSaysItsEndpointWasChanged) {
    struct Case {
        const char* name;
        json reply;                               // the new server's answer
        std::function<void(e2e::PtyApp&)> ask;    // the request the first app makes
        std::function<void(e2e::PtyApp&)> again;  // the same asked again
        std::string_view answered;                // on screen once the new server answered
        std::vector<std::string> messages;        // the user's messages the new server got
    };
    // The answer to a connection test: a call of the tool it asks for.
    const json ping = {
        {"role", "assistant"},
        {"content", nullptr},
        {"tool_calls",
         json::array({json{{"id", "call_1"},
                           {"type", "function"},
                           {"function", {{"name", "ping"}, {"arguments", R"({"word":"ok"})"}}}}})}};
    const Case cases[] = {
        {"a new message, then r",
         model_chat::text_reply("Fine."),
         [](e2e::PtyApp& app) {
             ASSERT_TRUE(
                 e2e::palette_command(app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
             ASSERT_NO_FATAL_FAILURE(say(app, "hello"));
         },
         [](e2e::PtyApp& app) { app.type("r"); },
         "Fine.",
         {"hello"}},
        {"Test connection",
         {{"body",
           json::array({json{{"write", json{{"choices", json::array({json{{"index", 0},
                                                                          {"finish_reason", "tool_calls"},
                                                                          {"message", ping}}})}}
                                           .dump()}}})},
          {"headers", {{"Content-Type", "application/json"}}}},
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(setting(app, "Test connection", "Agent: Test connection"));
             app.type("\r");
         },
         [](e2e::PtyApp& app) { app.type("\r"); },
         "The endpoint answers",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("key-pair-lost", "garden");
        model_chat::ModelServer a(folder(v.dir / ".a"), json::array({model_chat::text_reply("Old.")}));
        model_chat::ModelServer b(folder(v.dir / ".b"), json::array({c.reply}));
        ASSERT_NE(a.port(), 0u);
        ASSERT_NE(b.port(), 0u);
        v.write("alpha.md", "# Alpha\n");
        model_chat::set_endpoint(v, a.port());
        auto first = model_chat::started(v, 120, 40);
        ASSERT_TRUE(first);
        auto second = model_chat::started(v, 120, 40);
        ASSERT_TRUE(second);
        ASSERT_NO_FATAL_FAILURE(set_field(*first, "API key", "Agent: API key", "sk-typed-for-a"));
        ASSERT_TRUE(e2e::becomes([&] { return key_in(settings_now(v)) == "sk-typed-for-a"; }))
            << e2e::slurp(settings_file(v));
        ASSERT_NO_FATAL_FAILURE(set_field(*second, "Base URL", "Agent: Base URL", base_of(b)));
        ASSERT_NO_FATAL_FAILURE(set_field(*second, "API key", "Agent: API key", "sk-typed-for-b"));
        ASSERT_TRUE(e2e::becomes([&] { return key_in(settings_now(v)) == "sk-typed-for-b"; }))
            << e2e::slurp(settings_file(v));
        ASSERT_EQ(address_in(settings_now(v)), base_of(b)) << e2e::slurp(settings_file(v));
        ASSERT_NO_FATAL_FAILURE(c.ask(*first));
        EXPECT_TRUE(first->wait_text("endpoint was changed in")) << first->screen().text();
        EXPECT_TRUE(a.requests().empty()) << a.requests().front().dump();
        EXPECT_TRUE(b.requests().empty()) << b.requests().front().dump();
        // The first app takes the file's pair: asked again, the request goes there.
        EXPECT_TRUE(first->wait_for([](const e2e::Screen& s) { return !s.shows("getting ready"); }))
            << first->screen().text();
        first->settle();
        ASSERT_NO_FATAL_FAILURE(c.again(*first));
        EXPECT_TRUE(first->wait_text(c.answered)) << first->screen().text() << first->err_text();
        EXPECT_TRUE(a.keys().empty()) << a.keys().front();
        EXPECT_EQ(b.keys(), std::vector<std::string>{"Bearer sk-typed-for-b"});
        const std::vector<std::string> user = said(b);
        if (!c.messages.empty()) {
            ASSERT_EQ(user.size(), c.messages.size());
            for (std::size_t i = 0; i < user.size(); ++i)
                EXPECT_NE(user[i].find(c.messages[i]), std::string::npos) << user[i];
        }
        close_settings(*first);
        e2e::quit_cleanly(*first);
        e2e::quit_cleanly(*second);
        // The newer pair stays whole in the file.
        EXPECT_EQ(address_in(settings_now(v)), base_of(b)) << e2e::slurp(settings_file(v));
        EXPECT_EQ(key_in(settings_now(v)), "sk-typed-for-b") << e2e::slurp(settings_file(v));
    }
}

}  // namespace agent_key_pair_test
