// Pushing from the Git view to the tests' https remote (ostrel-git/tests/with-remote.sh), end to end: a
// push of large files whose packing outlasts the server's keep-alive goes through (the connection the
// server closed meanwhile is replaced), a push that the remote's hook refuses shows the hook's reason, and a
// push whose sign-in was cancelled is never sent by a later sign-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/beside_remote.hpp"
#include "support/remote_app.hpp"

namespace git_push_test {

using namespace std::chrono_literals;
using remote_app::env_of;
using remote_app::remote_script;

// A vault in a git repository whose branch "main" follows "main" of a repository of its own at the test
// remote, reached at `base` (TEST_GIT_URL's folder, or another port's): both hold the commit "first".
struct Pushing : e2e::TempVault {
    explicit Pushing(const std::string& base) : TempVault("git-push", "garden") {
        bare = std::filesystem::path(env_of("TEST_GIT_REPOS")) / (dir.filename().string() + ".git");
        git_at(dir, "init -q --bare -b main '" + bare.string() + "'");
        git_at(dir, "init -q -b main '" + vault.string() + "'");
        git("config user.name Ann");
        git("config user.email ann@example.org");
        write("a.md", "# A\n\nfirst\n");
        git("add -A");
        git("commit -q -m first");
        git("push -q '" + bare.string() + "' main");
        git("remote add origin " + base + "/" + bare.filename().string());
        git("config branch.main.remote origin");
        git("config branch.main.merge refs/heads/main");
        git("update-ref refs/remotes/origin/main HEAD");
    }
    ~Pushing() {
        std::error_code ignored;
        std::filesystem::remove_all(bare, ignored);
    }
    // The program with the Git view of the right sidebar focused, trusting the remote's authority.
    std::unique_ptr<e2e::PtyApp> start() const {
        e2e::Launch l = launch();
        l.env = {{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}};
        auto app = e2e::PtyApp::start(l);
        if (!app) return app;
        if (!app->wait_text("first")) ADD_FAILURE() << app->screen().text() << app->err_text();
        app->type("B");      // the right sidebar
        app->type("\x17l");  // Ctrl-w l: into it
        app->type("llll");   // Backlinks → Outgoing → Tags → Outline → Git
        if (!app->wait_text("± Git")) ADD_FAILURE() << app->screen().text();
        return app;
    }
    // Pushes with `P`, signing in when asked.
    static void push(e2e::PtyApp& app) {
        ASSERT_TRUE(app.wait_text("P: push")) << app.screen().text();
        app.type("P");
        remote_app::sign_in(app);
    }
    std::string on_server() const { return git("--git-dir='" + bare.string() + "' rev-parse main"); }

    std::filesystem::path bare;
};

// The program started with `l`, its Git view of the right sidebar focused.
std::unique_ptr<e2e::PtyApp> open_git_view(const e2e::Launch& l) {
    auto app = e2e::PtyApp::start(l);
    if (!app) return app;
    if (!app->wait_text("first")) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->type("B");      // the right sidebar
    app->type("\x17l");  // Ctrl-w l: into it
    app->type("llll");   // Backlinks → Outgoing → Tags → Outline → Git
    if (!app->wait_text("± Git")) ADD_FAILURE() << app->screen().text();
    return app;
}

// Runs the AtTheTestRemotePush suite beside the tests' https remote; run directly, that suite skips.
TEST(GitPush, PushesBesideTheTestRemote) {
    const std::filesystem::path script = remote_script();
    ASSERT_TRUE(std::filesystem::exists(script)) << script;
    ostrel_git_test::run_beside_remote(script, "AtTheTestRemotePush.*");
}

// Four files of 8 MB that do not compress: packing them takes a few seconds, longer than the 1 s for
// which the remote at TEST_GIT_BRIEF keeps an idle connection.
TEST(AtTheTestRemotePush, LargeFilesArePushedAlthoughTheServerClosedTheIdleConnection) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitPush)";
    Pushing setup(env_of("TEST_GIT_BRIEF"));
    std::mt19937_64 noise(134);
    for (int i = 1; i <= 4; ++i) {
        std::string bytes(8 << 20, '\0');
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            const std::uint64_t v = noise();
            std::memcpy(bytes.data() + at, &v, 8);
        }
        setup.write("media/big" + std::to_string(i) + ".bin", bytes);
    }
    setup.git("add -A");
    setup.git("commit -q -m media");
    const std::string ours = setup.git("rev-parse HEAD");
    auto app = setup.start();
    ASSERT_TRUE(app);
    Pushing::push(*app);
    // The refusal that asked for the sign-in is still in the message line meanwhile.
    EXPECT_TRUE(app->wait_for(
        [](const e2e::Screen& s) {
            return s.shows("Pushed to origin/main.") || s.shows("The connection ended") ||
                   s.shows("could not be reached");
        },
        120s))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Pushed to origin/main.")) << app->screen().text();
    EXPECT_EQ(setup.on_server(), ours);
    e2e::quit_cleanly(*app);
}

