// The changed-on-disk question, end to end, from what is at stake: a note whose every edit was saved a while
// ago is never held (another program's change is taken without a question, wherever the edit was made in
// it), one saved less than 2 s ago is (the text just saved would be gone from view at once), and
// what is typed while the question waits reaches the disk beside the note, never in it, so that a killed
// program loses none of it: the next start keeps it as the note's unsaved draft and names the note.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace held_question_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kQuestion = "File changed on disk";

bool running(e2e::PtyApp& app) {
    return app.wait_for([](const e2e::Screen& s) {
        return s.alt_screen() && s.text().find_first_not_of('\n') != std::string::npos;
    });
}

// Opens a note through the quick switcher and its editor in normal mode.
bool edit_note(e2e::PtyApp& app, std::string_view name, std::string_view shown) {
    app.type("\x0f");  // Ctrl-o: the quick switcher
    if (!app.wait_text("Quick switcher")) return false;
    app.type(name);
    app.settle();
    app.type("\r");
    if (!app.wait_text(shown)) return false;
    app.type("e");
    app.settle();
    return true;
}

// Another program writes a whole file.
void put_file(const fsys::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Another program adds a line at the end, in place.
void append(const fsys::path& file, std::string_view line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(fd);
}

// A line typed above a note's front matter or below it, saved; another program appends a line 3 s later:
// the note takes it silently, as nothing here is unsaved, and both lines stay in the file.
TEST(HeldQuestion, ASavedNoteTakesAnOutsideChangeWithoutAsking) {
    struct Case {
        const char* name;
        const char* keys;
        const char* saved;
    };
    const std::string body = "---\ntags: [a]\ntitle: Hello\n---\nbody line\n";
    const Case cases[] = {
        {"above the front matter", "ggOABOVEFM\x1b",
         "ABOVEFM\n---\ntags: [a]\ntitle: Hello\n---\nbody line\n"},
        {"below the front matter", "gg4joBELOWFM\x1b",
         "---\ntags: [a]\ntitle: Hello\n---\nbody line\nBELOWFM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("held");
        v.write("fm.md", body);
        auto app = e2e::PtyApp::start(v.launch(100, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        ASSERT_TRUE(edit_note(*app, "fm", "body line")) << app->screen().text();
        app->type(c.keys);
        ASSERT_TRUE(v.file_becomes("fm.md", c.saved)) << v.read("fm.md");
        // Past the time in which a change right after the program's own save asks.
        app->look(3s);
        append(v.vault / "fm.md", "outside line\n");
        bool asked = false;
        const bool shown = app->wait_for(
            [&](const e2e::Screen& s) {
                asked = asked || s.shows(kQuestion) || s.shows("held");
                return s.shows("outside line");
            },
            5s);
        EXPECT_TRUE(shown) << app->screen().text();
        // Long enough for any question to come: none does.
        app->wait_for(
            [&](const e2e::Screen& s) {
                asked = asked || s.shows(kQuestion) || s.shows("held");
                return false;
            },
            1500ms);
        EXPECT_FALSE(asked) << app->screen().text();
        EXPECT_EQ(v.read("fm.md"), std::string(c.saved) + "outside line\n");
        app->type("\x1b");
        app->settle();
        e2e::quit_cleanly(*app);
        EXPECT_EQ(v.read("fm.md"), std::string(c.saved) + "outside line\n");
    }
}

// A note edited from "A" to "Ax" and saved; another program replaces the file with "C" 700 ms after the
// edit, while the save is less than 2 s old: the question comes, and nothing is written over either way.
// Reloading shows the other program's text; the text saved here is kept as a snapshot.
TEST(HeldQuestion, AChangeRightAfterASaveAsks) {
    e2e::TempVault v("held");
    v.write("a.md", "A");
    auto app = e2e::PtyApp::start(v.launch(100, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    ASSERT_TRUE(edit_note(*app, "a", "A")) << app->screen().text();
    const auto edited = std::chrono::steady_clock::now();
    app->type("Ax\x1b");
    ASSERT_TRUE(v.file_becomes("a.md", "Ax")) << v.read("a.md");
    app->look(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(edited + 700ms - std::chrono::steady_clock::now(), std::chrono::nanoseconds(0))));
    put_file(v.vault / "a.md", "C");
    EXPECT_TRUE(app->wait_text(kQuestion)) << app->screen().text();
    EXPECT_EQ(v.read("a.md"), "C");
    // Turned to and answered: the disk's text is taken.
    app->type("\x1b");
    EXPECT_TRUE(e2e::answer(*app, "r", [&] { return !app->screen().shows(kQuestion); }))
        << app->screen().text();
    EXPECT_EQ(v.read("a.md"), "C");
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows(" READ "); }))
        << app->screen().text();
    e2e::quit_cleanly(*app);
    EXPECT_EQ(v.read("a.md"), "C");
}

// The user types into a note while another program replaces it, and goes on typing at the question; the
// program is then killed. The note keeps the other program's text, and the next start keeps every key
// typed as the note's unsaved draft and says so. A note may be a link to a file outside the vault: its
// draft is kept in the vault all the same, and nothing is left beside the file the link leads to.
TEST(HeldQuestion, TextTypedAtTheQuestionOutlivesAKill) {
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a note that is a link out of the vault" : "a note");
        e2e::TempVault v("held");
        const fsys::path elsewhere = v.dir / "elsewhere";
        const fsys::path file = linked ? elsewhere / "a.md" : v.vault / "a.md";
        if (linked) {
            fsys::create_directories(elsewhere);
            put_file(file, "# A\n\nhello\n");
            fsys::create_symlink(file, v.vault / "a.md");
        } else {
            v.write("a.md", "# A\n\nhello\n");
        }
        auto app = e2e::PtyApp::start(v.launch(100, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        ASSERT_TRUE(edit_note(*app, "a", "hello")) << app->screen().text();
        app->type("GoMY LINE");
        const std::string theirs = "# A\n\nhello\ntheir line\n";
        put_file(file.parent_path() / ".a.md.other", theirs);
        fsys::rename(file.parent_path() / ".a.md.other", file);
        ASSERT_TRUE(app->wait_text(kQuestion)) << app->screen().text();
        const std::string keys = " and what I typed at the question, word by word";
        e2e::type_on(*app, keys, 65ms);
        // The usual rest after typing, and a tick to copy the text.
        app->look(1200ms);
        ASSERT_TRUE(app->screen().shows(kQuestion)) << app->screen().text();
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(app->wait_exit(5s));
        app.reset();
        EXPECT_EQ(e2e::slurp(file), theirs);

        app = e2e::PtyApp::start(v.launch(100, 30));
        ASSERT_TRUE(app);
        EXPECT_TRUE(app->wait_text("An interrupted save was kept as a draft beside “a.md”."))
            << app->screen().text() << app->err_text();
        EXPECT_EQ(v.read("a (unsaved draft).md"), "# A\n\nhello\n\nMY LINE" + keys);
        EXPECT_EQ(e2e::slurp(file), theirs);
        if (linked) {
            EXPECT_TRUE(fsys::is_symlink(v.vault / "a.md"));
            std::vector<std::string> names;
            for (const auto& e : fsys::directory_iterator(elsewhere)) names.push_back(e.path().filename());
            EXPECT_EQ(names, std::vector<std::string>{"a.md"});
        }
        e2e::quit_cleanly(*app);
    }
}

}  // namespace held_question_test
