// The git commands while no vault is open, end to end: each says that no vault is open, under its
// operation's failure title (or the command's own); none waits for a repository that is never read, nor
// takes its input and says nothing; the git panel says that no vault is open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace git_no_vault_test {

TEST(GitNoVault, EachGitCommandSaysNoVaultIsOpen) {
    struct Case {
        const char* typed;   // into the palette
        const char* row;     // the palette's row
        const char* answer;  // typed into the prompt the command opens ("": it opens none)
        const char* title;   // the operation's failure title
    };
    const Case cases[] = {
        {"Git: Fetch", "Git: Fetch", "", "Nothing was fetched."},
        {"Git: Pull", "Git: Pull", "", "Nothing was pulled."},
        {"Git: Push", "Git: Push", "", "Nothing was pushed."},
        {"Git: Commit", "Git: Commit…", "notes of today", "The commit was not made."},
        {"Git: Set remote", "Git: Set remote…", "https://example.org/notes.git",
         "The remote could not be set."},
        {"Git: Sign in", "Git: Sign in…", "", "The sign-in could not be kept."},
        {"Git: Sign out", "Git: Sign out", "", "The sign-in could not be forgotten."},
        {"Git: Abort merge", "Git: Abort merge", "", "The merge could not be aborted."},
        {"Git: Let the agent help", "Git: Let the agent help with the conflicts", "",
         "The agent was not asked to help."},
        {"Git: Mark file resolved", "Git: Mark file resolved", "", "The file was not marked as resolved."},
        {"Git: Show changes of current", "Git: Show changes of current file", "",
         "The changes could not be shown."},
        {"Git: Show file history", "Git: Show file history", "", "The file history could not be shown."},
        {"Git: Cancel", "Git: Cancel", "", "Nothing was cancelled."},
        {"Git: Suggest commit message", "Git: Suggest commit message", "",
         "No commit message was suggested."},
    };
    e2e::TempVault v("git-no-vault");
    e2e::Launch launch = v.launch();
    launch.args = {};  // a home that knows no vault: none opens
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("No vault is open.")) << app->screen().text() << app->err_text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        app->settle();
        const std::string said = std::string(c.title) + " No vault is open.";
        if (std::string_view(c.row) == "Git: Sign out") {
            // A row that forgets is taken only by keys typed once the palette was on screen.
            app->type(":");
            ASSERT_TRUE(app->wait_text("Command palette")) << app->screen().text();
            e2e::keep_still(*app);
            ASSERT_TRUE(e2e::palette_command_typed(*app, c.typed, c.row, c.title));
        } else if (*c.answer == '\0') {
            ASSERT_TRUE(e2e::palette_command(*app, c.typed, c.row, c.title));
        } else {
            ASSERT_TRUE(e2e::palette_command(*app, c.typed, c.row, "Enter done"));
            app->settle();
            app->type(std::string(c.answer) + "\r");
            ASSERT_TRUE(app->wait_text(c.title)) << app->screen().text();
        }
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) {
            return s.text().find(said) != std::string::npos;
        })) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("still being read")) << app->screen().text();
        // Whatever holds the refusal (a notice, the prompt) is closed.
        app->settle();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !s.shows("Enter done"); }))
            << app->screen().text();
    }
    // The git panel says that no vault is open, and never waits for a repository.
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Git: Show changes", "Git: Show changes", "No vault is open."));
    EXPECT_TRUE(app->wait_text("± Git")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Reading the repository")) << app->screen().text();
    app->type("\x1b");
    app->settle();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
}

}  // namespace git_no_vault_test
