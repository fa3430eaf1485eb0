// What the user typed for the agent is theirs until it is sent, end to end against the fake model server
// program: messages that wait for an answer that never comes are back in the message prompt, in order, after
// the user stops the turn or starts a new session; a message the agent cannot take yet survives Esc;
// `/retry` typed while a turn runs stays in the prompt with the reason; a quit, a hang-up or a terminating
// signal keeps them for the next start on the vault.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_unsent_test {

using namespace std::chrono_literals;
using model_chat::json;

constexpr std::string_view kBack = "they are back in the message prompt";
constexpr std::string_view kKeptBack = "The messages not sent when the app last ended are back";

// A reply that begins and never goes on: the turn runs until it is stopped.
json never_answers() {
    return json{{"headers", {{"Content-Type", "text/event-stream"}}},
                {"framing", "chunked"},
                {"body", json::array({json{{"stall", true}}})}};
}

// Opens the message prompt and types `text`, then Enter.
void say(e2e::PtyApp& app, std::string_view text) {
    app.type("i");
    ASSERT_TRUE(app.wait_text("Agent: Send message")) << app.screen().text() << app.err_text();
    app.type(text);
    app.type("\r");
    ASSERT_TRUE(app.wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }))
        << app.screen().text();
}

// The message prompt opened again shows `text`.
void prompt_holds(e2e::PtyApp& app, std::string_view text) {
    app.type("i");
    ASSERT_TRUE(app.wait_text("Agent: Send message")) << app.screen().text();
    EXPECT_TRUE(app.wait_text(text)) << app.screen().text();
}

TEST(AgentUnsent, MessagesThatWaitedAreNeverLostUnsaid) {
    struct Case {
        const char* name;
        // Takes the waiting messages away from the queue, on the agent tab.
        std::function<void(e2e::PtyApp&)> road;
    };
    const Case cases[] = {
        {"s stops the turn", [](e2e::PtyApp& app) { app.type("s"); }},
        {"Agent: Stop",
         [](e2e::PtyApp& app) {
             ASSERT_TRUE(e2e::palette_command(app, "Agent: Stop", "Agent: Stop", "i writes a message"));
         }},
        {"Agent: New session",
         [](e2e::PtyApp& app) {
             ASSERT_TRUE(
                 e2e::palette_command(app, "Agent: New session", "Agent: New session", "i writes a message"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("agent-unsent", "garden");
        v.write("alpha.md", "# Alpha\n");
        model_chat::ModelServer server(v.dir, json::array({never_answers()}));
        ASSERT_NE(server.port(), 0u);
        model_chat::set_endpoint(v, server.port());
        auto app = e2e::PtyApp::start(v.launch(140, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
        ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
        ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
        ASSERT_TRUE(e2e::becomes([&] { return server.requests().size() == 1; })) << app->screen().text();
        ASSERT_NO_FATAL_FAILURE(say(*app, "second thought"));
        ASSERT_NO_FATAL_FAILURE(say(*app, "third idea"));
        ASSERT_TRUE(app->wait_text("Waits for the answer before it")) << app->screen().text();
        // Typed after them and left in the prompt: it comes after them.
        app->type("i");
        ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
        app->type("fourth");
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }))
            << app->screen().text();

        ASSERT_NO_FATAL_FAILURE(c.road(*app));
        EXPECT_TRUE(app->wait_text(kBack)) << app->screen().text();
        ASSERT_NO_FATAL_FAILURE(prompt_holds(*app, "second thought third idea fourth"));
        // Sent from there, they are one message, and the endpoint is asked again.
        app->type("\r");
        EXPECT_TRUE(e2e::becomes([&] { return server.requests().size() == 2; })) << app->screen().text();
        EXPECT_NE(server.requests().back().dump().find("second thought third idea fourth"),
                  std::string::npos);
        app->type("s");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Waits for the answer"); }));
        e2e::quit_cleanly(*app);
    }
}

// The files named `name` anywhere below `root`.
std::vector<std::filesystem::path> found(const std::filesystem::path& root, std::string_view name) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() == name) out.push_back(it->path());
    }
    return out;
}

unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
}

