// A key goes only to the address it was typed for, end to end with a password store (this binary again
// inside a private D-Bus session with a throw-away gnome-keyring): two apps on one home folder, the second
// moves the endpoint to another server and types that server's key; the first, still on the first server,
// sends every request there with the first server's key (the one an earlier build kept without an
// address): a new message, the round after a question it waited on, Test connection and List models. Where
// the first app had typed a new key for its address, its pair lost to the second's, the newer: its next
// message is not sent, it says that the endpoint was changed, and asked again the message goes to the second
// server with the key typed for it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_core/secrets/system.hpp"
#include "support/keyring_session.hpp"
#include "support/model_chat.hpp"

namespace agent_key_address_test {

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

constexpr const char* kKeyOfA = "sk-typed-for-a";
constexpr const char* kKeyOfB = "sk-typed-for-b";

bool in_session() {
    return std::getenv(ostrel_test::kSessionFlag) != nullptr &&
           std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

TEST(AgentKeyAddress, WithAPasswordStore) {
    if (!ostrel_test::on_path("dbus-run-session") || !ostrel_test::on_path("gnome-keyring-daemon"))
        GTEST_SKIP() << "no private password store can be started here (dbus-run-session and "
                        "gnome-keyring-daemon are needed)";
    ostrel_test::expect_passed(ostrel_test::run_inner("AgentKeyAddressInAStore.*", true));
}

TEST(AgentKeyAddressInAStore, AKeyTypedForAnotherAddressInAnotherAppIsNeverSentHere) {
    if (!in_session()) GTEST_SKIP() << "runs inside AgentKeyAddress's session";
    struct Case {
        const char* name;
        json plan;
        // Before the second app moves the endpoint: what the first app begins (may be nothing).
        std::function<void(e2e::PtyApp&)> before;
        // After it: what makes the first app send the requests looked at.
        std::function<void(e2e::PtyApp&)> road;
        std::size_t requests;               // how many reach the first server in all
        std::vector<std::string> messages;  // the user's messages the first server got, in order
    };
    const json fine = model_chat::text_reply("Fine.");
    const json models = {{"body", json::array({json{{"write", R"({"data":[{"id":"m"}]})"}}})},
                         {"headers", {{"Content-Type", "application/json"}}}};
    const auto nothing = [](e2e::PtyApp&) {};
    const Case cases[] = {
        {"a new message",
         json::array({fine}),
         nothing,
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(to_chat(app));
             ASSERT_NO_FATAL_FAILURE(say(app, "hello"));
             ASSERT_TRUE(app.wait_text("Fine.")) << app.screen().text();
         },
         1,
         {"hello"}},
        {"the round after a question",
         json::array(
             {model_chat::call_reply("edit", {{"path", "alpha.md"}, {"old", "# Alpha"}, {"new", "# Alpha!"}}),
              fine}),
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(to_chat(app));
             ASSERT_NO_FATAL_FAILURE(say(app, "change it"));
             ASSERT_TRUE(app.wait_text("Edit “alpha.md”")) << app.screen().text();
         },
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(model_chat::answer(app, "Allow"));
             ASSERT_TRUE(app.wait_text("Fine.")) << app.screen().text();
         },
         2,
         {"change it", "change it"}},
        {"Test connection",
         json::array({fine}),
         nothing,
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(setting(app, "Test connection", "Agent: Test connection"));
             app.type("\r");
         },
         1,
         {}},
        {"List models",
         json::array({models}),
         nothing,
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(setting(app, "List models", "Agent: List models"));
             app.type("\r");
         },
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("key-address", "garden");
        model_chat::ModelServer a(folder(v.dir / ".a"), c.plan);
        model_chat::ModelServer b(folder(v.dir / ".b"), json::array({fine}));
        ASSERT_NE(a.port(), 0u);
        ASSERT_NE(b.port(), 0u);
        ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
        // The key an earlier build kept, without an address: the key of the address the settings hold.
        ASSERT_TRUE(ostrel_core::secrets::System().set(ostrel_core::secrets::kAgentKey, kKeyOfA));
        v.write("alpha.md", "# Alpha\n");
        model_chat::set_endpoint(v, a.port());
        auto first = model_chat::started(v, 120, 40, true);
        ASSERT_TRUE(first);
        ASSERT_NO_FATAL_FAILURE(setting(*first, "API key", "Agent: API key"));
        ASSERT_TRUE(first->wait_text("A key is kept in the system's password store."))
            << first->screen().text();
        close_settings(*first);
        ASSERT_NO_FATAL_FAILURE(c.before(*first));
        {
            auto second = model_chat::started(v, 120, 40, true);
            ASSERT_TRUE(second);
            ASSERT_NO_FATAL_FAILURE(set_field(*second, "Base URL", "Agent: Base URL", base_of(b)));
            ASSERT_NO_FATAL_FAILURE(set_field(*second, "API key", "Agent: API key", kKeyOfB));
            ASSERT_NO_FATAL_FAILURE(setting(*second, "API key", "Agent: API key"));
            ASSERT_TRUE(second->wait_text("A key is kept in the system's password store."))
                << second->screen().text();
            close_settings(*second);
            e2e::quit_cleanly(*second);
        }
        ASSERT_NO_FATAL_FAILURE(c.road(*first));
        EXPECT_TRUE(e2e::becomes([&] { return a.keys().size() >= c.requests; }, 40s))
            << first->screen().text() << first->err_text();
        first->settle();
        EXPECT_EQ(a.keys(), std::vector<std::string>(c.requests, std::string("Bearer ") + kKeyOfA));
        EXPECT_TRUE(b.keys().empty()) << b.keys().front();
        if (!c.messages.empty()) {
            const std::vector<std::string> user = said(a);
            ASSERT_EQ(user.size(), c.messages.size());
            for (std::size_t i = 0; i < user.size(); ++i)
                EXPECT_NE(user[i].find(c.messages[i]), std::string::npos) << user[i];
        }
        // The second app's key is kept for its address, the first's for its own.
        auto kept_b = ostrel_core::secrets::System().get(ostrel_core::secrets::agent_key_for(base_of(b)));
        ASSERT_TRUE(kept_b && *kept_b);
        EXPECT_EQ((*kept_b)->view(), kKeyOfB);
        first->type("s");
        close_settings(*first);
        first->type("\x1b");
        first->settle();
        first->signal(SIGTERM);
        first->wait_exit();
    }
}

