// Every request the agent makes carries the key in force as it is sent, end to end against the fake model
// server program with a password store (this binary again inside a private D-Bus session with a throw-away
// gnome-keyring): a second running app replaces the key in the store, and the first app's connection test,
// model listing, summary, reachability check and classifier (inside a turn) all send the new key; while the
// store is locked, a request sends no older key: it waits, the chat says why, and it goes with the store's
// key once the store opens again.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

namespace agent_key_roads_test {

using namespace std::chrono_literals;
using model_chat::close_settings;
using model_chat::folder;
using model_chat::json;
using model_chat::said;
using model_chat::say;
using model_chat::set_field;
using model_chat::setting;
using model_chat::to_chat;

constexpr const char* kFirst = "sk-first-key";
constexpr const char* kSecond = "sk-second-key";

bool in_session() {
    return std::getenv(ostrel_test::kSessionFlag) != nullptr &&
           std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

// The app has read its key from the store: its settings say where the key is.
void key_read(e2e::PtyApp& app) {
    ASSERT_NO_FATAL_FAILURE(setting(app, "API key", "Agent: API key"));
    EXPECT_TRUE(app.wait_text("A key is kept in the system's password store.")) << app.screen().text();
    close_settings(app);
}

// A second app on the same home replaces the key of the endpoint at `port` through its settings, and ends.
void second_app_replaces_key(const e2e::TempVault& v, unsigned port) {
    auto other = model_chat::started(v, 120, 30, true);
    ASSERT_TRUE(other);
    ASSERT_NO_FATAL_FAILURE(setting(*other, "API key", "Agent: API key"));
    other->type("\r");
    ASSERT_TRUE(other->wait_text("Enter done")) << other->screen().text();
    e2e::keep_still(*other);
    other->type(std::string(kSecond) + "\r");
    ASSERT_TRUE(other->wait_text("A key is kept in the system's password store.")) << other->screen().text();
    close_settings(*other);
    e2e::quit_cleanly(*other);
    auto kept = ostrel_core::secrets::System().get(
        ostrel_core::secrets::agent_key_for("http://127.0.0.1:" + std::to_string(port) + "/v1"));
    ASSERT_TRUE(kept && *kept);
    ASSERT_EQ((*kept)->view(), kSecond);
}

// The vault, its endpoint and the store holding the first key.
void prepare(const e2e::TempVault& v, unsigned port) {
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    ASSERT_TRUE(ostrel_core::secrets::System().set(ostrel_core::secrets::kAgentKey, kFirst));
    v.write("alpha.md", "# Alpha\n");
    model_chat::set_endpoint(v, port);
}

// The vault and its endpoint at `port`, the first key in the store, and an app started on it that has read
// that key.
void started_with_key(const e2e::TempVault& v, unsigned port, std::unique_ptr<e2e::PtyApp>& app) {
    ASSERT_NO_FATAL_FAILURE(prepare(v, port));
    app = model_chat::started(v, 120, 30, true);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(key_read(*app));
}

TEST(AgentKeyRoads, WithAPasswordStore) {
    ASSERT_TRUE(ostrel_test::on_path("dbus-run-session"))
        << "dbus-run-session is missing (package dbus-daemon)";
    ASSERT_TRUE(ostrel_test::on_path("gnome-keyring-daemon")) << "gnome-keyring-daemon is missing";
    ostrel_test::expect_passed(ostrel_test::run_inner("AgentKeyRoadsInAStore.*", true));
}

TEST(AgentKeyRoadsInAStore, EveryBackgroundRequestSendsTheKeyAnotherAppPutInTheStore) {
    if (!in_session()) GTEST_SKIP() << "runs inside AgentKeyRoads's session";
    struct Case {
        const char* name;
        json plan;
        // Makes the first app send the requests looked at, once the key was replaced.
        std::function<void(e2e::PtyApp&)> road;
        std::size_t requests;  // how many come of it
    };
    const json fine = model_chat::text_reply("Fine.");
    const json models = {{"body", json::array({json{{"write", R"({"data":[{"id":"m"}]})"}}})},
                         {"headers", {{"Content-Type", "application/json"}}}};
    const Case cases[] = {
        {"Test connection", json::array({fine}),
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(setting(app, "Test connection", "Agent: Test connection"));
             app.type("\r");
         },
         1},
        {"List models", json::array({models}),
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(setting(app, "List models", "Agent: List models"));
             app.type("\r");
         },
         1},
        {"summary", json::array({fine}),
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(to_chat(app));
             ASSERT_NO_FATAL_FAILURE(say(app, "hello"));
             ASSERT_TRUE(app.wait_text("Fine.")) << app.screen().text();
             ASSERT_NO_FATAL_FAILURE(say(app, "/compact"));
         },
         2},
        {"reachability check", json::array({json{{"hang_up", true}}, models}),
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(to_chat(app));
             ASSERT_NO_FATAL_FAILURE(say(app, "hello"));
             ASSERT_TRUE(app.wait_text("The agent is not available")) << app.screen().text();
         },
         2},
        {"classifier inside a turn",
         json::array({model_chat::call_reply("run_python", {{"code", "print(1)"}}), fine}),
         [](e2e::PtyApp& app) {
             ASSERT_NO_FATAL_FAILURE(to_chat(app));
             ASSERT_NO_FATAL_FAILURE(say(app, "count to one"));
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("key-roads", "garden");
        model_chat::ModelServer server(v.dir, c.plan);
        ASSERT_NE(server.port(), 0u);
        std::unique_ptr<e2e::PtyApp> app;
        ASSERT_NO_FATAL_FAILURE(started_with_key(v, server.port(), app));
        ASSERT_NO_FATAL_FAILURE(second_app_replaces_key(v, server.port()));
        ASSERT_NO_FATAL_FAILURE(c.road(*app));
        EXPECT_TRUE(e2e::becomes([&] { return server.keys().size() >= c.requests; }, 40s))
            << app->screen().text() << app->err_text();
        for (const std::string& key : server.keys()) EXPECT_EQ(key, std::string("Bearer ") + kSecond);
        app->type("s");
        close_settings(*app);
        app->type("\x1b");
        app->settle();
        app->signal(SIGTERM);
        app->wait_exit();
    }
}

