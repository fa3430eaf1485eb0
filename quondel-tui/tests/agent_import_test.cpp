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

// Without a password store: a key taken over is in settings.json at once; a model taken over without a
// usable key leaves no key at all (not the one given for the other provider) and says the key must be typed,
// naming the variable opencode's settings name it by.
TEST(AgentImport, AKeyTakenOverIsKeptAtOnceAndNoneIsLeftForAnotherAddress) {
    e2e::TempVault v("import", "garden");
    v.write("alpha.md", "# Alpha\n");
    const auto folder = v.home() / ".config" / "opencode";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "opencode.json") << R"({"provider": {
      "lab": {"options": {"baseURL": "http://127.0.0.1:9/lab", "apiKey": "sk-lab-e2e"}, "models": {"big": {}}},
      "zoo": {"options": {"baseURL": "http://127.0.0.1:9/zoo", "apiKey": "{env:DB_PASSWORD}"},
              "models": {"tiny": {}}}}})";
    auto launch = v.launch();
    launch.cols = 120;
    launch.env = {{"DB_PASSWORD", "pw-not-a-key"}};
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    const std::filesystem::path settings = v.home() / ".local/share/Quondel/settings.json";

    open_import(*app);
    ASSERT_TRUE(app->wait_text("lab · big")) << app->screen().text() << app->err_text();
    app->type("big");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("Taken from opencode: the model “big” of its provider “lab”."))
        << app->screen().text();
    EXPECT_TRUE(e2e::becomes([&] { return e2e::slurp(settings).find("sk-lab-e2e") != std::string::npos; }))
        << e2e::slurp(settings);

    // The settings come back on the import's row.
    ASSERT_TRUE(app->wait_text("Agent: Import from opencode")) << app->screen().text();
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("zoo · tiny")) << app->screen().text();
    app->type("tiny");
    app->settle();
    app->type("\r");
    // Why no key was taken, and what to do, is read whole on a screen 120 columns wide: a notice of its own.
    EXPECT_TRUE(app->wait_text("environment variable “DB_PASSWORD”")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("the settings (Agent: API key).")) << app->screen().text();
    e2e::keep_still(*app);
    app->type("\r");
    app->settle();
    EXPECT_TRUE(e2e::becomes([&] {
        const std::string text = e2e::slurp(settings);
        return text.find("127.0.0.1:9/zoo") != std::string::npos &&
               text.find("sk-lab-e2e") == std::string::npos;
    })) << e2e::slurp(settings);
    EXPECT_EQ(e2e::slurp(settings).find("pw-not-a-key"), std::string::npos);
    // The first Esc closes the lasting message, the next one the settings.
    for (int i = 0; i < 3 && app->screen().shows("Find a setting…"); ++i) {
        app->type("\x1b");
        app->settle();
    }
    ASSERT_FALSE(app->screen().shows("Find a setting…")) << app->screen().text();
    e2e::quit_cleanly(*app);
    EXPECT_EQ(e2e::slurp(settings).find("sk-lab-e2e"), std::string::npos);
}

}  // namespace agent_import_test
