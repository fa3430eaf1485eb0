// The chat page follows what arrives, end to end with the fake model server: while the view is at the end
// of the page, a long answer keeps it at the end; the question of a tool call that follows comes into view
// without G; a user who scrolled up stays where they are while the next answer arrives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace chat_follow_test {

using namespace std::chrono_literals;
using namespace model_chat;

// A message typed into the chat page's prompt and sent.
void send(e2e::PtyApp& app, const char* text) {
    app.type("i");
    ASSERT_TRUE(app.wait_text("Agent: Send message")) << app.screen().text();
    app.type(text);
    app.type("\r");
}

TEST(ChatFollow, TheChatPageKeepsUpWithWhatArrivesUnlessScrolledUp) {
    e2e::TempVault v("chatfollow", "garden");
    v.write("alpha.md", "# Alpha\n");
    std::string long_answer;
    for (int i = 1; i <= 30; ++i) long_answer += "Paragraph " + std::to_string(i) + " of the answer.\n\n";
    long_answer += "The end of the long answer.";
    ModelServer server(
        v.dir, json::array({text_reply(long_answer.c_str()),
                            call_reply("edit", {{"path", "alpha.md"}, {"old", "# Alpha"}, {"new", "# Beta"}}),
                            text_reply("Done with the edit.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(80, 24));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Alpha")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));

    // At the end of a short page: the long answer keeps the view at its end.
    ASSERT_NO_FATAL_FAILURE(send(*app, "Write a lot"));
    EXPECT_TRUE(app->wait_text("The end of the long answer.", 10s))
        << app->screen().text() << app->err_text();

    // The tool call's question comes into view.
    ASSERT_NO_FATAL_FAILURE(send(*app, "Now edit it"));
    ASSERT_TRUE(app->wait_text("Edit “alpha.md”", 10s)) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("+ # Beta")) << app->screen().text();

    // Scrolled up, the view stays where the user left it while the last answer arrives.
    for (int i = 0; i < 12; ++i) app->type("k");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Edit “alpha.md”"); }))
        << app->screen().text();
    app->settle();
    const std::string before = app->screen().text();
    // The head with its keys is at the page's top, out of view: y answers all the same, typed once the
    // question was on screen a moment.
    e2e::keep_still(*app);
    app->type("y");
    ASSERT_TRUE(app->wait_text("Allow")) << app->screen().text();
    app->type("Allow");
    // Taking the row allows: an Enter typed alone, once the answers were on screen a moment.
    ASSERT_TRUE(e2e::answer(*app, "\r", [&] { return !app->screen().shows("Answer the agent"); }))
        << app->screen().text();
    ASSERT_TRUE(v.file_becomes("alpha.md", "# Beta\n")) << v.read("alpha.md");
    app->settle(std::chrono::milliseconds(1000));
    EXPECT_FALSE(app->screen().shows("Done with the edit.")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Paragraph")) << app->screen().text() << "\nbefore:\n" << before;
    // It did arrive: G shows it, and from there on the page follows again.
    app->type("G");
    EXPECT_TRUE(app->wait_text("Done with the edit.", 10s)) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace chat_follow_test