// A cancel while the push still packs (after its negotiation, before its pack leaves; the packing made to
// last 2 s each time it reports) ends it: the remote was sent no pack and takes nothing.
TEST(AtTheTestRemotePush, ACancelWhileThePushStillPacksEndsIt) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitPush)";
    const std::string url = env_of("TEST_GIT_URL");
    Pushing setup(url.substr(0, url.rfind('/')));
    const std::string before = setup.on_server();
    setup.write("b.md", "# B\n");
    setup.git("add -A");
    setup.git("commit -q -m b");
    e2e::Launch l = setup.launch();
    l.env = {{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}, {"QUONDEL_TEST_GIT_PACKING_MS", "2000"}};
    auto app = open_git_view(l);
    ASSERT_TRUE(app);
    Pushing::push(*app);
    ASSERT_TRUE(app->wait_text("X: cancel")) << app->screen().text();
    // Past the negotiation (a few requests on this computer), inside the first report of the packing.
    std::this_thread::sleep_for(700ms);
    app->type("X");
    EXPECT_TRUE(app->wait_text("Cancelling…")) << app->screen().text();
    EXPECT_TRUE(app->wait_for(
        [](const e2e::Screen& s) { return s.shows("Cancelled.") || s.shows("Pushed to origin/main."); }, 30s))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Cancelled.")) << app->screen().text();
    EXPECT_EQ(setup.on_server(), before);
    e2e::quit_cleanly(*app);
}

// The remote's hook answers only after the program's read limit (shortened to 1.5 s here): the push's
// pack had left, so the program says the push may have gone through, not that nothing was pushed; a
// cancel meanwhile is told that it comes too late. The remote does take the branch once its hook ends.
TEST(AtTheTestRemotePush, AnAnswerAfterTheTimeLimitIsToldAsAPushThatMayHaveGoneThrough) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitPush)";
    const std::string url = env_of("TEST_GIT_URL");
    Pushing setup(url.substr(0, url.rfind('/')));
    const std::filesystem::path hook = setup.bare / "hooks" / "pre-receive";
    std::ofstream(hook) << "#!/bin/sh\ncat >/dev/null\nsleep 4\n";
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    setup.write("b.md", "# B\n");
    setup.git("add -A");
    setup.git("commit -q -m b");
    const std::string ours = setup.git("rev-parse HEAD");
    e2e::Launch l = setup.launch();
    l.env = {{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")}, {"QUONDEL_TEST_GIT_IO_MS", "1500"}};
    auto app = open_git_view(l);
    ASSERT_TRUE(app);
    Pushing::push(*app);
    // The pack is out once the objects are counted as sent; the hook holds the answer back.
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows(" objects, "); }, 30s))
        << app->screen().text();
    app->type("X");
    // The Git view's line, wrapped in the sidebar: "The push can no longer be cancelled. 3 of 3 objects, …".
    EXPECT_TRUE(app->wait_text("The push can no longer")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Cancelling…")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("Whether the push went through is not known.", 30s)) << app->screen().text();
    const std::string told = app->screen().text();
    EXPECT_NE(told.find("The connection ended before the remote said whether it took"), std::string::npos)
        << told;
    EXPECT_NE(told.find("did not answer within 1500 ms"), std::string::npos) << told;
    EXPECT_NE(told.find("fetch to see what the remote has."), std::string::npos) << told;
    EXPECT_EQ(told.find("Nothing was pushed."), std::string::npos) << told;
    e2e::keep_still(*app);  // the notice came up by itself
    app->type("n");         // and is closed: it stays on the message line, the last row, only
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) {
        for (std::uint16_t y = 0; y + 1 < s.rows(); ++y) {
            if (s.row(y).find("Whether the push went through") != std::string::npos) return false;
        }
        return true;
    })) << app->screen().text();
    for (int i = 0; i < 100 && setup.on_server() != ours; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(setup.on_server(), ours);
    e2e::quit_cleanly(*app);
}

