// Folders under the note being typed in, end to end: a folder the user linked into the vault (a link to a
// folder elsewhere, there when the vault opened) takes the user's saves and other acts like any folder, and
// when another program removes or renames the note's folder or the note itself, the text typed is on disk at
// once (a kill -9 any time after the save was withheld loses no letter).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/typed_notes.hpp"

namespace linked_folders_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using typed_notes::edit;

// Every regular file below `folder` (links not followed) that holds `text`, one a line.
std::string holding(const fs::path& folder, std::string_view text) {
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec)) {
        if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
        if (e2e::slurp(it->path()).find(text) != std::string::npos)
            found += fs::relative(it->path(), folder).string() + "\n";
    }
    return found;
}

// Each file `holding` finds, with its text.
std::string texts_holding(const fs::path& folder, std::string_view text) {
    std::string out;
    std::string names = holding(folder, text);
    for (std::size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string name = names.substr(at, end - at);
        out += name + ": " + e2e::slurp(folder / name) + "\n";
    }
    return out;
}

TEST(LinkedFolders, TheUsersSaveInAFolderTheyLinkedInLandsThere) {
    e2e::TempVault v("linked-save");
    const fs::path elsewhere = v.dir / "elsewhere";
    fs::create_directories(elsewhere);
    v.write("a.md", "# A\n");
    // The shared folder's note, written where the link leads.
    {
        std::FILE* f = std::fopen((elsewhere / "Other.md").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("# Other\n", f);
        std::fclose(f);
    }
    fs::create_directory_symlink(elsewhere, v.vault / "shared");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(edit(*app, "Other"));
    app->type(" mine");
    EXPECT_TRUE(v.file_becomes("shared/Other.md", "# Other mine\n", 15s)) << v.read("shared/Other.md") << "\n"
                                                                          << app->screen().text();
    EXPECT_FALSE(app->screen().shows("could not be saved")) << app->screen().text();
    EXPECT_TRUE(fs::is_symlink(v.vault / "shared"));
    app->type("\x1b");
    ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_text(" READ ")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// The user's other acts in a folder they linked in land where the link leads, as in a folder of the vault's
// own: nothing is refused, and the link stays a link.
TEST(LinkedFolders, TheUsersActsInAFolderTheyLinkedInLandThere) {
    struct Case {
        const char* name;
        std::function<void(e2e::PtyApp&)> act;
        const char* landed;  // relative to the folder the link leads to
        const char* gone;    // relative to the vault: what the act took away, or nothing
    };
    // Keys typed once the screen has taken the keys before them.
    const auto keys = [](e2e::PtyApp& app, std::initializer_list<const char*> steps) {
        for (const char* step : steps) {
            app.type(step);
            app.settle();
        }
    };
    const Case cases[] = {
        {"a new note in the tree, named",
         [&](e2e::PtyApp& app) {
             keys(app, {"\x17h", "gg", "a"});  // Ctrl-w h: the tree; its first row, the linked folder
             ASSERT_TRUE(app.wait_text("Rename file")) << app.screen().text();
             app.settle();
             app.type("Fresh\r");
         },
         "Fresh.md", "shared/Untitled.md"},
        {"a new folder in the tree, renamed",
         [&](e2e::PtyApp& app) {
             keys(app, {"\x17h", "gg", "A"});
             ASSERT_TRUE(app.wait_text("Rename folder")) << app.screen().text();
             app.settle();
             app.type("Plans\r");
         },
         "Plans", "shared/Untitled folder"},
        {"a note moved into it",
         [&](e2e::PtyApp& app) {
             keys(app, {"\x17h", "G", "m"});  // the tree's last row: a
             ASSERT_TRUE(app.wait_text("Move “a.md” to…")) << app.screen().text();
             app.settle();
             app.type("shared");
             ASSERT_TRUE(app.wait_for([](const e2e::Screen& s) {
                 return s.row(3).find("shared") != std::string::npos;
             })) << app.screen().text();
             app.settle();
             app.type("\r");
         },
         "a.md", "a.md"},
        {"the quick switcher's Create",
         [&](e2e::PtyApp& app) {
             keys(app, {"\x0f"});  // Ctrl-o
             ASSERT_TRUE(app.wait_text("Quick switcher")) << app.screen().text();
             app.settle();
             app.type("shared/Idea");
             ASSERT_TRUE(app.wait_text("Create “shared/Idea”")) << app.screen().text();
             app.settle();
             app.type("\r");
         },
         "Idea.md", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("linked-acts");
        const fs::path elsewhere = v.dir / "elsewhere";
        fs::create_directories(elsewhere);
        v.write("a.md", "# A\n");
        {
            std::FILE* f = std::fopen((elsewhere / "Other.md").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("# Other\n", f);
            std::fclose(f);
        }
        fs::create_directory_symlink(elsewhere, v.vault / "shared");
        // A link the user has had for a while: it has stood unchanged for the settling time.
        std::this_thread::sleep_for(ostrel_core::watch::settle_time + 200ms);
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("Other")) << app->screen().text() << app->err_text();
        app->settle();
        ASSERT_NO_FATAL_FAILURE(c.act(*app));
        EXPECT_TRUE(e2e::becomes([&] { return fs::exists(elsewhere / c.landed); })) << app->screen().text();
        if (*c.gone != '\0') {
            EXPECT_TRUE(e2e::becomes([&] { return !fs::exists(v.vault / c.gone); })) << app->screen().text();
        }
        app->settle();
        EXPECT_FALSE(app->screen().shows("could not")) << app->screen().text();
        EXPECT_TRUE(fs::is_symlink(v.vault / "shared"));
        EXPECT_EQ(e2e::slurp(elsewhere / "Other.md"), "# Other\n");
        e2e::quit_cleanly(*app);
    }
}

// Another program takes the note's folder or the note itself while the user types in it. A removal: the save
// that finds it gone is withheld and says so, and from then on the text is on disk (the note again, or a
// recovery copy), and so is every letter typed after, whenever the program is killed. A rename (of the note
// or its folder): the tab follows the note to its new name, and the text is saved there.
TEST(LinkedFolders, EveryLetterIsOnDiskOnceASaveIsWithheld) {
    struct Case {
        const char* name;
        fs::path from;  // relative to the vault
        fs::path to;    // empty: removed
        std::chrono::milliseconds kill_after;
    };
    const Case cases[] = {
        {"its folder removed", "notes", "", 300ms},
        {"its folder renamed", "notes", "elsewhere", 1500ms},
        {"the note removed", "notes/a.md", "", 800ms},
        {"the note renamed", "notes/a.md", "notes/moved.md", 4000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("withheld");
        v.write("notes/a.md", "# A\n\nhello\n");
        v.write("b.md", "# B\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(edit(*app, "a"));
        app->type("#one");
        ASSERT_TRUE(v.file_becomes("notes/a.md", "# A#one\n\nhello\n")) << v.read("notes/a.md");
        if (c.to.empty()) {
            // Like `rm -rf`: the app may be tidying its own save files in that folder meanwhile, so an
            // entry gone between listing and removing is no failure; go on until the folder is gone.
            std::error_code ec;
            for (int i = 0;
                 i < 100 && fs::symlink_status(v.vault / c.from).type() != fs::file_type::not_found; ++i)
                fs::remove_all(v.vault / c.from, ec);
            ASSERT_FALSE(fs::exists(v.vault / c.from)) << ec.message();
        } else {
            fs::rename(v.vault / c.from, v.vault / c.to);
        }
        // A note made at the same moment shows that the change was taken up.
        v.write("zz.md", "# Z\n");
        ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
        app->settle();
        app->type(" two");
        const bool renamed = !c.to.empty();
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) {
            if (renamed) return s.shows("#one two");
            return s.shows("could not be saved") || s.shows("was moved away or deleted");
        })) << app->screen().text();
        // A letter typed after that is on disk before the next key is read.
        app->type(" three");
        ASSERT_TRUE(app->wait_text("#one two three")) << app->screen().text();
        if (renamed) {
            // Saved as any edit is, under the note's new name.
            const fs::path moved = c.to.extension() == ".md" ? c.to : c.to / "a.md";
            EXPECT_TRUE(v.file_becomes(moved, "# A#one two three\n\nhello\n")) << v.read(moved);
        }
        std::this_thread::sleep_for(c.kill_after);
        const std::string shown = app->screen().text();
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(app->wait_exit(5s));
        app.reset();
        EXPECT_NE(holding(v.dir, "# A#one two three"), "") << shown << "\n" << texts_holding(v.dir, "# A");
        if (renamed) {
            EXPECT_FALSE(fs::exists(v.vault / "notes/a.md")) << shown;
        }
    }
}

// Another program puts something else where the note's folder was while the user types in it: a plain
// file, a link that leads nowhere, a FIFO, or a link out of the vault. The program keeps running, says at
// once that the save was refused (that the folder is now a link, for a link), keeps the text in the editor
// with a copy on disk, and writes nothing typed after the swap through the link: not once the link has
// stood a while, and not at the next start after a kill -9, which takes the link as the user's.
TEST(LinkedFolders, AFolderReplacedWhileTypingIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& away)> put;
        const char* told;
    };
    const Case cases[] = {
        {"a plain file",
         [](const fs::path& at, const fs::path&) {
             std::FILE* f = std::fopen(at.c_str(), "wb");
             ASSERT_NE(f, nullptr);
             std::fputs("a file\n", f);
             std::fclose(f);
         },
         "its folder was changed by another program"},
        {"a link that leads nowhere",
         [](const fs::path& at, const fs::path&) { fs::create_symlink("nowhere", at); },
         "“notes” is now a link"},
        {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         "its folder was changed by another program"},
        {"a link out of the vault",
         [](const fs::path& at, const fs::path& away) { fs::create_directory_symlink(away, at); },
         "“notes” is now a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("replaced");
        const fs::path away = v.dir / "away";
        fs::create_directories(away);
        {
            std::FILE* f = std::fopen((away / "a.md").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("# A away\n", f);
            std::fclose(f);
        }
        v.write("notes/a.md", "# A\n\nhello\n");
        v.write("b.md", "# B\n");
        auto app = e2e::PtyApp::start(v.launch(220, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(edit(*app, "a"));
        app->type("#one");
        ASSERT_TRUE(v.file_becomes("notes/a.md", "# A#one\n\nhello\n")) << v.read("notes/a.md");
        fs::rename(v.vault / "notes", v.dir / "taken");
        ASSERT_NO_FATAL_FAILURE(c.put(v.vault / "notes", away));
        v.write("zz.md", "# Z\n");
        ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
        app->settle();
        app->type(" two");
        ASSERT_TRUE(app->wait_text(c.told)) << app->screen().text();
        app->type(" three");
        ASSERT_TRUE(app->wait_text("#one two three")) << app->screen().text();
        // The link has stood longer than any settling time; the saves tried after that write nothing.
        std::this_thread::sleep_for(ostrel_core::watch::settle_time + 700ms);
        app->type(" four");
        ASSERT_TRUE(app->wait_text("#one two three four")) << app->screen().text();
        std::this_thread::sleep_for(6s);
        ASSERT_TRUE(app->screen().shows("#one two three four")) << app->screen().text();
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(app->wait_exit(5s));
        app.reset();
        // The next start takes the link as the user's.
        app = e2e::PtyApp::start(v.launch(220, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        app->settle();
        e2e::quit_cleanly(*app);
        app.reset();
        EXPECT_EQ(texts_holding(away, " two"), "");
        EXPECT_EQ(e2e::slurp(away / "a.md"), "# A away\n");
        EXPECT_NE(holding(v.home(), "# A#one two three four"), "") << texts_holding(v.dir, "# A#one");
    }
}

}  // namespace linked_folders_test
