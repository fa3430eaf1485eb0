// The agent in the program end to end: quondel-tui installs it and sets it up at start, so the chat page
// of a fresh home says that the agent needs an endpoint; a message typed while the agent cannot take one
// stays in its prompt.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_chat_test {

using namespace std::chrono_literals;

// A loopback port nothing listens on (taken and let go at once): a connection to it is refused.
unsigned dead_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    unsigned port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

TEST(AgentChat, AFreshStartAsksForAnEndpoint) {
    e2e::TempVault v("agent", "garden");
    v.write("alpha.md", "# Alpha\n");
    auto launch = v.launch();
    launch.cols = 100;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent",
                                     "The agent is not set up: give it an endpoint in the settings."));
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

// A message typed while the agent cannot take one (not set up; its endpoint not answering after a
// connection was refused) is not thrown away: Enter leaves it in the prompt, which says why and that it
// stays there.
TEST(AgentChat, AMessageTheAgentCannotTakeStaysInItsPrompt) {
    for (const bool endpoint : {false, true}) {
        SCOPED_TRACE(endpoint ? "an endpoint that does not answer" : "not set up");
        e2e::TempVault v("agent-kept", "garden");
        v.write("alpha.md", "# Alpha\n");
        if (endpoint) {
            const unsigned port = dead_port();
            ASSERT_NE(port, 0u);
            model_chat::set_endpoint(v, port);
        }
        auto app = e2e::PtyApp::start(v.launch(100, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
        ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent",
                                         endpoint ? "i writes a message" : "The agent is not set up"));
        if (endpoint) {
            // The first message finds no endpoint: the agent is not available until it answers again.
            app->type("i");
            ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
            app->type("First\r");
            ASSERT_TRUE(app->wait_text("The agent is not available")) << app->screen().text();
        }
        app->type("i");
        ASSERT_TRUE(app->wait_text("Agent: Send message")) << app->screen().text();
        app->type("Keep this one\r");
        ASSERT_TRUE(app->wait_text("stays here")) << app->screen().text();
        EXPECT_TRUE(app->wait_text("Agent: Send message", 1s)) << app->screen().text();
        EXPECT_TRUE(app->wait_text("Keep this one", 1s)) << app->screen().text();
        EXPECT_TRUE(app->wait_text(endpoint ? "The agent is not available" : "The agent is not set up", 1s))
            << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
            return s.text().find("Agent: Send message") == std::string::npos;
        })) << app->screen().text();
        // Kept past Esc, the message is kept by a quit too, for the next start.
        app->type("q");
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    }
}

}  // namespace agent_chat_test