// A quit while messages wait, or while a message is kept unsent, keeps them for the next start as a hang-up
// does: `qq` typed in one write quits, and the next start puts them back into the message prompt.
TEST(AgentUnsent, AQuitKeepsTypedMessagesForTheNextStart) {
    struct Case {
        const char* name;
        bool waits;  // the message waits behind a running turn; else it is kept in the closed prompt
        const char* back;
    };
    const Case cases[] = {
        {"waiting behind a turn", true, "second thought"},
        {"kept in the closed prompt", false, "half a thought"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("agent-quit", "garden");
        v.write("alpha.md", "# Alpha\n");
        model_chat::ModelServer server(v.dir, json::array({never_answers()}));
        ASSERT_NE(server.port(), 0u);
        model_chat::set_endpoint(v, server.port());
        {
            auto app = e2e::PtyApp::start(v.launch(140, 30));
            ASSERT_TRUE(app);
            ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
            ASSERT_TRUE(
                e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
            if (c.waits) {
                ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
                ASSERT_TRUE(e2e::becomes([&] { return server.requests().size() == 1; }));
                ASSERT_NO_FATAL_FAILURE(say(*app, "second thought"));
                ASSERT_TRUE(app->wait_text("Waits for the answer before it")) << app->screen().text();
            } else {
                app->type("i");
                ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
                app->type("half a thought");
                app->settle();
                app->type("\x1b");
                ASSERT_TRUE(app->wait_text("The message is kept")) << app->screen().text();
            }
            app->type("qq");
            const std::optional<e2e::Exit> exit = app->wait_exit();
            ASSERT_TRUE(exit) << app->screen().text();
            EXPECT_EQ(*exit, (e2e::Exit{0, 0})) << app->err_text();
        }
        EXPECT_EQ(found(v.home(), "unsent-messages").size(), 1u);
        auto app = e2e::PtyApp::start(v.launch(140, 30));
        ASSERT_TRUE(app);
        EXPECT_TRUE(app->wait_text(kKeptBack)) << app->screen().text() << app->err_text();
        if (!app->screen().shows("i writes a message")) {
            ASSERT_TRUE(
                e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
        }
        ASSERT_NO_FATAL_FAILURE(prompt_holds(*app, c.back));
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }));
        e2e::quit_cleanly(*app);
    }
}

// The prompt keeps what the agent could not take: after Esc (the agent not set up) and when `/retry` comes
// while a turn runs, which would do nothing.
TEST(AgentUnsent, APromptClosedUnsentOpensWithItsText) {
    e2e::TempVault v("agent-kept", "garden");
    v.write("alpha.md", "# Alpha\n");
    auto app = e2e::PtyApp::start(v.launch(140, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "The agent is not set up"));
    app->type("i");
    ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
    app->type("tell me about alpha\r");
    ASSERT_TRUE(app->wait_text("The message stays here")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_text("The message is kept")) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(prompt_holds(*app, "tell me about alpha"));
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }));
    e2e::quit_cleanly(*app);
}

TEST(AgentUnsent, RetryWhileATurnRunsStaysInThePrompt) {
    e2e::TempVault v("agent-retry", "garden");
    v.write("alpha.md", "# Alpha\n");
    model_chat::ModelServer server(v.dir, json::array({never_answers()}));
    ASSERT_NE(server.port(), 0u);
    model_chat::set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(140, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
    ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
    ASSERT_TRUE(e2e::becomes([&] { return server.requests().size() == 1; }));
    app->type("i");
    ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
    app->type("/retry\r");
    EXPECT_TRUE(app->wait_text("The agent is still at work: stop it first to ask again."))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Agent: Send message")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("/retry")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }));
    app->type("s");
    app->settle();
    // The prompt's text was kept on Esc: the quit keeps it.
    e2e::quit_cleanly(*app);
}

// A hang-up or a terminating signal (whichever signal it is) cannot ask: the message waiting behind a turn
// that never answers and the one typed after it (in the open prompt, or kept as its text) are kept,
// owner-only, and the next start on the vault puts them back into the message prompt, in the order typed,
// says so, and keeps them no more.
TEST(AgentUnsent, ASignalKeepsTypedMessagesForTheNextStart) {
    struct Case {
        const char* name;
        int sig;
        bool open;  // the prompt is open at the signal; else closed with Esc, its text kept
    };
    const Case cases[] = {
        {"SIGTERM, the prompt open", SIGTERM, true},
        {"SIGHUP, the prompt open", SIGHUP, true},
        {"SIGTERM, the prompt's text kept", SIGTERM, false},
        // Any other signal that ends a program by default takes the same road.
        {"SIGUSR1, the prompt open", SIGUSR1, true},
        {"SIGALRM, the prompt's text kept", SIGALRM, false},
        {"SIGUSR2, the prompt open", SIGUSR2, true},
        {"SIGPROF, the prompt open", SIGPROF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("agent-signal", "garden");
        v.write("alpha.md", "# Alpha\n");
        model_chat::ModelServer server(v.dir, json::array({never_answers()}));
        ASSERT_NE(server.port(), 0u);
        model_chat::set_endpoint(v, server.port());
        {
            auto app = e2e::PtyApp::start(v.launch(140, 30));
            ASSERT_TRUE(app);
            ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
            ASSERT_TRUE(
                e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
            ASSERT_NO_FATAL_FAILURE(say(*app, "first question"));
            ASSERT_TRUE(e2e::becomes([&] { return server.requests().size() == 1; })) << app->screen().text();
            ASSERT_NO_FATAL_FAILURE(say(*app, "second thought"));
            ASSERT_TRUE(app->wait_text("Waits for the answer before it")) << app->screen().text();
            app->type("i");
            ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
            app->type("third idea");
            ASSERT_TRUE(app->wait_text("third idea")) << app->screen().text();
            if (!c.open) {
                app->type("\x1b");
                ASSERT_TRUE(app->wait_text("The message is kept")) << app->screen().text();
            }
            app->signal(c.sig);
            const std::optional<e2e::Exit> exit = app->wait_exit();
            ASSERT_TRUE(exit) << app->screen().text();
            EXPECT_EQ(*exit, (e2e::Exit{0, 0})) << app->err_text();
            EXPECT_EQ(app->err_text().find("third idea"), std::string::npos) << app->err_text();
        }
        const std::vector<std::filesystem::path> kept = found(v.home(), "unsent-messages");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(mode_of(kept.front()), 0600u);
        EXPECT_EQ(mode_of(kept.front().parent_path()), 0700u);

        auto app = e2e::PtyApp::start(v.launch(140, 30));
        ASSERT_TRUE(app);
        EXPECT_TRUE(app->wait_text(kKeptBack)) << app->screen().text() << app->err_text();
        if (!app->screen().shows("i writes a message")) {
            ASSERT_TRUE(
                e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
        }
        ASSERT_NO_FATAL_FAILURE(prompt_holds(*app, "second thought third idea"));
        EXPECT_TRUE(found(v.home(), "unsent-messages").empty());
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }));
        e2e::quit_cleanly(*app);
    }
}

// Typed messages that cannot be kept (the sessions folder takes no writes, as on a full disk) are a loss:
// the signal ends the run with status 1 and says so on standard error, without the text itself.
TEST(AgentUnsent, ASignalThatCannotKeepTypedMessagesSaysSo) {
    e2e::TempVault v("agent-signal-full", "garden");
    v.write("alpha.md", "# Alpha\n");
    e2e::Launch launch = v.launch(140, 30);
    launch.env.emplace_back("QUONDEL_FAULTS", "sessions");
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "The agent is not set up"));
    app->type("i");
    ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
    app->type("words with nowhere to go");
    ASSERT_TRUE(app->wait_text("words with nowhere to go")) << app->screen().text();
    app->signal(SIGTERM);
    const std::optional<e2e::Exit> exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{1, 0}));
    EXPECT_EQ(app->err_text(),
              "quondel-tui: the messages typed for the agent and not sent could not be kept (No space left "
              "on device)\n");
    EXPECT_TRUE(found(v.home(), "unsent-messages").empty());
}

