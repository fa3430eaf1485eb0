// Pushing from the Git view to the tests' https remote (ostrel-git/tests/with-remote.sh), end to end: a
// push of large files whose packing outlasts the server's keep-alive goes through (the connection the
// server closed meanwhile is replaced), and a push that the remote's hook refuses shows the hook's reason.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