TEST(AgentKeyRoadsInAStore, ALockedStoreHoldsTheRequestUntilItCanGiveTheKey) {
    if (!in_session()) GTEST_SKIP() << "runs inside AgentKeyRoads's session";
    e2e::TempVault v("key-locked", "garden");
    model_chat::ModelServer server(v.dir, json::array({model_chat::text_reply("Fine.")}));
    ASSERT_NE(server.port(), 0u);
    std::unique_ptr<e2e::PtyApp> app;
    ASSERT_NO_FATAL_FAILURE(started_with_key(v, server.port(), app));
    ASSERT_NO_FATAL_FAILURE(second_app_replaces_key(v, server.port()));
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    ASSERT_NO_FATAL_FAILURE(to_chat(*app));
    ASSERT_NO_FATAL_FAILURE(say(*app, "hello"));
    EXPECT_TRUE(app->wait_text("The password store is locked")) << app->screen().text();
    app->settle(1500ms);
    EXPECT_TRUE(server.keys().empty()) << server.keys().front();
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    EXPECT_TRUE(app->wait_text("Fine.")) << app->screen().text() << app->err_text();
    EXPECT_FALSE(app->screen().shows("The password store is locked")) << app->screen().text();
    EXPECT_EQ(server.keys(), std::vector<std::string>{std::string("Bearer ") + kSecond});
    e2e::quit_cleanly(*app);
}

