// The core's agent commands end to end: with a fresh agent (no chat yet, no endpoint) each command of the
// palette that takes something from the agent or asks it says why it cannot, and changes no note.
#include <gtest/gtest.h>

#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace agent_notes_test {

TEST(AgentNotes, WithNothingToTakeOrAskEachCommandSaysWhy) {
    e2e::TempVault v("agent-notes", "garden");
    v.write("alpha.md", "# Alpha\n");
    auto launch = v.launch();
    launch.cols = 120;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    struct Case {
        std::string typed;  // what finds the command in the palette
        std::string entry;
        std::string told;
    };
    const Case cases[] = {
        {"Save session as note", "Agent: Save session as note",
         "There is no session of the agent to save yet."},
        {"Insert last answer", "Agent: Insert last answer into note",
         "The agent has not answered anything yet."},
        {"Ask the agent about the last", "Git: Ask the agent about the last problem",
         "There is no git problem to ask the agent about."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(e2e::palette_command(*app, c.typed, c.entry, c.told));
    }
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n");
}

}  // namespace agent_notes_test