TEST(AgentKeyAddressInAStore, TheAppWhosePairLostSaysItsEndpointWasChanged) {
    if (!in_session()) GTEST_SKIP() << "runs inside AgentKeyAddress's session";
    e2e::TempVault v("key-address-lost", "garden");
    model_chat::ModelServer a(folder(v.dir / ".a"), json::array({model_chat::text_reply("Old.")}));
    model_chat::ModelServer b(folder(v.dir / ".b"), json::array({model_chat::text_reply("Fine.")}));
    ASSERT_NE(a.port(), 0u);
    ASSERT_NE(b.port(), 0u);
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    v.write("alpha.md", "# Alpha\n");
    model_chat::set_endpoint(v, a.port());
    const auto kept = [](const std::string& base_url) {
        auto got = ostrel_core::secrets::System().get(ostrel_core::secrets::agent_key_for(base_url));
        return got && *got ? std::string((*got)->view()) : std::string();
    };
    auto first = model_chat::started(v, 120, 40, true);
    ASSERT_TRUE(first);
    auto second = model_chat::started(v, 120, 40, true);
    ASSERT_TRUE(second);
    ASSERT_NO_FATAL_FAILURE(set_field(*first, "API key", "Agent: API key", kKeyOfA));
    ASSERT_TRUE(e2e::becomes([&] { return kept(base_of(a)) == kKeyOfA; })) << first->screen().text();
    ASSERT_NO_FATAL_FAILURE(set_field(*second, "Base URL", "Agent: Base URL", base_of(b)));
    ASSERT_NO_FATAL_FAILURE(set_field(*second, "API key", "Agent: API key", kKeyOfB));
    ASSERT_TRUE(e2e::becomes([&] { return kept(base_of(b)) == kKeyOfB; })) << second->screen().text();
    const std::filesystem::path settings = v.home() / ".local/share/Quondel/settings.json";
    ASSERT_TRUE(e2e::becomes([&] { return e2e::slurp(settings).find(base_of(b)) != std::string::npos; }))
        << e2e::slurp(settings);
    ASSERT_NO_FATAL_FAILURE(to_chat(*first));
    ASSERT_NO_FATAL_FAILURE(say(*first, "hello"));
    EXPECT_TRUE(first->wait_text("endpoint was changed in")) << first->screen().text();
    EXPECT_TRUE(a.requests().empty()) << a.requests().front().dump();
    EXPECT_TRUE(b.requests().empty()) << b.requests().front().dump();
    EXPECT_TRUE(first->wait_for([](const e2e::Screen& s) { return !s.shows("getting ready"); }))
        << first->screen().text();
    first->settle();
    first->type("r");
    EXPECT_TRUE(first->wait_text("Fine.")) << first->screen().text() << first->err_text();
    EXPECT_TRUE(a.keys().empty()) << a.keys().front();
    EXPECT_EQ(b.keys(), std::vector<std::string>{std::string("Bearer ") + kKeyOfB});
    const std::vector<std::string> user = said(b);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(user[0].find("hello"), std::string::npos) << user[0];
    // Each key stays kept for its own address.
    EXPECT_EQ(kept(base_of(a)), kKeyOfA);
    EXPECT_EQ(kept(base_of(b)), kKeyOfB);
    e2e::quit_cleanly(*first);
    e2e::quit_cleanly(*second);
}

}  // namespace agent_key_address_test
