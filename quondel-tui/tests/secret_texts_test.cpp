// Texts about where a secret goes, and long texts of the settings and prompts, as a user reads them: the
// API key's prompt names the place the key will really be kept (the password store, or settings.json on a
// system without one), the key's row follows a new key at once, a prompt's hint is shown whole in a dialog
// as tall as it needs, and a settings row cut in its line is shown whole below the list while it is
// selected. Without a password store the program runs as every end-to-end test does (no session bus); with
// one, this binary runs again inside a private D-Bus session with a throw-away gnome-keyring.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_core/secrets/system.hpp"
#include "support/keyring_session.hpp"
#include "support/model_chat.hpp"

namespace secret_texts_test {

constexpr const char* kKeyInSettings =
    "This system has no password store: the key is kept in settings.json, readable by anyone who can read "
    "your files.";

// The words inside the dialog on screen, centred as dialogs are: a prompt or question 64 columns wide, a
// picker 76. Its border rows are left out; every run of blanks and line ends becomes one blank.
std::string box_words(const e2e::Screen& s) {
    std::string out;
    for (const std::uint16_t w : {64, 76}) {
        const auto left = static_cast<std::uint16_t>((s.cols() - w) / 2);
        const auto right = static_cast<std::uint16_t>(left + w - 1);
        bool inside = false;
        for (std::uint16_t y = 0; y < s.rows(); ++y) {
            if (!inside) {
                inside = s.cell(left, y).text == "┌" && s.cell(right, y).text == "┐";
                continue;
            }
            if (s.cell(left, y).text != "│") break;
            for (std::uint16_t x = left + 1; x < right; ++x) {
                const std::string t = s.cell(x, y).text;
                if (t != " " || (!out.empty() && out.back() != ' ')) out += t;
            }
            if (!out.empty() && out.back() != ' ') out += ' ';
        }
        if (inside) break;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool box_holds(const e2e::Screen& s, std::string_view text) {
    return box_words(s).find(text) != std::string::npos;
}

// Opens the settings on the row found by typing `typed`, and its prompt with Enter.
void open_prompt(e2e::PtyApp& app, std::string_view typed, std::string_view title) {
    ASSERT_TRUE(e2e::palette_command(app, "Open settings", "Open settings", "Find a setting…"));
    app.type(typed);
    ASSERT_TRUE(app.wait_text(title)) << app.screen().text();
    app.settle();
    app.type("\r");
    ASSERT_TRUE(app.wait_text("Enter done")) << app.screen().text();
    // A secret's Done gives it only from a run of keys begun once its prompt was on screen.
    e2e::keep_still(app);
}

std::unique_ptr<e2e::PtyApp> started(const e2e::TempVault& v,
                                     std::vector<std::pair<std::string, std::string>> env = {}) {
    e2e::Launch l = v.launch(100, 30);
    l.env = std::move(env);
    auto app = e2e::PtyApp::start(l);
    if (app && !app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
    return app;
}

TEST(SecretTexts, WithoutAPasswordStoreTheKeyIsSaidToGoIntoTheSettingsAndLongTextsReadWhole) {
    e2e::TempVault v("secret-texts", "garden");
    v.write("alpha.md", "# Alpha\n");
    auto app = started(v);
    ASSERT_TRUE(app);

    // A hint longer than two rows of the dialog: the dialog grows to hold it.
    ASSERT_NO_FATAL_FAILURE(open_prompt(*app, "Base URL", "Agent: Base URL"));
    EXPECT_TRUE(
        box_holds(app->screen(),
                  "Where the endpoint is, e.g. http://localhost:11434/v1 for a language-model server on "
                  "this computer. Empty: there is no agent."))
        << box_words(app->screen());
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Base URL"); }));

    // The key's prompt names the settings file, as the key's row then does; the row, cut in its line,
    // stands whole below the list while it is selected.
    ASSERT_NO_FATAL_FAILURE(open_prompt(*app, "API key", "Agent: API key"));
    EXPECT_TRUE(box_holds(app->screen(), kKeyInSettings)) << box_words(app->screen());
    EXPECT_FALSE(app->screen().shows("password store, never in the vault")) << app->screen().text();
    app->type("sk-e2e-key\r");
    ASSERT_TRUE(app->wait_text("Find a setting…")) << app->screen().text();
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return box_holds(s, kKeyInSettings); }))
        << box_words(app->screen());
    // On disk, readable by its owner only, once the prompt has closed: not when the program ends.
    const std::filesystem::path settings = v.home() / ".local/share/Quondel/settings.json";
    EXPECT_TRUE(e2e::becomes([&] { return e2e::slurp(settings).find("sk-e2e-key") != std::string::npos; }))
        << e2e::slurp(settings);
    EXPECT_EQ(std::filesystem::status(settings).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Find a setting…"); }));
    e2e::quit_cleanly(*app);
    // Where the prompt said it would be.
    EXPECT_NE(e2e::slurp(v.home() / ".local/share/Quondel/settings.json").find("sk-e2e-key"),
              std::string::npos);
}

TEST(SecretTexts, WithAPasswordStore) {
    ASSERT_TRUE(ostrel_test::on_path("dbus-run-session"))
        << "dbus-run-session is missing (package dbus-daemon)";
    ASSERT_TRUE(ostrel_test::on_path("gnome-keyring-daemon")) << "gnome-keyring-daemon is missing";
    ostrel_test::expect_passed(ostrel_test::run_inner("SecretTextsInAStore.*", true));
}

TEST(SecretTextsInAStore, TheKeysPromptAndRowSayItIsInTheStore) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (std::getenv(ostrel_test::kSessionFlag) == nullptr || bus == nullptr)
        GTEST_SKIP() << "runs inside SecretTexts's session";
    e2e::TempVault v("secret-store", "garden");
    v.write("alpha.md", "# Alpha\n");
    auto app = started(v, {{"DBUS_SESSION_BUS_ADDRESS", bus}});
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(open_prompt(*app, "API key", "Agent: API key"));
    EXPECT_TRUE(box_holds(app->screen(), "Kept in the system's password store, never in the vault."))
        << box_words(app->screen());
    app->type("sk-e2e-key\r");
    ASSERT_TRUE(app->wait_text("Find a setting…")) << app->screen().text();
    // The first key typed: its row says so at once, without the settings being opened again.
    EXPECT_TRUE(app->wait_text("A key is kept in the system's password store.", std::chrono::seconds(5)))
        << app->screen().text();
    EXPECT_FALSE(app->screen().shows("none")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Find a setting…"); }));
    e2e::quit_cleanly(*app);
}

// A store that runs but cannot keep the key (the keyring locked): the prompt says the key is used until the
// program ends; the key typed goes with the requests and is written nowhere; after a restart, a key written
// into settings.json by hand is used while the store cannot give one.
TEST(SecretTextsInAStore, ALockedKeyringStillLetsTheKeyBeUsed) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (std::getenv(ostrel_test::kSessionFlag) == nullptr || bus == nullptr)
        GTEST_SKIP() << "runs inside SecretTexts's session";
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    e2e::TempVault v("secret-locked", "garden");
    v.write("alpha.md", "# Alpha\n");
    using model_chat::json;
    model_chat::ModelServer server(v.dir, json::array({model_chat::text_reply("Hello back.")}));
    ASSERT_NE(server.port(), 0u);
    model_chat::set_endpoint(v, server.port());
    const std::filesystem::path settings = v.home() / ".local/share/Quondel/settings.json";
    const auto chat = [&](e2e::PtyApp& app) {
        ASSERT_TRUE(e2e::palette_command(app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
        app.type("i");
        ASSERT_TRUE(app.wait_text("Agent: Send message")) << app.screen().text();
        app.type("hello\r");
        ASSERT_TRUE(app.wait_text("Hello back.")) << app.screen().text() << app.err_text();
    };
    {
        auto app = started(v, {{"DBUS_SESSION_BUS_ADDRESS", bus}});
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(open_prompt(*app, "API key", "Agent: API key"));
        EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) {
            return box_holds(
                s,
                "The password store cannot keep the key now (locked, or without a keyring): it is "
                "used until the app ends, and asked for again next time.");
        })) << box_words(app->screen());
        EXPECT_FALSE(app->screen().shows("password store, never in the vault")) << app->screen().text();
        app->type("sk-e2e-typed\r");
        ASSERT_TRUE(app->wait_text("Find a setting…")) << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Find a setting…"); }));
        ASSERT_NO_FATAL_FAILURE(chat(*app));
        EXPECT_EQ(server.keys(), std::vector<std::string>{"Bearer sk-e2e-typed"});
        e2e::quit_cleanly(*app);
        EXPECT_EQ(e2e::slurp(settings).find("sk-e2e-typed"), std::string::npos) << e2e::slurp(settings);
    }
    // Asked for again next time; a key written into the settings by hand is used meanwhile.
    json written = json::parse(e2e::slurp(settings));
    written["agent_key"] = "sk-by-hand";
    std::ofstream(settings) << written.dump();
    auto app = started(v, {{"DBUS_SESSION_BUS_ADDRESS", bus}});
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(chat(*app));
    EXPECT_TRUE(e2e::becomes([&] { return server.keys().size() == 2; }));
    ASSERT_EQ(server.keys().size(), 2u);
    EXPECT_EQ(server.keys()[1], "Bearer sk-by-hand");
    e2e::quit_cleanly(*app);
}