// A session bus of its own, under a home of its own, whose password store runs but cannot keep a secret:
// gnome-keyring without a login keyring (started by the bus when first asked), or with one that is locked.
struct RefusingStore {
    explicit RefusingStore(bool locked) {
        char tmpl[] = "/tmp/quondel-refusing-XXXXXX";
        home = ::mkdtemp(tmpl);
        std::filesystem::create_directories(home / "data");
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
                                "' XDG_DATA_HOME='" + (home / "data").string() + "' XDG_RUNTIME_DIR='" +
                                (home / "run").string() + "' ";
        FILE* out =
            ::popen((env + "dbus-daemon --session --fork --print-address=1 --print-pid=1").c_str(), "r");
        if (out == nullptr) return;
        char line[512];
        if (std::fgets(line, sizeof line, out) != nullptr)
            address = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, out) != nullptr) pid = std::atoi(line);
        ::pclose(out);
        if (!locked || address.empty()) return;
        const std::string on_bus = env + "DBUS_SESSION_BUS_ADDRESS='" + address + "' ";
        std::system(("printf %s throwaway | " + on_bus +
                     "gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1")
                        .c_str());
        std::system(
            (on_bus +
             "gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
             "--method org.freedesktop.Secret.Service.Lock \"['/org/freedesktop/secrets/collection/login']\" "
             ">/dev/null 2>&1")
                .c_str());
    }
    ~RefusingStore() {
        // The keyring daemon ends by itself once its bus is gone.
        if (pid > 0) ::kill(pid, SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    std::filesystem::path home;
    std::string address;
    pid_t pid = 0;
};

// With a password store that runs but cannot keep a sign-in, the prompt says where the sign-in really goes
// (nowhere: it is used until the program ends), the fetch that asked for it runs signed in, and the notice
// says it is asked for again next time; nothing of it is written to the settings.
TEST(AtTheTestRemotePush, ASignInTheStoreCannotKeepIsUsedForThisRun) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitPush)";
    const std::string url = env_of("TEST_GIT_URL");
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "a locked keyring" : "no login keyring");
        RefusingStore store(locked);
        ASSERT_FALSE(store.address.empty());
        Pushing setup(url.substr(0, url.rfind('/')));
        const std::string theirs = setup.git("--git-dir='" + setup.bare.string() + "' rev-parse main");
        e2e::Launch l = setup.launch();
        l.env = {{"QUONDEL_TEST_GIT_CA", env_of("QUONDEL_TEST_GIT_CA")},
                 {"DBUS_SESSION_BUS_ADDRESS", store.address}};
        auto app = open_git_view(l);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("f: fetch")) << app->screen().text();
        app->type("f");
        ASSERT_TRUE(app->wait_text("User name at localhost:")) << app->screen().text();
        e2e::keep_still(*app);  // the fetch opened the prompt by itself
        app->type(env_of("TEST_GIT_USER") + "\r");
        ASSERT_TRUE(app->wait_text("Password or token for")) << app->screen().text();
        EXPECT_TRUE(app->wait_text("it is used until the app ends")) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("settings.json")) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("kept in the system's password store")) << app->screen().text();
        e2e::keep_still(*app);
        app->type(env_of("TEST_GIT_PASSWORD") + "\r");
        EXPECT_TRUE(remote_app::told_after_sign_in(*app, "asked for again next time."))
            << app->screen().text();
        EXPECT_FALSE(app->screen().shows("could not be kept")) << app->screen().text();
        e2e::keep_still(*app);
        app->type("n");
        EXPECT_TRUE(app->wait_text("Fetched.", 30s)) << app->screen().text();
        EXPECT_EQ(setup.git("rev-parse refs/remotes/origin/main"), theirs);
        e2e::quit_cleanly(*app);
        const std::string settings = e2e::slurp(setup.home() / ".local/share/Quondel/settings.json");
        EXPECT_EQ(settings.find(env_of("TEST_GIT_PASSWORD")), std::string::npos) << settings;
    }
}

