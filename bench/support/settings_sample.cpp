/*
 * Fills one Settings value in memory from fixed loops, with no clock or random input, so two calls
 * build the same contents. Each vault path made in the first loop joins the vault list and also
 * keys that vault's session text and preferences, which keeps the three in step.
 */
#include "support/settings_sample.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace bench {

ostrel_core::settings::Settings settings_sample() {
    using namespace ostrel_core;
    settings::Settings s;
    for (int v = 0; v < 100; ++v) {
        paths::Path vault("/home/someone/Documents/vaults/vault number " + std::to_string(v));
        s.vaults.push_back(vault);
        std::string session = "reading\n";
        for (int t = 0; t < 12; ++t) {
            session += "tab\tlive\tprojects/area " + std::to_string(t) + "/a somewhat long note name " +
                       std::to_string(t) + ".md\t" + std::to_string(t * 37) + "\n";
        }
        s.sessions.emplace(vault, session);
        settings::VaultPrefs prefs;
        prefs.attachment_folder = "attachments/" + std::to_string(v);
        // Vaults 0, 3, 6 up to 99 get a sign-in, 34 of the 100. The second value follows parity:
        // vault 6 gets true, vault 9 gets false.
        if (v % 3 == 0) prefs.signin = settings::VaultSignIn{"git.example.org", v % 2 == 0};
        s.vault_prefs.emplace(vault, prefs);
    }
    for (int l = 0; l < 50; ++l) {
        std::string layout =
            "Layout " + std::to_string(l) + "\t/home/someone/Documents/vaults/vault number 1\n";
        // t + 10 runs from 10 to 25, so the day has two digits and is valid without padding.
        for (int t = 0; t < 16; ++t)
            layout += "tab\tread\tdaily/2024-05-" + std::to_string(t + 10) + ".md\t0\n";
        s.workspaces.emplace("layout " + std::to_string(l), layout);
    }
    for (int r = 0; r < 200; ++r) {
        s.recent.push_back(paths::Path("/home/someone/Documents/vaults/vault number 3/notes/recent " +
                                       std::to_string(r) + ".md"));
    }
    for (int b = 0; b < 520; ++b) {
        s.bookmarks.push_back(
            bookmarks::Bookmark{paths::Path("/home/someone/Documents/vaults/vault number 7"),
                                paths::Path("folder/bookmarked " + std::to_string(b) + ".md")});
    }
    s.agent = nlohmann::json{{"url", "http://localhost:8080/v1"}, {"model", "local"}};
    (*s.rest)["window_state"] = nlohmann::json{{"x", 10}, {"y", 20}, {"w", 1200.5}, {"h", 800}};
    return s;
}

}  // namespace bench
