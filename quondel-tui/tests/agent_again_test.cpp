// Asking again end to end, against the fake model server program on loopback, which logs every request
// and answers as a scripted model would: by what it was told. A change the agent made stays in what the
// model is told and in the chat when the user presses `r`: after an allowed edit, and after the app was
// killed while an allowed Python run that changes a note twice waited at its question (the chat then says
// it is not known whether the run was done). The model, told of the change, does not make it again.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_again_test {

using namespace std::chrono_literals;
using namespace model_chat;

// The requests of the chat (those with messages) the server got, once there are `count`; fewer when they
// did not come within 20 s.
std::vector<json> chats(const ModelServer& server, std::size_t count) {
    std::vector<json> got;
    for (int i = 0; i < 400; ++i) {
        got.clear();
        for (json& r : server.requests())
            if (r.is_object() && r.contains("messages")) got.push_back(std::move(r));
        if (got.size() >= count) break;
        std::this_thread::sleep_for(50ms);
    }
    return got;
}

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The message whose role is `role` and that holds `text`, in the request's messages; whether there is one.
bool holds(const json& request, std::string_view role, std::string_view text) {
    return std::ranges::any_of(request["messages"], [&](const json& m) {
        return m.value("role", "") == role && m.dump().find(text) != std::string::npos;
    });
}

// The chat page of the program shown.
void to_chat(e2e::PtyApp& app) {
    ASSERT_TRUE(app.wait_text("Alpha")) << app.screen().text() << app.err_text();
    ASSERT_TRUE(e2e::palette_command(app, "Toggle agent", "Agent: Toggle agent", "r asks again"))
        << app.screen().text();
}

TEST(AgentAgain, AnAllowedEditStaysInTheConversationWhenAskedAgain) {
    e2e::TempVault v("again-edit", "garden");
    v.write("alpha.md", "# Alpha\n\nfirst line\n");
    const json edit =
        call_reply("edit", {{"path", "alpha.md"}, {"old", "first line"}, {"new", "the first line"}});
    ModelServer server(
        v.dir,
        json::array({edit, text_reply("Changed it."),
                     if_asked("Edited \u201calpha.md\u201d", text_reply("It is changed already."), edit)}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(120, 40));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "Edit “alpha.md”"));
    if (::testing::Test::IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(answer(*app, "Allow"));
    ASSERT_TRUE(app->wait_text("Changed it.")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nthe first line\n")) << v.read("alpha.md");

    app->type("r");
    const std::vector<json> asked = chats(server, 3);
    ASSERT_EQ(asked.size(), 3u);
    // Asked again, the model is told of the edit and what came of it; only the answer after it is gone.
    EXPECT_TRUE(holds(asked[2], "assistant", "\"edit\"")) << asked[2].dump();
    EXPECT_TRUE(holds(asked[2], "tool", "Edited \u201calpha.md\u201d")) << asked[2].dump();
    EXPECT_FALSE(holds(asked[2], "assistant", "Changed it.")) << asked[2].dump();
    EXPECT_EQ(asked[2]["messages"].back().value("role", ""), "user");
    ASSERT_TRUE(app->wait_text("It is changed already.")) << app->screen().text() << app->err_text();
    // The chat still shows the edit done.
    EXPECT_TRUE(app->screen().shows("▸ edit alpha.md")) << app->screen().text();
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n\nthe first line\n");
    e2e::quit_cleanly(*app);
}

TEST(AgentAgain, AfterAKillTheRunThatMayHaveBeenDoneIsToldAndNotRunAgain) {
    e2e::TempVault v("again-kill", "garden");
    v.write("alpha.md", "# Alpha\n");
    v.write("Plan.md", "# Plan\n");
    const char* code =
        "import vault\nvault.append('Plan.md', 'RUN-FIRST')\nvault.ask('Go on?')\n"
        "vault.append('Plan.md', 'RUN-SECOND')\n";
    const json run = call_reply("run_python", {{"code", code}});
    ModelServer server(v.dir, json::array({run, text_reply(R"({"changes": ["notes"]})"),
                                           if_asked("Not known whether this was done",
                                                    text_reply("I look at the files first."), run)}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    {
        auto app = e2e::PtyApp::start(v.launch(120, 40));
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "Run Python that will:"));
        if (::testing::Test::IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(answer(*app, "Allow"));
        // The first change is made; the run waits at its question: the app is killed there.
        ASSERT_TRUE(app->wait_text("Go on?")) << app->screen().text() << app->err_text();
        for (int i = 0; i < 200 && v.read("Plan.md").find("RUN-FIRST") == std::string::npos; ++i)
            std::this_thread::sleep_for(25ms);
        ASSERT_NE(v.read("Plan.md").find("RUN-FIRST"), std::string::npos) << v.read("Plan.md");
        app->signal(SIGKILL);
        ASSERT_TRUE(app->wait_exit());
    }
    auto app = e2e::PtyApp::start(v.launch(120, 40));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(to_chat(*app));
    // The chat tells the run as the history does: not known whether it was done, not as refused.
    ASSERT_TRUE(app->wait_text("? run_python")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("not known whether it was done")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("✕ run_python")) << app->screen().text();

    app->type("r");
    const std::vector<json> asked = chats(server, 3);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(holds(asked[2], "assistant", "run_python")) << asked[2].dump();
    EXPECT_TRUE(holds(asked[2], "tool", "Not known whether this was done")) << asked[2].dump();
    EXPECT_EQ(asked[2]["messages"].back().value("role", ""), "user");
    ASSERT_TRUE(app->wait_text("I look at the files first.")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("? run_python")) << app->screen().text();
    // The note changed once: the run was not made again.
    const std::string plan = v.read("Plan.md");
    EXPECT_EQ(count_of(plan, "RUN-FIRST"), 1u) << plan;
    EXPECT_EQ(count_of(plan, "RUN-SECOND"), 0u) << plan;
    e2e::quit_cleanly(*app);
}

}  // namespace agent_again_test