// A push whose sign-in the user cancelled (Esc: "Nothing was pushed.") is forgotten: signing in later from
// the palette sends nothing, as the remote's access log shows, and the branch there stays as it was.
TEST(AtTheTestRemotePush, APushWhoseSignInWasCancelledIsNeverSentBySigningInLater) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitPush)";
    const std::string url = env_of("TEST_GIT_URL");
    Pushing setup(url.substr(0, url.rfind('/')));
    setup.write("b.md", "# B\n");
    setup.git("add -A");
    setup.git("commit -q -m b");
    const std::string before = setup.on_server();
    // The requests that reached the remote for this repository (its log holds no query: a push's request
    // for the references reads as a fetch's; its pack goes to "git-receive-pack").
    const auto asked = [&] {
        std::string out;
        std::ifstream log(env_of("TEST_GIT_LOG"));
        for (std::string line; std::getline(log, line);) {
            if (line.find(setup.bare.filename().string()) != std::string::npos) out += line + "\n";
        }
        return out;
    };
    auto app = setup.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("P: push")) << app->screen().text();
    app->type("P");
    ASSERT_TRUE(app->wait_text("User name at localhost:")) << app->screen().text();
    e2e::keep_still(*app);  // the prompt came up by itself
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("User name at localhost:"); }))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Nothing was pushed.")) << app->screen().text();
    // The server writes its log a moment after the request.
    ASSERT_TRUE(e2e::becomes([&] { return !asked().empty(); })) << "the push never asked the remote";

    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Git: Sign in", "Git: Sign in…", "User name at localhost:"));
    app->type(env_of("TEST_GIT_USER") + "\r");
    ASSERT_TRUE(app->wait_text("Password or token for")) << app->screen().text();
    e2e::keep_still(*app);  // it came in place of the user name's prompt: it takes a run begun for it
    app->type(env_of("TEST_GIT_PASSWORD") + "\r");
    ASSERT_TRUE(remote_app::told_after_sign_in(*app, "settings.json")) << app->screen().text();
    e2e::keep_still(*app);
    app->type("n");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("settings.json"); }))
        << app->screen().text();
    // A fetch runs only once nothing else does: had the push gone again, it would have run by then.
    app->type("f");
    EXPECT_TRUE(app->wait_text("Fetched.", 30s)) << app->screen().text();
    EXPECT_EQ(asked().find("git-receive-pack"), std::string::npos) << "the cancelled push went:\n" << asked();
    EXPECT_EQ(setup.on_server(), before);
    EXPECT_FALSE(app->screen().shows("Pushed")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

TEST(AtTheTestRemotePush, AHooksRefusalShowsTheReasonItGave) {
    if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (GitPush)";
    const std::string url = env_of("TEST_GIT_URL");
    Pushing setup(url.substr(0, url.rfind('/')));
    const std::filesystem::path hook = setup.bare / "hooks" / "pre-receive";
    std::ofstream(hook) << "#!/bin/sh\necho 'policy: no pushes today'\nexit 1\n";
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    const std::string before = setup.on_server();
    setup.write("b.md", "# B\n");
    setup.git("add -A");
    setup.git("commit -q -m b");
    auto app = setup.start();
    ASSERT_TRUE(app);
    Pushing::push(*app);
    EXPECT_TRUE(app->wait_text("policy: no pushes today")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Nothing was pushed.")) << app->screen().text();
    EXPECT_EQ(setup.on_server(), before);
    e2e::keep_still(*app);  // the refusal came up by itself
    app->type("n");         // and is closed: it stays on the message line, the last row, only
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) {
        for (std::uint16_t y = 0; y + 1 < s.rows(); ++y) {
            if (s.row(y).find("Nothing was pushed.") != std::string::npos) return false;
        }
        return s.row(static_cast<std::uint16_t>(s.rows() - 1)).find("Nothing was pushed.") !=
               std::string::npos;
    })) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace git_push_test