// A key typed just before the quit, while the store has not yet answered its save: the quit waits for the
// answer, so the key is in the store after the app ends or, with the store locked, settings.json says that
// the store's key was replaced (the next start then sends no key the user replaced).
TEST(AgentKeyRoadsInAStore, AQuitWaitsForTheKeyBeingSaved) {
    if (!in_session()) GTEST_SKIP() << "runs inside AgentKeyRoads's session";
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "store locked" : "store open");
        e2e::TempVault v("key-quit", "garden");
        model_chat::ModelServer server(v.dir, json::array({model_chat::text_reply("Fine.")}));
        ASSERT_NE(server.port(), 0u);
        std::unique_ptr<e2e::PtyApp> app;
        ASSERT_NO_FATAL_FAILURE(started_with_key(v, server.port(), app));
        if (locked) {
            ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
        }
        {
            ostrel_test::DaemonStopped still;
            ASSERT_GT(still.pid, 0);
            ASSERT_NO_FATAL_FAILURE(set_field(*app, "API key", "Agent: API key", "sk-typed-at-the-end"));
            app->type("q");
        }
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit) << app->screen().text();
        EXPECT_EQ(*exit, (e2e::Exit{0, 0})) << app->err_text();
        const std::string written = e2e::slurp(v.home() / ".local/share/Quondel/settings.json");
        EXPECT_EQ(written.find("sk-typed-at-the-end"), std::string::npos) << written;
        if (locked) {
            EXPECT_NE(written.find("\"agent_key_replaced\": true"), std::string::npos) << written;
        } else {
            EXPECT_EQ(written.find("agent_key_replaced"), std::string::npos) << written;
            auto kept = ostrel_core::secrets::System().get(ostrel_core::secrets::agent_key_for(
                "http://127.0.0.1:" + std::to_string(server.port()) + "/v1"));
            ASSERT_TRUE(kept && *kept);
            EXPECT_EQ((*kept)->view(), "sk-typed-at-the-end");
        }
    }
}

bool holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A /compact summary waits for the locked store while the base URL and the API key are changed to another
// endpoint's: it is sent neither to the old address with the new key nor anywhere with the old one, the
// chat says why, and the message typed while it waited goes next, to the new endpoint with its key.
TEST(AgentKeyRoadsInAStore, ASummaryWaitingForTheStoreNeverTakesTheNewKeyToTheOldEndpoint) {
    if (!in_session()) GTEST_SKIP() << "runs inside AgentKeyRoads's session";
    e2e::TempVault v("key-moved", "garden");
    model_chat::ModelServer first(folder(v.dir / ".one"), json::array({model_chat::text_reply("Fine."),
                                                                       model_chat::text_reply("Sum.")}));
    model_chat::ModelServer second(folder(v.dir / ".two"),
                                   json::array({model_chat::text_reply("Answer from the new one.")}));
    ASSERT_NE(first.port(), 0u);
    ASSERT_NE(second.port(), 0u);
    std::unique_ptr<e2e::PtyApp> app;
    ASSERT_NO_FATAL_FAILURE(started_with_key(v, first.port(), app));
    ASSERT_NO_FATAL_FAILURE(to_chat(*app));
    ASSERT_NO_FATAL_FAILURE(say(*app, "hello"));
    ASSERT_TRUE(app->wait_text("Fine.")) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    ASSERT_NO_FATAL_FAILURE(say(*app, "/compact"));
    ASSERT_TRUE(app->wait_text("The password store is locked")) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(say(*app, "second thought"));
    ASSERT_TRUE(app->wait_text("Waits for the answer before it")) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(set_field(*app, "Base URL", "Agent: Base URL",
                                      "http://127.0.0.1:" + std::to_string(second.port()) + "/v1"));
    ASSERT_NO_FATAL_FAILURE(set_field(*app, "API key", "Agent: API key", "key-B-for-server2"));
    EXPECT_TRUE(app->wait_text("endpoint was changed in")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("Answer from the new one.")) << app->screen().text() << app->err_text();
    EXPECT_EQ(first.keys(), std::vector<std::string>{std::string("Bearer ") + kFirst});
    EXPECT_EQ(second.keys(), std::vector<std::string>{"Bearer key-B-for-server2"});
    ASSERT_EQ(said(first).size(), 1u);
    EXPECT_TRUE(holds(said(first)[0], "hello"));
    ASSERT_EQ(said(second).size(), 1u);
    EXPECT_TRUE(holds(said(second)[0], "second thought"));
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    e2e::quit_cleanly(*app);
}

