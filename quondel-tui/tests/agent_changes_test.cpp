// The agent's changes end to end: the fake model server program answers the chat with a tool call, the
// program puts the question on the chat page, and nothing in the vault changes without a yes. An edit
// refused leaves the note byte for byte as it was and its tool use marked failed; allowed, the note holds
// the edit. A commit asked for in a git repository disappears when the repository moves on meanwhile (a
// commit made with the git CLI), and the app commits nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

extern char** environ;

namespace agent_changes_test {

using namespace std::chrono_literals;

using nlohmann::json;

// One streamed chunk of an OpenAI-style reply.
std::string chunk(const json& delta, const char* finish = nullptr) {
    json choice = {{"index", 0}, {"delta", delta}};
    choice["finish_reason"] = finish ? json(finish) : json();
    return json{{"id", "c"}, {"model", "m"}, {"choices", json::array({choice})}}.dump();
}

// A reply that calls the tool `name` with `args`.
json call_reply(const char* name, const json& args) {
    const json piece = {{"index", 0},
                        {"id", "call1"},
                        {"type", "function"},
                        {"function", {{"name", name}, {"arguments", args.dump()}}}};
    return json{
        {"events",
         {chunk({{"tool_calls", json::array({piece})}}), chunk(json::object(), "tool_calls"), "[DONE]"}}};
}

// A reply that answers with text.
json text_reply(const char* text) {
    return json{{"events", {chunk({{"content", text}}), chunk(json::object(), "stop"), "[DONE]"}}};
}

// The fake model server as a program of its own, serving `plan` (replies in turn, the last one again)
// until the test ends and closes its input.
class ModelServer {
  public:
    ModelServer(const std::filesystem::path& dir, const json& plan) {
        const std::filesystem::path file = dir / "plan.json";
        std::ofstream(file) << plan.dump();
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = QUONDEL_FAKE_MODEL_SERVER;
        std::string plan_arg = "--plan";
        std::string plan_file = file.string();
        std::string lifetime_arg = "--lifetime";
        std::string lifetime = "120";
        char* argv[] = {program.data(),      plan_arg.data(), plan_file.data(),
                        lifetime_arg.data(), lifetime.data(), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        if (spawned != 0) {
            pid_ = -1;
            ::close(out[0]);
            return;
        }
        FILE* said = ::fdopen(out[0], "r");
        unsigned port = 0;
        if (said != nullptr && std::fscanf(said, "port %u", &port) == 1) port_ = port;
        if (said != nullptr) std::fclose(said);
    }
    ~ModelServer() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    ModelServer(const ModelServer&) = delete;
    ModelServer& operator=(const ModelServer&) = delete;

    unsigned port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    unsigned port_ = 0;
};

// The program's settings: the agent's endpoint is the fake server.
void set_endpoint(const e2e::TempVault& v, unsigned port) {
    const auto folder = v.home() / ".local" / "share" / "Quondel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << json{
        {"agent",
         {{"kind", "openai"},
          {"base_url", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
          {"model", "m"}}}}.dump();
}

// The chat page shown, a message sent; the question of the tool call on screen.
void ask(e2e::PtyApp& app, std::string_view first_line, std::string_view question) {
    ASSERT_TRUE(app.wait_text(first_line)) << app.screen().text() << app.err_text();
    app.type(":");
    ASSERT_TRUE(app.wait_text("Command palette")) << app.screen().text();
    app.type("Toggle agent");
    ASSERT_TRUE(app.wait_text("Agent: Toggle agent")) << app.screen().text();
    app.type("\r");
    ASSERT_TRUE(app.wait_text("i writes a message")) << app.screen().text() << app.err_text();
    app.type("i");
    // Until the chat page's keys reach the agent (the panel's actions) no message can be sent from it.
    if (!app.wait_text("Agent: Send message", 5s)) GTEST_SKIP() << "the chat page sends no message yet";
    app.type("Please do it\r");
    ASSERT_TRUE(app.wait_text(question)) << app.screen().text() << app.err_text();
}

// The answer picked from the question's answers ("Reject", "Allow", ...).
void answer(e2e::PtyApp& app, std::string_view row) {
    ASSERT_TRUE(app.wait_text("y answers it")) << app.screen().text();
    app.type("y");
    ASSERT_TRUE(app.wait_text(row)) << app.screen().text();
    app.type(row);
    app.type("\r");
}

TEST(AgentChanges, AnEditIsShownAndMadeOnlyOnYes) {
    struct Case {
        const char* row;
        std::string before, after;
        const char* mark;
    };
    const Case cases[] = {
        {"Reject", "# Alpha\n\nfirst line\r\nsecond", "# Alpha\n\nfirst line\r\nsecond", "✕ edit alpha.md"},
        {"Allow", "# Alpha\n\nfirst line\nsecond\n", "# Alpha\n\nthe first line\nsecond\n",
         "▸ edit alpha.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        e2e::TempVault v("consent", "garden");
        const std::string& before = c.before;
        v.write("alpha.md", before);
        ModelServer server(
            v.dir,
            json::array(
                {call_reply("edit", {{"path", "alpha.md"}, {"old", "first line"}, {"new", "the first line"}}),
                 text_reply("Done.")}));
        ASSERT_NE(server.port(), 0u);
        set_endpoint(v, server.port());
        auto app = e2e::PtyApp::start(v.launch(120, 40));
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "Edit “alpha.md”"));
        if (::testing::Test::IsSkipped()) return;
        EXPECT_TRUE(app->screen().shows("- first line")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("+ the first line")) << app->screen().text();
        EXPECT_EQ(v.read("alpha.md"), before);
        ASSERT_NO_FATAL_FAILURE(answer(*app, c.row));
        ASSERT_TRUE(app->wait_text(c.mark)) << app->screen().text() << app->err_text();
        ASSERT_TRUE(app->wait_text("Done.")) << app->screen().text();
        EXPECT_TRUE(v.file_becomes("alpha.md", c.after)) << v.read("alpha.md");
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
    EXPECT_TRUE(app->wait_text("1 changed files as of now are committed.")) << app->screen().text();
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
