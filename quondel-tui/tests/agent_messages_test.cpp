// The agent panel end to end against the fake model server program on loopback: a message typed on the
// agent tab and its answer streaming onto the screen, the chat commands /model and /save, the API key's
// prompt that shows nothing typed, and the question before the key goes unencrypted to another machine.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/server_program.hpp"

namespace agent_messages_test {

namespace fsys = std::filesystem;
using Json = nlohmann::json;

// A streamed answer in the OpenAI form: one event per text, then the end.
Json answer_of(const std::vector<std::string>& texts) {
    auto event = [](const Json& delta, const char* finish) {
        Json choice = {{"index", 0}, {"delta", delta}};
        choice["finish_reason"] = finish ? Json(finish) : Json();
        return Json{{"id", "c"}, {"model", "m"}, {"choices", Json::array({choice})}}.dump();
    };
    Json events = Json::array();
    for (const std::string& t : texts) events.push_back(event({{"content", t}}, nullptr));
    events.push_back(event(Json::object(), "stop"));
    events.push_back("[DONE]");
    return Json::array({Json{{"events", events}, {"gap_ms", 5}}});
}

// The settings of the program's home: the agent's endpoint.
void settings(const e2e::TempVault& v, const std::string& base_url) {
    const fsys::path dir = v.home() / ".local" / "share" / "Quondel";
    fsys::create_directories(dir);
    const Json agent = {{"kind", "openai"},
                        {"base_url", base_url},
                        {"model", "m"},
                        {"context_size", nullptr},
                        {"effort", "default"}};
    std::ofstream(dir / "settings.json") << Json{{"agent", agent}}.dump(2);
}

// Types into the message prompt of the agent tab and sends it.
void say(e2e::PtyApp& app, std::string_view text) {
    app.type("i");
    ASSERT_TRUE(app.wait_text("Agent: Send message")) << app.screen().text() << app.err_text();
    app.type(text);
    app.type("\r");
}

void quit(e2e::PtyApp& app) {
    app.type("q");
    const auto exit = app.wait_exit();
    ASSERT_TRUE(exit) << app.screen().text() << app.err_text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

TEST(AgentMessages, AnAnswerStreamsInAndTheCommandsWork) {
    e2e::TempVault v("agent-msg", "garden");
    v.write("alpha.md", "# Alpha\n");
    const fsys::path plan = v.dir / "plan.json";
    std::ofstream(plan) << answer_of({"Stream", "ed in ", "three parts."}).dump();
    const agent_test::ServerProgram server(QUONDEL_FAKE_MODEL_SERVER, plan);
    ASSERT_TRUE(server.running());
    settings(v, server.url());
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(
        e2e::palette_command(*app, "Agent: Toggle agent", "Agent: Toggle agent", "i writes a message"));

    say(*app, "hello there");
    EXPECT_TRUE(app->wait_text("Streamed in three parts.")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->wait_text("hello there")) << app->screen().text();

    say(*app, "/model tiny");
    EXPECT_TRUE(app->wait_text("This session asks the model “tiny” from now on.")) << app->screen().text();
    say(*app, "/model");
    EXPECT_TRUE(app->wait_text("This session asks the model “tiny”.")) << app->screen().text();

    say(*app, "/save");
    EXPECT_TRUE(app->wait_text("Agent session")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(e2e::becomes([&] {
        for (const auto& e : fsys::directory_iterator(v.vault))
            if (e.path().filename().string().starts_with("Agent session ")) return true;
        return false;
    }));
    quit(*app);
}

// What was said to the agent cannot be kept (its sessions folder takes no writes): a terminating signal
// ends the run with status 1 and says so on standard error.
TEST(AgentMessages, AHangUpThatCannotKeepTheChatSaysSoAndFails) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        e2e::TempVault v("agent-hup", "garden");
        v.write("alpha.md", "# Alpha\n");
        const fsys::path plan = v.dir / "plan.json";
        std::ofstream(plan) << answer_of({"Noted."}).dump();
        const agent_test::ServerProgram server(QUONDEL_FAKE_MODEL_SERVER, plan);
        ASSERT_TRUE(server.running());
        settings(v, server.url());
        e2e::Launch launch = v.launch(110, 30);
        launch.env.emplace_back("QUONDEL_FAULTS", "sessions");
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
        ASSERT_TRUE(
            e2e::palette_command(*app, "Agent: Toggle agent", "Agent: Toggle agent", "i writes a message"));
        say(*app, "remember the tomatoes");
        ASSERT_TRUE(app->wait_text("Noted.")) << app->screen().text() << app->err_text();
        app->signal(sig);
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit) << app->screen().text();
        EXPECT_EQ(*exit, (e2e::Exit{1, 0}));
        EXPECT_EQ(
            app->err_text(),
            "quondel-tui: what was last said to the agent could not be kept (No space left on device)\n");
    }
}