// A quit that cannot keep the typed message (the sessions folder takes no writes) asks the quit question,
// answered only by a key typed for it: `qq` in one write, or a `q` of the run of the Esc that kept the
// message, does not end the run; `y` typed alone once the question was on screen quits without the message,
// and Esc stays with the message still in the prompt.
TEST(AgentUnsent, AQuitThatCannotKeepTypedMessagesAsks) {
    struct Case {
        const char* name;
        const char* keys;  // typed in one write once the message is kept; a second later when `quits`
        bool quits;        // the answer is `y`; else Esc, and the message is still there
    };
    const Case cases[] = {
        {"qq in one write", "qq", true},
        {"a q of the run of the Esc that kept the message", "q", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("agent-quit-full", "garden");
        v.write("alpha.md", "# Alpha\n");
        e2e::Launch launch = v.launch(140, 30);
        launch.env.emplace_back("QUONDEL_FAULTS", "sessions,keyclock");
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
        ASSERT_TRUE(
            e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "The agent is not set up"));
        app->type("i");
        ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
        app->type("words with nowhere to go");
        ASSERT_TRUE(app->wait_text("words with nowhere to go")) << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }))
            << app->screen().text();
        if (c.quits) app->type(e2e::later);
        app->type(c.keys);
        ASSERT_TRUE(app->wait_text("Not quit: not all could be saved"))
            << app->screen().text() << app->err_text();
        app->type("q");
        app->settle();
        EXPECT_FALSE(app->wait_exit(300ms)) << "a q of the same moment quit";
        ASSERT_TRUE(app->screen().shows("Not quit: not all could be saved")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("the messages typed for the agent")) << app->screen().text();
        if (c.quits) {
            ASSERT_TRUE(e2e::answer_held(*app, "y", [&] { return !app->screen().alt_screen(); }));
            const std::optional<e2e::Exit> exit = app->wait_exit();
            ASSERT_TRUE(exit) << app->screen().text();
            EXPECT_EQ(*exit, (e2e::Exit{0, 0})) << app->err_text();
        } else {
            app->type(e2e::later);
            app->settle();
            app->type("\x1b");
            ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
                return !s.shows("Not quit: not all could");
            })) << app->screen().text();
            ASSERT_NO_FATAL_FAILURE(prompt_holds(*app, "words with nowhere to go"));
        }
        EXPECT_TRUE(found(v.home(), "unsent-messages").empty());
    }
}

}  // namespace agent_unsent_test
