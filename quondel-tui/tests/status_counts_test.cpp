// The note shown, end to end: the status line counts its backlinks, words and characters and follows the
// typing; a change made to the file on disk while its editor is open shows in the editor without a key.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace status_counts_test {

using namespace std::chrono_literals;

// A home of its own and a vault where beta links to alpha.
struct CountVault : e2e::TempVault {
    CountVault() : TempVault("counts") {
        write("alpha.md", "# Alpha\n\nsee [[beta]]\n");
        write("beta.md", "[[alpha]]\n");
    }
};

// Starts the program and opens alpha through the switcher.
std::unique_ptr<e2e::PtyApp> opened(const CountVault& v) {
    auto app = e2e::PtyApp::start(v.launch(100, 30));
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
    ASSERT_TRUE(app->wait_text("1 backlink  4 words  22 characters")) << app->screen().text();
    EXPECT_NE(status_line(*app).find("1 backlink  4 words  22 characters"), std::string::npos)
        << app->screen().text();
    app->type("i");
    app->settle();
    app->type("Hello ");
    ASSERT_TRUE(app->wait_text("1 backlink  5 words  28 characters")) << app->screen().text();
    EXPECT_NE(status_line(*app).find("5 words"), std::string::npos) << app->screen().text();
    app->type("\x1b");
    app->settle(150ms);
    app->type("\x1b");
    app->settle(150ms);
    EXPECT_TRUE(v.file_becomes("alpha.md", "Hello # Alpha\n\nsee [[beta]]\n")) << v.read("alpha.md");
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
    v.write("alpha.md", "# Alpha\n\nrewritten elsewhere\n");
    ASSERT_TRUE(app->wait_text("rewritten elsewhere")) << app->screen().text() << app->err_text();
    // The editor holds the new text: typing goes into it, and the file gets both.
    app->type("X");
    ASSERT_TRUE(app->wait_text("X# Alpha")) << app->screen().text();
    app->type("\x1b");
    app->settle(150ms);
    EXPECT_TRUE(v.file_becomes("alpha.md", "X# Alpha\n\nrewritten elsewhere\n")) << v.read("alpha.md");
    app->type("\x1b");
    app->settle(150ms);
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

// The next start draws the note it restores before it reads the others; once it has read them, the status
// line counts the backlinks from every note, one of them by an alias of the restored note.
TEST(StatusCounts, ARestoredNoteCountsTheBacklinksOfNotesReadAfterTheFirstFrame) {
    CountVault v;
    v.write("alpha.md", "---\naliases: [First letter]\n---\n# Alpha\n\nsee [[beta]]\n");
    v.write("gamma.md", "[[First letter]]\n");
    {
        auto app = opened(v);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("2 backlinks")) << app->screen().text();
        app->type("q");
        ASSERT_TRUE(app->wait_exit());
    }
    auto app = e2e::PtyApp::start(v.launch(100, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("2 backlinks")) << app->screen().text() << app->err_text();
    EXPECT_TRUE(app->screen().shows("see")) << app->screen().text();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

}  // namespace status_counts_test
