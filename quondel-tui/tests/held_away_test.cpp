// What is typed while the changed-on-disk question waits, when another program then takes the note's folder
// away (removes it, moves it out of the vault, or puts a file at its name): the copy kept beside the note
// went with the folder, so the text is kept again elsewhere at the next save tick and the message line says
// where; a kill right after loses nothing, and the next start names the place.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace held_away_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kQuestion = "File changed on disk";

// The files below `root` (links not followed) whose text holds `text`.
std::vector<fsys::path> holding(const fsys::path& root, std::string_view text) {
    std::vector<fsys::path> out;
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(root, ec); !ec && it != fsys::end(it);
         it.increment(ec)) {
        if (!it->is_symlink(ec) && it->is_regular_file(ec) &&
            e2e::slurp(it->path()).find(text) != std::string::npos)
            out.push_back(it->path());
    }
    return out;
}

TEST(HeldAway, TextTypedAtTheQuestionIsKeptWhenTheNotesFolderIsTakenAway) {
    struct Case {
        const char* name;
        void (*take)(const e2e::TempVault&);
    };
    const Case cases[] = {
        {"removed", [](const e2e::TempVault& v) { fsys::remove_all(v.vault / "F"); }},
        {"moved out", [](const e2e::TempVault& v) { fsys::rename(v.vault / "F", v.dir / "moved"); }},
        {"a file put at its name",
         [](const e2e::TempVault& v) {
             fsys::rename(v.vault / "F", v.dir / "moved");
             std::ofstream(v.vault / "F", std::ios::binary) << "not a folder\n";
         }},
    };
    const std::string typed = "typed at the question";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("held-away");
        v.write("F/n.md", "# N\n\nhello\n");
        v.write("b.md", "# B\n");
        auto app = e2e::PtyApp::start(v.launch(300, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        app->type("\x0f");
        ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
        app->type("n");
        app->settle();
        app->type("\r");
        ASSERT_TRUE(app->wait_text("hello")) << app->screen().text();
        app->type("e");
        app->settle();
        app->type("GoMY LINE");
        // Another program replaces the note while the line is typed: the question comes.
        v.write("F/.n.md.other", "# N\n\nhello\ntheir line\n");
        fsys::rename(v.vault / "F/.n.md.other", v.vault / "F/n.md");
        ASSERT_TRUE(app->wait_text(kQuestion)) << app->screen().text();
        app->type(" " + typed);
        // The copy beside the note is made, then the folder goes and the copy with it.
        ASSERT_TRUE(e2e::becomes([&] { return !holding(v.vault / "F", typed).empty(); }))
            << app->screen().text();
        c.take(v);
        ASSERT_TRUE(app->wait_text("could not be saved")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows(kQuestion)) << app->screen().text();
        std::vector<fsys::path> kept = holding(v.vault, typed);
        for (const fsys::path& p : holding(v.home(), typed)) kept.push_back(p);
        EXPECT_FALSE(kept.empty()) << app->screen().text();
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(app->wait_exit(5s));
        app.reset();

        app = e2e::PtyApp::start(v.launch(300, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("that could not be saved are kept in"))
            << app->screen().text() << app->err_text();
        const std::string shown = app->screen().text();
        bool named = false;
        for (const fsys::path& p : kept) {
            if (shown.find(p.filename().string()) == std::string::npos) continue;
            named = true;
            EXPECT_NE(e2e::slurp(p).find("MY LINE " + typed), std::string::npos) << p;
        }
        EXPECT_TRUE(named) << shown;
        e2e::quit_cleanly(*app);
    }
}

}  // namespace held_away_test