// A locked keyring that holds a key, and an older key in settings.json: the prompt says the key typed
// replaces it, the older key leaves the file as the prompt closes, and the next start sends none: the chat
// says it has no key, and why. Nor does a start once the keyring is unlocked again send the key the keyring
// held: it leaves the keyring, and the key is asked for, as the prompt said.
TEST(SecretTextsInAStore, ALockedKeyringNeverSendsAReplacedKey) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (std::getenv(ostrel_test::kSessionFlag) == nullptr || bus == nullptr)
        GTEST_SKIP() << "runs inside SecretTexts's session";
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    ASSERT_TRUE(ostrel_core::secrets::System().set(ostrel_core::secrets::kAgentKey, "sk-stored"));
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    e2e::TempVault v("secret-replaced", "garden");
    v.write("alpha.md", "# Alpha\n");
    using model_chat::json;
    model_chat::ModelServer server(
        v.dir, json::array({model_chat::text_reply("Hello back."), model_chat::text_reply("Hello again."),
                            model_chat::text_reply("Hello unlocked.")}));
    ASSERT_NE(server.port(), 0u);
    model_chat::set_endpoint(v, server.port());
    const std::filesystem::path settings = v.home() / ".local/share/Quondel/settings.json";
    json written = json::parse(e2e::slurp(settings));
    written["agent_key"] = "sk-older";
    std::ofstream(settings) << written.dump();
    const auto chat = [&](e2e::PtyApp& app, std::string_view answer) {
        ASSERT_TRUE(e2e::palette_command(app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
        app.type("i");
        ASSERT_TRUE(app.wait_text("Agent: Send message")) << app.screen().text();
        app.type("hello\r");
        ASSERT_TRUE(app.wait_text(answer)) << app.screen().text() << app.err_text();
    };
    {
        auto app = started(v, {{"DBUS_SESSION_BUS_ADDRESS", bus}});
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(open_prompt(*app, "API key", "Agent: API key"));
        EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) {
            return box_holds(s,
                             "it is used until the app ends, and asked for again next time. The older key in "
                             "settings.json is removed.");
        })) << box_words(app->screen());
        app->type("sk-e2e-typed\r");
        ASSERT_TRUE(app->wait_text("Find a setting…")) << app->screen().text();
        EXPECT_TRUE(e2e::becomes([&] { return e2e::slurp(settings).find("sk-older") == std::string::npos; }))
            << e2e::slurp(settings);
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Find a setting…"); }))
            << app->screen().text();
        ASSERT_NO_FATAL_FAILURE(chat(*app, "Hello back."));
        EXPECT_EQ(server.keys(), std::vector<std::string>{"Bearer sk-e2e-typed"});
        e2e::quit_cleanly(*app);
    }
    const std::string after = e2e::slurp(settings);
    EXPECT_EQ(after.find("sk-older"), std::string::npos) << after;
    EXPECT_EQ(after.find("sk-e2e-typed"), std::string::npos) << after;
    EXPECT_NE(after.find("\"agent_key_replaced\": true"), std::string::npos) << after;
    {
        auto app = started(v, {{"DBUS_SESSION_BUS_ADDRESS", bus}});
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(chat(*app, "Hello again."));
        EXPECT_TRUE(app->screen().shows("The agent has no key: the password store could not be asked"))
            << app->screen().text();
        EXPECT_EQ(server.keys(), std::vector<std::string>{"Bearer sk-e2e-typed"});
        e2e::quit_cleanly(*app);
    }
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    auto app = started(v, {{"DBUS_SESSION_BUS_ADDRESS", bus}});
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(chat(*app, "Hello unlocked."));
    EXPECT_EQ(server.keys(), std::vector<std::string>{"Bearer sk-e2e-typed"});
    EXPECT_FALSE(app->screen().shows("The agent has no key")) << app->screen().text();
    e2e::quit_cleanly(*app);
    auto kept = ostrel_core::secrets::System().get(ostrel_core::secrets::kAgentKey);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->has_value());
    EXPECT_EQ(e2e::slurp(settings).find("agent_key_replaced"), std::string::npos) << e2e::slurp(settings);
}

}  // namespace secret_texts_test
