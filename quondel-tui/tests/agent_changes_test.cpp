// The agent's changes end to end: the fake model server program answers the chat with a tool call, the
// program puts the question on the chat page, and nothing in the vault changes without a yes. An edit
// refused leaves the note byte for byte as it was and its tool use marked refused; allowed, the file holds
// the edit, in its own line ends. A commit asked for in a git repository disappears when the
// repository moves on meanwhile (a commit made with the git CLI), and the app commits nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_changes_test {

using namespace std::chrono_literals;

using namespace model_chat;

TEST(AgentChanges, AnEditIsShownAndMadeOnlyOnYes) {
    struct Case {
        const char* row;
        const char* file;
        std::string before, after;
    };
    const Case cases[] = {
        {"Reject", "alpha.md", "# Alpha\n\nfirst line\r\nsecond", "# Alpha\n\nfirst line\r\nsecond"},
        {"Allow", "alpha.md", "# Alpha\n\nfirst line\nsecond\n", "# Alpha\n\nthe first line\nsecond\n"},
        // A file keeps its "\r\n" line ends, the lines the edit puts in too.
        {"Allow", "alpha.md", "# Alpha\r\n\r\nfirst line\r\nsecond\r\n",
         "# Alpha\r\n\r\nthe first line\r\nsecond\r\n"},
        {"Allow", "tidy.py", "x = 1\r\n# first line\r\n", "x = 1\r\n# the first line\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.file);
        e2e::TempVault v("consent", "garden");
        const std::string& before = c.before;
        if (c.file != std::string_view("alpha.md")) v.write("alpha.md", "# Alpha\n");
        v.write(c.file, before);
        ModelServer server(
            v.dir,
            json::array(
                {call_reply("edit", {{"path", c.file}, {"old", "first line"}, {"new", "the first line"}}),
                 text_reply("Done.")}));
        ASSERT_NE(server.port(), 0u);
        set_endpoint(v, server.port());
        auto app = e2e::PtyApp::start(v.launch(120, 40));
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "Edit “" + std::string(c.file) + "”"));
        if (::testing::Test::IsSkipped()) return;
        EXPECT_TRUE(app->screen().shows("- first line")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("+ the first line")) << app->screen().text();
        EXPECT_EQ(v.read(c.file), before);
        ASSERT_NO_FATAL_FAILURE(answer(*app, c.row));
        const std::string mark =
            (c.row == std::string_view("Allow") ? "▸ edit " : "⊘ edit ") + std::string(c.file);
        ASSERT_TRUE(app->wait_text(mark)) << app->screen().text() << app->err_text();
        ASSERT_TRUE(app->wait_text("Done.")) << app->screen().text();
        EXPECT_TRUE(v.file_becomes(c.file, c.after)) << v.read(c.file);
        e2e::quit_cleanly(*app);
    }
}

TEST(AgentChanges, PythonThatWritesIsAskedAndRunsOnYes) {
    e2e::TempVault v("consent-py", "garden");
    v.write("alpha.md", "# Alpha\n");
    ModelServer server(v.dir,
                       json::array({call_reply("run_python", {{"code",
                                                               "import vault\nvault.write('alpha.md', "
                                                               "'# Changed\\n')\nprint('written')\n"}}),
                                    text_reply(R"({"changes": ["notes"]})"), text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(120, 40));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "Run Python that will:"));
    if (::testing::Test::IsSkipped()) return;
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n");
    ASSERT_NO_FATAL_FAILURE(answer(*app, "Allow"));
    ASSERT_TRUE(app->wait_text("Done.")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("▸ run_python")) << app->screen().text();
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Changed\n")) << v.read("alpha.md");
    e2e::quit_cleanly(*app);
}

// A vault that is a git repository with one commit and a change to commit, under the test's own home.
struct RepoVault : e2e::TempVault {
    RepoVault() : TempVault("consent-git") {
        write("a.md", "# A\n\nfirst\n");
        git("init -q -b main");
        git("config user.name Ann");
        git("config user.email ann@example.org");
        git("add -A");
        git("commit -q -m first");
        write("b.md", "# B\n");
    }
};

TEST(AgentChanges, ACommitQuestionGoesWhenTheRepositoryMovesOn) {
    RepoVault v;
    ModelServer server(v.dir, json::array({call_reply("git_commit", {{"message", "Add b"}}),
                                           text_reply("I will look at git_status.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(120, 40));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(ask(*app, "first", "Commit all changes of the vault"));
    if (::testing::Test::IsSkipped()) return;
    EXPECT_TRUE(app->wait_text("1 changed file as of now is committed.")) << app->screen().text();
    // Someone commits with the git CLI meanwhile: the question is withdrawn and the app commits nothing.
    ASSERT_NE(v.git("add -A"), "<failed>");
    ASSERT_NE(v.git("commit -q -m by-hand"), "<failed>");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
        return !s.shows("Commit all changes of the vault");
    })) << app->screen().text();
    EXPECT_TRUE(app->wait_text("✕ git_commit")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("I will look at git_status.")) << app->screen().text();
    EXPECT_EQ(v.git("log --format=%s"), "by-hand\nfirst\n");
    e2e::quit_cleanly(*app);
}

}  // namespace agent_changes_test
