// The git service in the program, end to end on a real repository: the Git view of the right sidebar
// shows the branch, its upstream and what a save changed; a commit from the view's prompt leaves the
// repository clean, and asks first for the name and address when git knows none; a fetch from a remote
// that never answers stops when cancelled.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace git_repo_test {

// A vault that is a git repository with one commit, run with the git CLI under the test's own home.
struct RepoVault : e2e::TempVault {
    RepoVault() : TempVault("git") {
        write("a.md", "# A\n\nfirst\n");
        git("init -q -b main");
        git("config user.name Ann");
        git("config user.email ann@example.org");
        git("add -A");
        git("commit -q -m first");
    }
    // The program, with the Git view of the right sidebar shown and the editor's pane focused.
    std::unique_ptr<e2e::PtyApp> start() const {
        auto app = e2e::PtyApp::start(launch());
        if (!app) return app;
        if (!app->wait_text("first")) ADD_FAILURE() << app->screen().text() << app->err_text();
        app->type("B");      // the right sidebar
        app->type("\x17l");  // Ctrl-w l: into it
        app->type("llll");   // Backlinks → Outgoing → Tags → Outline → Git
        if (!app->wait_text("± Git")) ADD_FAILURE() << app->screen().text();
        return app;
    }
};

TEST(GitRepo, TheGitViewShowsTheBranchItsUpstreamAndASavedChange) {
    RepoVault setup;
    ASSERT_NE(setup.git("init -q --bare ../origin.git"), "<failed>");
    ASSERT_NE(setup.git("remote add origin ../origin.git"), "<failed>");
    ASSERT_NE(setup.git("push -q -u origin main"), "<failed>");
    auto app = setup.start();
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->wait_text("origin/main  ↑0 ↓0")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("No changes since the")) << app->screen().text();
    app->type("\x17h");  // back to the note, typed into and saved
    app->type("ixyz\x1b");
    app->type("\x13");
    app->type("\x1b");  // and back to the reading view
    ASSERT_TRUE(setup.file_becomes("a.md", "xyz# A\n\nfirst\n"));
    EXPECT_TRUE(app->wait_text("M a.md")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("No changes since the")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// The program on the vault with a new file "b.md", committed from the Git view's prompt as "add b".
std::unique_ptr<e2e::PtyApp> commits_b(const RepoVault& setup) {
    setup.write("b.md", "# B\n");
    auto app = setup.start();
    if (!app) return app;
    if (!app->wait_text("A b.md")) ADD_FAILURE() << app->screen().text();
    app->type("c");
    if (!app->wait_text("Commit message")) ADD_FAILURE() << app->screen().text();
    app->type("add b\r");
    return app;
}

TEST(GitRepo, ACommitFromThePromptLeavesTheRepositoryClean) {
    RepoVault setup;
    auto app = commits_b(setup);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
    EXPECT_EQ(setup.git("log -1 --format=%s"), "add b\n");
    EXPECT_EQ(setup.git("status --porcelain"), "");
    e2e::quit_cleanly(*app);
}

TEST(GitRepo, ACommitWithoutAnIdentityAsksForItAndThenIsMade) {
    RepoVault setup;
    // Git knows no name or address: none in the repository, the test's home or the system's settings.
    ASSERT_NE(setup.git("config --unset user.name"), "<failed>");
    ASSERT_NE(setup.git("config --unset user.email"), "<failed>");
    auto app = commits_b(setup);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("Your name")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("The commit was not made.")) << app->screen().text();
    app->type("Bea Example\r");
    ASSERT_TRUE(app->wait_text("Your e-mail address")) << app->screen().text();
    app->type("bea@example.org\r");
    EXPECT_TRUE(app->wait_text("No changes since the")) << app->screen().text();
    EXPECT_EQ(setup.git("log -1 '--format=%s|%an|%ae'"), "add b|Bea Example|bea@example.org\n");
    EXPECT_EQ(setup.git("config --local user.name"), "Bea Example\n");
    EXPECT_EQ(setup.git("config --local user.email"), "bea@example.org\n");
    EXPECT_EQ(setup.git("status --porcelain"), "");
    e2e::quit_cleanly(*app);
}

// A server that takes connections and never says a word, until it is dropped.
class Silent {
  public:
    Silent() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            ADD_FAILURE() << "no listening socket";
            return;
        }
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] {
            while (!done_) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) held_.push_back(c);
            }
        });
    }
    ~Silent() {
        done_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        for (int c : held_) ::close(c);
        ::close(fd_);
    }
    Silent(const Silent&) = delete;
    Silent& operator=(const Silent&) = delete;

    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::vector<int> held_;
    std::thread thread_;
};

TEST(GitRepo, AFetchThatStallsStopsWhenCancelled) {
    Silent remote;
    RepoVault setup;
    ASSERT_NE(setup.git("remote add origin https://127.0.0.1:" + std::to_string(remote.port()) + "/r.git"),
              "<failed>");
    auto app = setup.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("f: fetch")) << app->screen().text();
    app->type("f");
    ASSERT_TRUE(app->wait_text("X: cancel")) << app->screen().text();
    app->type("X");
    EXPECT_TRUE(app->wait_text("Cancelled.", std::chrono::seconds(10))) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace git_repo_test
