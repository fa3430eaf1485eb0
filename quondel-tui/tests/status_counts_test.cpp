// The note shown, end to end: the status line counts its backlinks, words and characters and follows the
// typing; a change made to the file on disk while its editor is open shows in the editor without a key.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/pty_app.hpp"

namespace status_counts_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// A home of its own and a vault where beta links to alpha.
struct CountVault {
    fsys::path dir;
    fsys::path vault;
    CountVault() {
        char name[] = "/tmp/quondel-counts-XXXXXX";
        dir = ::mkdtemp(name);
        vault = dir / "garden";
        fsys::create_directories(vault);
        std::ofstream(vault / "alpha.md") << "# Alpha\n\nsee [[beta]]\n";
        std::ofstream(vault / "beta.md") << "[[alpha]]\n";
    }
    ~CountVault() {
        std::error_code ec;
        fsys::remove_all(dir, ec);
    }
    std::string file() const {
        std::ifstream in(vault / "alpha.md", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool file_becomes(const std::string& want) const {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end && file() != want) std::this_thread::sleep_for(20ms);
        return file() == want;
    }
};

// Starts the program and opens alpha through the switcher.
std::unique_ptr<e2e::PtyApp> opened(const CountVault& v) {
    e2e::Launch launch;
    launch.args = {v.vault.string()};
    launch.home = (v.dir / "home").string();
    launch.cols = 100;
    launch.rows = 30;
    auto app = e2e::PtyApp::start(launch);
    if (!app) return app;
    if (!app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("alpha");
    app->settle();
    app->type("\r");
    if (!app->wait_text("see")) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    return app;
}

std::string status_line(const e2e::PtyApp& app) {
    const e2e::Screen& s = app.screen();
    return s.row(static_cast<std::uint16_t>(s.rows() - 1));
}

TEST(StatusCounts, FollowTheNoteAsItIsTyped) {
    CountVault v;
    auto app = opened(v);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("1 backlinks  4 words  22 characters")) << app->screen().text();
    EXPECT_NE(status_line(*app).find("1 backlinks  4 words  22 characters"), std::string::npos)
        << app->screen().text();
    app->type("i");
    app->settle();
    app->type("Hello ");
    ASSERT_TRUE(app->wait_text("1 backlinks  5 words  28 characters")) << app->screen().text();
    EXPECT_NE(status_line(*app).find("5 words"), std::string::npos) << app->screen().text();
    app->type("\x1b");
    app->settle(150ms);
    app->type("\x1b");
    app->settle(150ms);
    EXPECT_TRUE(v.file_becomes("Hello # Alpha\n\nsee [[beta]]\n")) << v.file();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

TEST(StatusCounts, AChangeOnDiskReachesTheOpenEditorWithoutAKey) {
    CountVault v;
    auto app = opened(v);
    ASSERT_TRUE(app);
    app->type("i");
    app->settle();
    ASSERT_TRUE(app->wait_text("INSERT")) << app->screen().text();
    std::ofstream(v.vault / "alpha.md", std::ios::trunc) << "# Alpha\n\nrewritten elsewhere\n";
    ASSERT_TRUE(app->wait_text("rewritten elsewhere")) << app->screen().text() << app->err_text();
    // The editor holds the new text: typing goes into it, and the file gets both.
    app->type("X");
    ASSERT_TRUE(app->wait_text("X# Alpha")) << app->screen().text();
    app->type("\x1b");
    app->settle(150ms);
    EXPECT_TRUE(v.file_becomes("X# Alpha\n\nrewritten elsewhere\n")) << v.file();
    app->type("\x1b");
    app->settle(150ms);
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

}  // namespace status_counts_test
