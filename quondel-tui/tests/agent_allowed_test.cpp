// What the agent is always allowed to do, end to end: the settings list the kinds that agent-allowed.json
// of the program's home allows for the open vault, and follow it when another running app changes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace agent_allowed_e2e {

namespace fsys = std::filesystem;

// Writes the file the way another running app would: a new file renamed over the old one.
void allow_file(const e2e::TempVault& v, std::string_view kinds) {
    const fsys::path dir = v.home() / ".local" / "share" / "Quondel";
    fsys::create_directories(dir);
    const std::string key = fsys::canonical(v.vault).string();
    std::ofstream(dir / "agent-allowed.new", std::ios::binary) << "{\n  \"" << key << "\": [\n"
                                                               << kinds << "\n  ]\n}\n";
    fsys::rename(dir / "agent-allowed.new", dir / "agent-allowed.json");
}

TEST(AlwaysAllowedSettings, ListWhatTheFileAllowsAndFollowIt) {
    e2e::TempVault v("allowed");
    v.write("alpha.md", "# Alpha\n");
    allow_file(v, "    \"edit\"");
    auto app = e2e::PtyApp::start(v.launch(120, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    ASSERT_TRUE(e2e::palette_command(*app, "Open settings", "Open settings", "Find a setting…"));
    app->type("Take back");
    ASSERT_TRUE(app->wait_text("edit notes and files")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("commit, and mark conflicts"));

    // Another app allows commits too: the rows show it once they are made again (each typed key).
    allow_file(v, "    \"edit\",\n    \"git\"");
    EXPECT_TRUE(e2e::becomes(
        [&] {
            app->type(" ");
            app->type("\x7f");
            return app->wait_text("commit, and mark conflicts", std::chrono::milliseconds(300));
        },
        std::chrono::seconds(10)))
        << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Take back"); }))
        << app->screen().text();
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text() << app->err_text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

}  // namespace agent_allowed_e2e
