// The agent in the program end to end: quondel-tui installs it and sets it up at start, so the chat page
// of a fresh home says that the agent needs an endpoint.
#include <gtest/gtest.h>

#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace agent_chat_test {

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

}  // namespace agent_chat_test
