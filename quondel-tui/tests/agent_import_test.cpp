// The import from opencode end to end: the picker lists the models opencode's settings in the program's
// home set up, each with its base address, the default first; a broken settings file shows the error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace agent_import_test {

void open_import(e2e::PtyApp& app) {
    ASSERT_TRUE(app.wait_text("alpha")) << app.screen().text() << app.err_text();
    ASSERT_TRUE(e2e::palette_command(app, "Open settings", "Open settings", "Find a setting…"));
    app.type("Import from opencode");
    ASSERT_TRUE(app.wait_text("Agent: Import from opencode")) << app.screen().text();
    app.type("\r");
}

void close_and_quit(e2e::PtyApp& app, std::string_view shown) {
    app.type("\x1b");
    ASSERT_TRUE(app.wait_for([&](const e2e::Screen& s) { return !s.shows(shown); })) << app.screen().text();
    app.type("q");
    ASSERT_TRUE(app.wait_exit());
}

TEST(AgentImport, PickerListsOpencodeModelsWithTheirAddress) {
    e2e::TempVault v("import", "garden");
    v.write("alpha.md", "# Alpha\n");
    const auto folder = v.home() / ".config" / "opencode";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "opencode.jsonc") << R"({
      // the lab's server
      "model": "lab/big",
      "provider": {
        "lab": {"options": {"baseURL": "http://lab.test:8080/v1"},
                "models": {"small": {"limit": {"context": 32000}},},},
      },
    })";
    auto launch = v.launch();
    launch.cols = 120;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    open_import(*app);
    ASSERT_TRUE(app->wait_text("lab · big  (opencode's default)")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->wait_text("lab · small  (32k)")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("http://lab.test:8080/v1")) << app->screen().text();
    close_and_quit(*app, "lab · big");
}

TEST(AgentImport, BrokenSettingsShowTheErrorWithoutTheirText) {
    e2e::TempVault v("import", "garden");
    v.write("alpha.md", "# Alpha\n");
    const auto folder = v.home() / ".config" / "opencode";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "opencode.json") << "{\n\"a\": \"HIDDEN-TEXT\tx\"\n}";
    auto launch = v.launch();
    launch.cols = 160;
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    open_import(*app);
    ASSERT_TRUE(app->wait_text("opencode's settings could not be read. (parse error at line 2"))
        << app->screen().text() << app->err_text();
    EXPECT_EQ(app->screen().text().find("HIDDEN"), std::string::npos) << app->screen().text();
    close_and_quit(*app, "could not be read");
}

}  // namespace agent_import_test