TEST(AgentMessages, AKeyForPlainHttpElsewhereIsAskedAboutAndRefused) {
    e2e::TempVault v("agent-key", "garden");
    v.write("alpha.md", "# Alpha\n");
    settings(v, "");
    auto app = e2e::PtyApp::start(v.launch(120, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();

    // The key first: with it held, nothing the agent does sends it to the address set next.
    ASSERT_TRUE(e2e::palette_command(*app, "Open settings", "Open settings", "Find a setting…"));
    app->type("API key");
    ASSERT_TRUE(app->wait_text("Agent: API key")) << app->screen().text();
    app->settle();
    app->type("\r");
    // Its prompt: where the key goes is the password-store tests' (secret_texts_test.cpp).
    ASSERT_TRUE(app->wait_text("Enter done")) << app->screen().text();
    // The key's Done gives it only from a run of keys begun once its prompt was on screen.
    e2e::keep_still(*app);
    app->type("sk-e2e-secret");
    app->settle();
    EXPECT_FALSE(app->screen().shows("sk-e2e")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("secret")) << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
        return s.shows("A key is kept in the system's") || s.shows("This system has no password store");
    })) << app->screen().text()
        << app->err_text();

    // Back in the settings, on the key's row.
    app->type("Base URL");
    ASSERT_TRUE(app->wait_text("Agent: Base URL")) << app->screen().text();
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("Where the endpoint is")) << app->screen().text();
    app->type("http://192.0.2.1/v1\r");
    ASSERT_TRUE(app->wait_text("Send your API key unencrypted (plain http) to")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("“http://192.0.2.1/v1”?")) << app->screen().text();
    e2e::keep_still(*app);  // an answer is its key typed alone, not on the heels of the address's Enter
    app->type("n");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Send your API key"); }))
        << app->screen().text();
    if (app->screen().shows("Find a setting…")) {
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Find a setting…"); }));
    }

    ASSERT_TRUE(
        e2e::palette_command(*app, "Agent: Toggle agent", "Agent: Toggle agent", "i writes a message"));
    say(*app, "hello");
    EXPECT_TRUE(app->wait_text("The API key is not sent unencrypted to “192.0.2.1”", std::chrono::seconds(5)))
        << app->screen().text() << app->err_text();
    quit(*app);
}

