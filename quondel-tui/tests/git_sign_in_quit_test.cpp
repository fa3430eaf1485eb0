// A git sign-in given, or forgotten, just before the program ends while the password store has not yet
// answered: the end waits for the answer (a quit up to 10 s, a hang-up its own budget), so the store holds
// the sign-in, or no longer holds it, and settings.json agrees; a store that has not answered by then is
// named on standard error. End to end with a password store: this binary again inside a private D-Bus
// session with a throw-away gnome-keyring, whose daemon the test holds still.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/secrets/system.hpp"
#include "ostrel_git/repo/address.hpp"
#include "support/keyring_session.hpp"

namespace git_sign_in_quit_test {

using namespace std::chrono_literals;

constexpr const char* kSite = "example.org";
constexpr const char* kKept = "ja\npw-kept-before";
constexpr const char* kTyped = "pw-typed-at-the-end";

bool in_session() {
    return std::getenv(ostrel_test::kSessionFlag) != nullptr &&
           std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
}

std::string account() {
    return ostrel_git::repo::account_for(kSite, std::nullopt);
}

std::filesystem::path settings_file(const e2e::TempVault& v) {
    return v.home() / ".local/share/Quondel/settings.json";
}

// What the store keeps for the site; none when it keeps nothing (a failure to ask is a test failure).
std::optional<std::string> in_store() {
    auto kept = ostrel_core::secrets::System().get(account());
    EXPECT_TRUE(kept) << kept.error().text();
    if (!kept || !*kept) return std::nullopt;
    return std::string((*kept)->view());
}

// A vault whose repository's remote is at the site over https; signed in there before the start (the
// store and the settings holding the sign-in) or not at all.
void prepare(const e2e::TempVault& v, bool signed_in) {
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    v.write("alpha.md", "# Alpha\n");
    ASSERT_NE(v.git("init -q"), "<failed>");
    ASSERT_NE(v.git(std::string("remote add origin https://") + kSite + "/notes.git"), "<failed>");
    ostrel_core::secrets::System store;
    ASSERT_TRUE(store.set(account(), signed_in ? kKept : ""));
    if (signed_in) {
        std::filesystem::create_directories(settings_file(v).parent_path());
        std::ofstream(settings_file(v)) << "{\"git_signins\": {\"" << kSite << "\": false}}";
    }
}

std::unique_ptr<e2e::PtyApp> started(const e2e::TempVault& v) {
    e2e::Launch l = v.launch(120, 30);
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    l.env = {{"DBUS_SESSION_BUS_ADDRESS", address != nullptr ? address : ""}};
    auto app = e2e::PtyApp::start(l);
    if (app && !app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
    return app;
}

// The palette's "Git: Sign in…" answered: a user name, then the password typed; the prompt closes.
void sign_in(e2e::PtyApp& app) {
    ASSERT_TRUE(e2e::palette_command(app, "Git: Sign in", "Git: Sign in…", "User name at example.org"));
    e2e::keep_still(app);
    app.type("ja\r");
    ASSERT_TRUE(app.wait_text("Password or token for")) << app.screen().text();
    e2e::keep_still(app);
    app.type(std::string(kTyped) + "\r");
    ASSERT_TRUE(app.wait_for([](const e2e::Screen& s) { return !s.shows("Password or token for"); }))
        << app.screen().text();
}

// The settings' row "Git: Forget the sign-in" taken with an Enter typed alone; the settings closed.
void forget(e2e::PtyApp& app) {
    ASSERT_TRUE(e2e::palette_command(app, "Open settings", "Open settings", "Find a setting…"));
    app.type("Git: Forget the sign-in");
    ASSERT_TRUE(app.wait_text(kSite)) << app.screen().text();
    e2e::keep_still(app);
    app.type("\r");
    app.settle();
    ASSERT_FALSE(app.screen().shows("Nothing was removed or forgotten")) << app.screen().text();
    for (int i = 0; i < 3 && app.screen().shows("┌ Settings"); ++i) {
        app.type("\x1b");
        app.settle();
    }
    ASSERT_FALSE(app.screen().shows("┌ Settings")) << app.screen().text();
}

TEST(GitSignInQuit, WithAPasswordStore) {
    ASSERT_TRUE(ostrel_test::on_path("dbus-run-session"))
        << "dbus-run-session is missing (package dbus-daemon)";
    ASSERT_TRUE(ostrel_test::on_path("gnome-keyring-daemon")) << "gnome-keyring-daemon is missing";
    ostrel_test::expect_passed(ostrel_test::run_inner("GitSignInQuitInAStore.*", true));
}

// Given or forgotten while the store stands still, then a quit (q) or a hang-up (SIGHUP), and the store
// going on right after: the end took in the store's answer before it wrote the settings.
TEST(GitSignInQuitInAStore, TheEndWaitsForTheSignInBeingKeptOrForgotten) {
    if (!in_session()) GTEST_SKIP() << "runs inside GitSignInQuit's session";
    struct Case {
        const char* name;
        bool forgetting;
        bool hang_up;
    };
    const Case cases[] = {
        {"a sign-in given, then q", false, false},
        {"a sign-in forgotten, then q", true, false},
        {"a sign-in given, then a hang-up", false, true},
        {"a sign-in forgotten, then a hang-up", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("git-sign-in-quit", "garden");
        ASSERT_NO_FATAL_FAILURE(prepare(v, c.forgetting));
        auto app = started(v);
        ASSERT_TRUE(app);
        {
            ostrel_test::DaemonStopped still;
            ASSERT_GT(still.pid, 0);
            if (c.forgetting) {
                ASSERT_NO_FATAL_FAILURE(forget(*app));
            } else {
                ASSERT_NO_FATAL_FAILURE(sign_in(*app));
            }
            if (c.hang_up) {
                app->signal(SIGHUP);
            } else {
                e2e::keep_still(*app);
                app->type("q");
            }
            // The store stands still a little longer, well within the end's budget: an end that does not
            // wait for it is over by then. (Nothing is timed by it: an end that waits ends only after.)
            std::optional<e2e::Exit> early = app->wait_exit(c.hang_up ? 500ms : 1s);
            if (early) ADD_FAILURE() << "ended while the store stood still";
        }
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit) << app->screen().text();
        if (!c.hang_up) {
            EXPECT_EQ(*exit, (e2e::Exit{0, 0})) << app->err_text();
        }
        EXPECT_EQ(app->err_text().find("password store"), std::string::npos) << app->err_text();
        const std::string written = e2e::slurp(settings_file(v));
        EXPECT_EQ(written.find("pw-"), std::string::npos) << written;
        const std::optional<std::string> kept = in_store();
        if (c.forgetting) {
            EXPECT_FALSE(kept) << *kept;
            EXPECT_EQ(written.find(kSite), std::string::npos) << written;
        } else {
            EXPECT_EQ(kept, std::string("ja\n") + kTyped);
            EXPECT_NE(written.find(std::string("\"") + kSite + "\": false"), std::string::npos) << written;
        }
    }
}

// A store that has not answered when the hang-up's time is up: standard error says what may not have been
// done, for a sign-in given as for one forgotten.
TEST(GitSignInQuitInAStore, AStoreThatNeverAnswersIsNamedOnStandardError) {
    if (!in_session()) GTEST_SKIP() << "runs inside GitSignInQuit's session";
    for (const bool forgetting : {false, true}) {
        SCOPED_TRACE(forgetting ? "forgotten" : "given");
        e2e::TempVault v("git-sign-in-hang", "garden");
        ASSERT_NO_FATAL_FAILURE(prepare(v, forgetting));
        auto app = started(v);
        ASSERT_TRUE(app);
        std::optional<e2e::Exit> exit;
        {
            ostrel_test::DaemonStopped still;
            ASSERT_GT(still.pid, 0);
            if (forgetting) {
                ASSERT_NO_FATAL_FAILURE(forget(*app));
            } else {
                ASSERT_NO_FATAL_FAILURE(sign_in(*app));
            }
            app->signal(SIGHUP);
            exit = app->wait_exit();
        }
        ASSERT_TRUE(exit) << app->screen().text();
        const std::string said = std::string("the password store had not answered when the program ended: ") +
                                 "the sign-in at " + kSite +
                                 (forgetting ? " may not be forgotten" : " may not be kept");
        EXPECT_NE(app->err_text().find(said), std::string::npos) << app->err_text();
    }
}

}  // namespace git_sign_in_quit_test