// While the store is locked and a request of app A waits for it, app B replaces the key (kept for B's run
// only, settings.json says the store's key was replaced): A sends the replaced key neither then nor after the
// store opens again, and says why; a key typed into A then goes with its next message.
TEST(AgentKeyRoadsInAStore, AKeyAnotherAppReplacedIsNotSent) {
    if (!in_session()) GTEST_SKIP() << "runs inside AgentKeyRoads's session";
    e2e::TempVault v("key-replaced", "garden");
    model_chat::ModelServer server(v.dir, json::array({model_chat::text_reply("Fine.")}));
    ASSERT_NE(server.port(), 0u);
    std::unique_ptr<e2e::PtyApp> app;
    ASSERT_NO_FATAL_FAILURE(started_with_key(v, server.port(), app));
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    ASSERT_NO_FATAL_FAILURE(to_chat(*app));
    ASSERT_NO_FATAL_FAILURE(say(*app, "hello"));
    ASSERT_TRUE(app->wait_text("The password store is locked")) << app->screen().text();
    {
        auto other = model_chat::started(v, 120, 30, true);
        ASSERT_TRUE(other);
        ASSERT_NO_FATAL_FAILURE(set_field(*other, "API key", "Agent: API key", "sk-typed-in-b"));
        e2e::quit_cleanly(*other);
    }
    const std::filesystem::path settings = v.home() / ".local/share/Quondel/settings.json";
    ASSERT_NE(e2e::slurp(settings).find("\"agent_key_replaced\": true"), std::string::npos)
        << e2e::slurp(settings);
    EXPECT_TRUE(app->wait_text("was replaced in another window")) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    ASSERT_NO_FATAL_FAILURE(say(*app, "again"));
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) {
        return s.shows("again") && s.shows("was replaced");
    })) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(set_field(*app, "API key", "Agent: API key", "sk-typed-in-a"));
    ASSERT_NO_FATAL_FAILURE(say(*app, "third"));
    EXPECT_TRUE(app->wait_text("Fine.")) << app->screen().text() << app->err_text();
    EXPECT_EQ(server.keys(), std::vector<std::string>{"Bearer sk-typed-in-a"});
    ASSERT_EQ(said(server).size(), 1u);
    EXPECT_TRUE(holds(said(server)[0], "third"));
    e2e::quit_cleanly(*app);
    EXPECT_EQ(e2e::slurp(settings).find("agent_key_replaced"), std::string::npos) << e2e::slurp(settings);
}

// An app started while the store was locked asks the store again when it sends, and once the store is open
// its requests carry the key; an app whose keyring daemon restarted asks the new one, and never waits on a
// connection to the old one.
TEST(AgentKeyRoadsInAStore, AStoreThatCouldNotBeAskedIsAskedAgain) {
    if (!in_session()) GTEST_SKIP() << "runs inside AgentKeyRoads's session";
    struct Case {
        const char* name;
        bool locked_at_start;  // else the keyring daemon is started anew between the two messages
    };
    for (const Case c : {Case{"daemon restarted", false}, Case{"locked at the start", true}}) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("key-again", "garden");
        model_chat::ModelServer server(v.dir, json::array({model_chat::text_reply("Fine.")}));
        ASSERT_NE(server.port(), 0u);
        ASSERT_NO_FATAL_FAILURE(prepare(v, server.port()));
        if (c.locked_at_start) {
            ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
        }
        auto app = model_chat::started(v, 120, 30, true);
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(to_chat(*app));
        ASSERT_NO_FATAL_FAILURE(say(*app, "hello"));
        ASSERT_TRUE(e2e::becomes([&] { return server.requests().size() == 1; }, 40s)) << app->screen().text();
        ASSERT_TRUE(app->wait_text("Fine.")) << app->screen().text();
        if (c.locked_at_start) {
            // Still locked: no key was there to send.
            EXPECT_TRUE(server.keys().empty());
            ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
        } else {
            ASSERT_EQ(std::system("printf %s throwaway | gnome-keyring-daemon --replace --unlock "
                                  "--components=secrets >/dev/null 2>&1"),
                      0);
        }
        ASSERT_NO_FATAL_FAILURE(say(*app, "again"));
        EXPECT_TRUE(e2e::becomes([&] { return server.requests().size() == 2; }, 40s)) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("The password store is locked")) << app->screen().text();
        const std::vector<std::string> keys = server.keys();
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back(), std::string("Bearer ") + kFirst);
        const std::vector<std::string> user = said(server);
        ASSERT_EQ(user.size(), 2u);
        EXPECT_TRUE(holds(user[0], "hello"));
        EXPECT_TRUE(holds(user[1], "again"));
        app->settle();
        e2e::quit_cleanly(*app);
    }
}

}  // namespace agent_key_roads_test