// In German: an answer cut off before its end says so in German, and keeps saying so, with the reason, after
// the next message; that one's connection drops after the reply's head, and the endpoint, which answered,
// is not said to be away.
TEST(AgentMessages, ACutAnswerAndAnEndpointThatDroppedSayWhyInGerman) {
    e2e::TempVault v("agent-cut", "garden");
    v.write("alpha.md", "# Alpha\n");
    const fsys::path plan = v.dir / "plan.json";
    Json cut = answer_of({"Halb"})[0];
    for (int i = 0; i < 2; ++i) cut["events"].erase(cut["events"].size() - 1);  // no finish, no [DONE]
    const Json dropped = {{"headers", {{"Content-Type", "text/event-stream"}}},
                          {"framing", "chunked"},
                          {"body", Json::array({Json{{"drop", true}}})}};
    std::ofstream(plan) << Json::array({cut, dropped}).dump();
    const agent_test::ServerProgram server(QUONDEL_FAKE_MODEL_SERVER, plan);
    ASSERT_TRUE(server.running());
    settings(v, server.url());
    {
        Json s = Json::parse(e2e::slurp(v.home() / ".local/share/Quondel/settings.json"));
        s["language"] = 1;
        std::ofstream(v.home() / ".local/share/Quondel/settings.json") << s.dump(2);
    }
    auto app = e2e::PtyApp::start(v.launch(140, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->type(":");
    ASSERT_TRUE(app->wait_text("Befehlspalette")) << app->screen().text();
    app->type("Agent: Agent ein/aus");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("i schreibt eine Nachricht")) << app->screen().text();
    app->type("i");
    ASSERT_TRUE(app->wait_text("Agent: Nachricht senden")) << app->screen().text();
    app->type("hallo\r");
    EXPECT_TRUE(app->wait_text("Die gestreamte Antwort endete, bevor sie vollständig war."))
        << app->screen().text() << app->err_text();

    const auto message_line = [](const e2e::Screen& s) {
        return s.row(static_cast<std::uint16_t>(s.rows() - 1));
    };
    constexpr std::string_view kSilent = "Der Agent ist nicht erreichbar";
    // The next message: the connection drops. The cut answer keeps its mark and the first failure its
    // reason in the chat, as remarks of the app's own.
    app->type("i");
    ASSERT_TRUE(app->wait_text("Agent: Nachricht senden")) << app->screen().text();
    app->type("weiter\r");
    ASSERT_TRUE(app->wait_text("HttpError")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("[Diese Antwort wurde hier abgeschnitten, bevor sie vollständig war.]"))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Die gestreamte Antwort endete, bevor sie vollständig war."))
        << app->screen().text();
    app->settle();
    EXPECT_EQ(message_line(app->screen()).find(kSilent), std::string::npos) << app->screen().text();
    // The endpoint answered before the connection dropped: it is there, and `r` asks it again.
    app->type("r");
    app->settle(std::chrono::milliseconds(500));
    EXPECT_FALSE(app->screen().shows(kSilent)) << app->screen().text();
    quit(*app);
}

// The endpoint answered, and then its reply broke off: after some of the answer, or before any. The agent
// tab does not say that the endpoint does not answer, and `i` opens the message prompt, into which the
// next message goes whole (an `x` taken as the tab's key would close it); the next answer comes.
TEST(AgentMessages, AReplyThatBrokeOffLeavesTheAgentThere) {
    struct Case {
        const char* name;
        std::vector<std::string> events;  // sent before the connection drops
        const char* told;
    };
    const Case cases[] = {
        {"cut off in the middle",
         {answer_of({"Half an ans"})[0]["events"][0].get<std::string>()},
         "Half an ans"},
        {"an empty reply", {}, "HttpError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("agent-broke", "garden");
        v.write("alpha.md", "# Alpha\n");
        const fsys::path plan = v.dir / "plan.json";
        Json body = Json::array();
        for (const std::string& e : c.events) body.push_back(Json{{"write", "data: " + e + "\n\n"}});
        body.push_back(Json{{"drop", true}});
        const Json broke = {
            {"headers", {{"Content-Type", "text/event-stream"}}}, {"framing", "chunked"}, {"body", body}};
        std::ofstream(plan) << Json::array({broke, answer_of({"All", " fine."})[0]}).dump();
        const agent_test::ServerProgram server(QUONDEL_FAKE_MODEL_SERVER, plan);
        ASSERT_TRUE(server.running());
        settings(v, server.url());
        auto app = e2e::PtyApp::start(v.launch(140, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
        ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
        say(*app, "hello");
        ASSERT_TRUE(app->wait_text(c.told)) << app->screen().text() << app->err_text();
        app->settle(std::chrono::milliseconds(500));
        EXPECT_FALSE(app->screen().shows("The agent is not available")) << app->screen().text();
        app->type("i");
        EXPECT_TRUE(app->wait_text("Agent: Send message", std::chrono::milliseconds(2000)))
            << app->screen().text();
        app->type("next x please\r");
        EXPECT_TRUE(app->wait_text("All fine.")) << app->screen().text() << app->err_text();
        quit(*app);
    }
}

}  // namespace agent_messages_test
