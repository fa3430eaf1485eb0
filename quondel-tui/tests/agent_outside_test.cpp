// Links out of the vault end to end: a note that is a link to a file outside the vault (as a cloned vault
// can carry) is not read for the model, neither by its `read` tool nor by its Python, and nothing of that
// file reaches the model or the saved session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/model_chat.hpp"

namespace agent_outside_test {

using namespace model_chat;

// The files under `dir` (links not followed) other than `except` that hold `text`.
std::string holding(const std::filesystem::path& dir, const std::filesystem::path& except,
                    std::string_view text) {
    std::string found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.is_symlink() || entry.path() == except) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.find(text) != std::string::npos) found += entry.path().string() + "\n";
    }
    return found;
}

TEST(AgentOutside, ANoteThatLinksOutIsNotReadForTheModel) {
    e2e::TempVault v("outside", "garden");
    v.write("alpha.md", "# Alpha\n");
    const std::filesystem::path secret = v.dir / "secret.json";
    std::ofstream(secret) << "{\"key\": \"sk-e2e-secret\"}\n";
    std::filesystem::create_symlink(secret, v.vault / "leak.md");
    ModelServer server(
        v.dir,
        json::array({call_reply("read", {{"path", "leak.md"}}),
                     call_reply("run_python", {{"code", "import vault\nprint(vault.read('leak.md'))\n"}}),
                     text_reply(R"({"changes": []})"), text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    auto app = e2e::PtyApp::start(v.launch(120, 40));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "Done."));
    if (::testing::Test::IsSkipped()) return;
    EXPECT_TRUE(app->screen().shows("✕ read leak.md")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("✕ run_python")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("sk-e2e-secret")) << app->screen().text();
    e2e::quit_cleanly(*app);
    EXPECT_EQ(holding(v.dir, secret, "sk-e2e-secret"), "");
}

}  // namespace agent_outside_test
