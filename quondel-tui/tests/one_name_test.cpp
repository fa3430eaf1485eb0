// One note keeps one name, end to end: another program renames, replaces or deletes the file of a note
// while the user types in it or reads it, and no save makes a second file for the note. A rename is
// followed by the file's identity (also with unsaved text, and after the file was replaced by a new one),
// a deletion is told before anything is written under the old name again, and no save and no rename makes
// a name that differs from another note's (or, for a file that is no note, another file's) only in letter
// case.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/typed_notes.hpp"

namespace one_name_test {

using namespace std::chrono_literals;
namespace fsys = std::filesystem;

using typed_notes::open;

// The notes of the vault folder (below it too), by their vault paths.
std::vector<std::string> notes_of(const e2e::TempVault& v) {
    std::vector<std::string> out;
    for (const auto& e : fsys::recursive_directory_iterator(v.vault)) {
        const std::string rel = fsys::relative(e.path(), v.vault).string();
        if (e.is_regular_file() && rel.ends_with(".md") && rel.front() != '.') out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

constexpr const char* kGone = "was moved away or deleted by another program, so it was not written";

// Another program renames the note typed in while a word is being typed (so its text is unsaved at that
// moment), once, or away and back: the keys go on into the note under the name it has now, its tab and
// its text go with it, and the name it left is never written again.
TEST(OneName, ANoteRenamedWhileItsTextIsUnsavedIsFollowed) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> renames;  // done after key 6, 14, ...
        const char* ends;                                          // where the note lies at the end
    };
    const Case cases[] = {
        {"renamed", {{"a.md", "b.md"}}, "b.md"},
        {"renamed into a folder", {{"a.md", "sub/b.md"}}, "sub/b.md"},
        {"renamed away and back", {{"a.md", "b.md"}, {"b.md", "a.md"}}, "a.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("one-name-typed");
        v.write("a.md", "# A\n\nhello\n");
        v.write("sub/x.md", "# X\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
        app->type("e");
        app->settle();
        app->type("ggA");
        ASSERT_TRUE(app->wait_text("INSERT")) << app->screen().text();
        // A key every 40 ms: the text typed is never left to rest long enough to be saved before the end.
        const std::string typed = " one two three four five six";
        std::size_t keys = 0;
        std::size_t next = 0;
        e2e::type_on(*app, typed, 40ms, [&](const e2e::Screen&) {
            ++keys;
            if (next < c.renames.size() && keys == 6 + 8 * next) {
                fsys::create_directories((v.vault / c.renames[next].second).parent_path());
                fsys::rename(v.vault / c.renames[next].first, v.vault / c.renames[next].second);
                ++next;
            }
        });
        const std::string text = "# A" + typed + "\n\nhello\n";
        EXPECT_TRUE(v.file_becomes(c.ends, text, 10s)) << v.read(c.ends) << app->screen().text();
        app->settle();
        const std::string shown = fsys::path(c.ends).stem().string();
        EXPECT_EQ(app->screen().row(0), " " + shown) << app->screen().text();
        EXPECT_FALSE(app->screen().shows(kGone)) << app->screen().text();
        // Saved again after a while, the note still has one name.
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text(" READ ")) << app->screen().text();
        app->settle();
        EXPECT_EQ(notes_of(v), (std::vector<std::string>{c.ends, "sub/x.md"})) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// Another program deletes the note typed in (its file, or the folder it lies in) just before the user goes
// on typing, every edit of it saved: the save says so before anything is written under its name again,
// whatever the timing. Moved to another name instead, the note is followed there.
TEST(OneName, ANoteDeletedJustBeforeTheUserTypesOnIsToldOfFirst) {
    enum class Act { Remove, RemoveFolder, Move };
    struct Case {
        const char* name;
        const char* file;
        Act act;
    };
    const Case cases[] = {
        {"the file deleted", "a.md", Act::Remove},
        {"its folder deleted", "sub/a.md", Act::RemoveFolder},
        {"the file moved to another name", "a.md", Act::Move},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("one-name-gone");
        v.write(c.file, "# A\n\nhello\n");
        v.write("b.md", "# B\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
        app->type("e");
        app->settle();
        app->type("ggA#one");
        ASSERT_TRUE(v.file_becomes(c.file, "# A#one\n\nhello\n")) << v.read(c.file);
        app->settle();
        const fsys::path at = v.vault / c.file;
        switch (c.act) {
            case Act::Remove:
                fsys::remove(at);
                break;
            case Act::RemoveFolder:
                fsys::remove_all(at.parent_path());
                break;
            case Act::Move:
                fsys::rename(at, v.vault / "c.md");
                break;
        }
        app->type(" two");
        if (c.act == Act::Move) {
            EXPECT_TRUE(v.file_becomes("c.md", "# A#one two\n\nhello\n", 10s)) << v.read("c.md");
            app->settle();
            EXPECT_EQ(app->screen().row(0), " c") << app->screen().text();
            EXPECT_FALSE(app->screen().shows(kGone)) << app->screen().text();
            EXPECT_FALSE(fsys::exists(at));
        } else {
            // Nothing is at the old name until the user was told.
            bool early = false;
            EXPECT_TRUE(app->wait_for([&](const e2e::Screen& s) {
                if (s.shows(kGone)) return true;
                early = early || fsys::exists(at);
                return false;
            })) << app->screen().text();
            EXPECT_FALSE(early) << v.read(c.file);
            // Told, the save tried again writes the text under its name.
            EXPECT_TRUE(v.file_becomes(c.file, "# A#one two\n\nhello\n", 15s)) << v.read(c.file);
        }
        ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// The texts kept of the note at `rel` while it cannot be saved (its snapshots under the program's home, its
// drafts beside it) that hold `typed`.
bool kept_copy(const e2e::TempVault& v, const std::string& typed) {
    std::error_code ec;
    for (const auto& e : fsys::recursive_directory_iterator(v.dir, ec)) {
        const fsys::path& p = e.path();
        const bool snapshot = p.string().starts_with(v.home().string());
        const bool draft = p.filename().string().find("unsaved draft") != std::string::npos;
        if ((snapshot || draft) && e.is_regular_file() && e2e::slurp(p).find(typed) != std::string::npos)
            return true;
    }
    return false;
}

// Another program deletes the note typed in (by its road: rm, rm -rf of its folder, mv out of the vault, a
// script of its own) a while before the user types on. The save says so before anything is written under
// its name; what the user types after that is copied, and the name is not written again at the next key:
// only when the save is tried again, or when the user saves (Ctrl-s).
TEST(OneName, ANoteToldDeletedIsNotWrittenAgainAtTheNextKey) {
    enum class Road { Remove, RemoveFolder, MoveOut, Script };
    struct RoadCase {
        const char* name;
        const char* file;
        Road road;
    };
    const RoadCase roads[] = {
        {"rm", "a.md", Road::Remove},
        {"rm -rf of its folder", "sub/a.md", Road::RemoveFolder},
        {"mv out of the vault", "a.md", Road::MoveOut},
        {"a script's delete", "a.md", Road::Script},
    };
    const std::chrono::milliseconds pauses[] = {0ms, 100ms, 300ms};
    for (const RoadCase& c : roads) {
        for (const std::chrono::milliseconds pause : pauses) {
            SCOPED_TRACE(std::string(c.name) + ", typing resumed after " + std::to_string(pause.count()) +
                         " ms");
            e2e::TempVault v("one-name-told");
            v.write(c.file, "# A\n\nhello\n");
            v.write("b.md", "# B\n");
            e2e::Launch launch = v.launch(110, 30);
            launch.env.emplace_back("QUONDEL_FAULTS", "keyclock");
            auto app = e2e::PtyApp::start(launch);
            ASSERT_TRUE(app);
            ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
            ASSERT_NO_FATAL_FAILURE(open(*app, "a"));
            app->type("e");
            app->settle();
            app->type("ggA#one");
            ASSERT_TRUE(v.file_becomes(c.file, "# A#one\n\nhello\n")) << v.read(c.file);
            app->settle();
            const fsys::path at = v.vault / c.file;
            switch (c.road) {
                case Road::Remove:
                    fsys::remove(at);
                    break;
                case Road::RemoveFolder:
                    fsys::remove_all(at.parent_path());
                    break;
                case Road::MoveOut:
                    fsys::create_directories(v.dir / "away");
                    fsys::rename(at, v.dir / "away" / "a.md");
                    break;
                case Road::Script: {
                    const fsys::path script = v.dir / "tidy.sh";
                    v.write("../tidy.sh", "cd \"$1\" && rm -f -- a.md\n");
                    const std::string run = "sh '" + script.string() + "' '" + v.vault.string() + "'";
                    ASSERT_EQ(std::system(run.c_str()), 0);
                    break;
                }
            }
            if (pause > 0ms) app->look(pause);
            app->type(" two");
            // Nothing is at the old name until the user was told.
            bool early = false;
            ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) {
                if (s.shows(kGone)) return true;
                early = early || fsys::exists(at);
                return false;
            })) << app->screen().text();
            EXPECT_FALSE(early) << v.read(c.file);
            // Typed on after that, the text is copied, and its name stays empty.
            app->type(std::string(e2e::later) + " three");
            const std::string typed = "#one two three";
            ASSERT_TRUE(e2e::becomes([&] { return fsys::exists(at) || kept_copy(v, typed); }))
                << app->screen().text();
            EXPECT_FALSE(fsys::exists(at)) << v.read(c.file) << app->screen().text();
            // The user saves: the note is written under its name.
            app->type("\x13");
            EXPECT_TRUE(v.file_becomes(c.file, "# A#one two three\n\nhello\n")) << v.read(c.file);
            if (c.road == Road::MoveOut) {
                EXPECT_EQ(e2e::slurp(v.dir / "away" / "a.md"), "# A#one\n\nhello\n");
            }
            ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
            e2e::quit_cleanly(*app);
            std::vector<std::string> notes{"b.md", c.file};
            std::sort(notes.begin(), notes.end());
            EXPECT_EQ(notes_of(v), notes);
        }
    }
}

// Two notes with unsaved edits whose files another program deletes at once: both saves say so in one go,
// and the message line, which shows one message at a time, shows the last. Neither name is written again
// before a frame showed its own words; once they were shown, each is written again with its text.
TEST(OneName, NotesDeletedAtOnceAreEachShownGoneBeforeTheirNamesAreWrittenAgain) {
    const std::string names[] = {"a.md", "b.md"};
    for (int attempt = 0; attempt < 5; ++attempt) {
        e2e::TempVault v("one-name-both");
        v.write("a.md", "# A\n");
        v.write("b.md", "# B\n");
        e2e::Launch launch = v.launch(110, 30);
        launch.env.emplace_back("QUONDEL_FAULTS", "edit=a.md,edit=b.md");
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        // The edits are saved once they rested 400 ms: the files go before that, or the run starts again.
        if (v.read("a.md") != "# A\n" || v.read("b.md") != "# B\n") continue;
        for (const std::string& name : names) fsys::remove(v.vault / name);
        if (!app->wait_text(kGone, 5s)) continue;
        bool told[2] = {false, false};
        bool early[2] = {false, false};
        EXPECT_TRUE(app->wait_for(
            [&](const e2e::Screen& s) {
                bool back = true;
                for (std::size_t i = 0; i < 2; ++i) {
                    told[i] = told[i] || s.shows("“" + names[i] + "” " + kGone);
                    const bool there = fsys::exists(v.vault / names[i]);
                    early[i] = early[i] || (there && !told[i]);
                    back = back && there;
                }
                return back;
            },
            40s))
            << app->screen().text();
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_FALSE(early[i]) << names[i] << " was written again before its words were on screen";
            EXPECT_TRUE(v.file_becomes(names[i], "edited\n")) << v.read(names[i]);
        }
        e2e::quit_cleanly(*app);
        EXPECT_EQ(notes_of(v), (std::vector<std::string>{"a.md", "b.md"}));
        return;
    }
    FAIL() << "the edits were saved before the other program deleted their files, five times over";
}

// Another program replaces a note whole (writes a new file beside it and renames that over it), then
// renames it: the note is followed by the identity of the file that replaced it, in the editor (the keys
// go on into it under its new name), in the reading view (its tab, and the tab the next start restores),
// and in a second app on the vault.
TEST(OneName, ANoteReplacedWholeIsFollowedWhenRenamedAfter) {
    enum class Where { Editor, Reading, SecondApp };
    struct Case {
        const char* name;
        Where where;
    };
    const Case cases[] = {
        {"in the editor", Where::Editor},
        {"in the reading view", Where::Reading},
        {"in a second app", Where::SecondApp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("one-name-replaced");
        v.write("sub/n.md", "# N\n\nold\n");
        v.write("b.md", "# B\n");
        auto first = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->wait_text("garden")) << first->screen().text() << first->err_text();
        std::unique_ptr<e2e::PtyApp> second;
        if (c.where == Where::SecondApp) {
            second = e2e::PtyApp::start(v.launch(110, 30));
            ASSERT_TRUE(second);
            ASSERT_TRUE(second->wait_text("garden")) << second->screen().text() << second->err_text();
            ASSERT_NO_FATAL_FAILURE(open(*second, "n"));
        }
        ASSERT_NO_FATAL_FAILURE(open(*first, "n"));
        if (c.where == Where::Editor) {
            first->type("e");
            ASSERT_TRUE(first->wait_text("NORMAL")) << first->screen().text();
        }
        std::vector<e2e::PtyApp*> apps{first.get()};
        if (second) apps.push_back(second.get());
        v.write("sub/n.tmp", "# N\n\nnew\n");
        fsys::rename(v.vault / "sub/n.tmp", v.vault / "sub/n.md");
        for (e2e::PtyApp* app : apps) ASSERT_TRUE(app->wait_text("new")) << app->screen().text();
        fsys::rename(v.vault / "sub/n.md", v.vault / "sub/m.md");
        // A note made at the same moment shows that the change was taken up.
        v.write("zz.md", "# Z\n");
        for (e2e::PtyApp* app : apps) {
            ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
            app->settle();
            EXPECT_EQ(app->screen().row(0), " m") << app->screen().text();
        }
        if (c.where == Where::Editor) {
            first->type("ggA#two");
            EXPECT_TRUE(v.file_becomes("sub/m.md", "# N#two\n\nnew\n", 10s)) << v.read("sub/m.md");
            first->settle();
            EXPECT_FALSE(fsys::exists(v.vault / "sub/n.md"));
            ASSERT_TRUE(e2e::to_reading_view(*first)) << first->screen().text();
        }
        if (second) e2e::quit_cleanly(*second);
        e2e::quit_cleanly(*first);
        if (c.where == Where::Reading) {
            // The next start restores the tab where the note is now.
            auto again = e2e::PtyApp::start(v.launch(110, 30));
            ASSERT_TRUE(again);
            ASSERT_TRUE(again->wait_text("new")) << again->screen().text() << again->err_text();
            EXPECT_EQ(again->screen().row(0), " m") << again->screen().text();
            e2e::quit_cleanly(*again);
        }
        EXPECT_EQ(notes_of(v), (std::vector<std::string>{"b.md", "sub/m.md", "zz.md"}));
    }
}

constexpr const char* kTwin = "another note has that name in another case";

// A file with no extension renamed to a note's name that another note has in another case is refused, as a
// note's rename is: the link to that note keeps leading to it.
TEST(OneName, AFileRenamedToANotesNameInAnotherCaseIsRefused) {
    e2e::TempVault v("one-name-case");
    v.write("README", "read me\n");
    v.write("note.md", "# Note\n");
    v.write("other.md", "See [[NOTE]].\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("other")) << app->screen().text() << app->err_text();
    // The file tree (note, other, README), its last row opened, and renamed there.
    app->type("\t");
    app->type("G\r");
    ASSERT_TRUE(app->wait_text("‹ ›  README")) << app->screen().text();
    app->settle();
    app->type("\x1bOQ");
    ASSERT_TRUE(app->wait_text("Rename file")) << app->screen().text();
    app->settle();
    app->type("NOTE.md\r");
    // The prompt stays up with the reason.
    EXPECT_TRUE(app->wait_text("“README” could not be moved. (another note has that name in"))
        << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Rename file"); }))
        << app->screen().text();
    EXPECT_EQ(v.read("README"), "read me\n");
    EXPECT_FALSE(fsys::exists(v.vault / "NOTE.md"));
    // The link still leads to the note it led to.
    ASSERT_NO_FATAL_FAILURE(open(*app, "note"));
    EXPECT_TRUE(app->wait_text("1 backlink")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// Another program deletes the note typed in and makes a note whose name differs from it only in letter
// case: the save is withheld (and says why) rather than make the old name again beside the new one; what
// was typed is kept, and at quit lies in a draft the program names.
TEST(OneName, ASaveMakesNoNameThatDiffersOnlyInCase) {
    e2e::TempVault v("one-name-case-save");
    v.write("Note.md", "# A\n\nhello\n");
    v.write("b.md", "# B\n");
    auto app = e2e::PtyApp::start(v.launch(220, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(open(*app, "Note"));
    app->type("e");
    app->settle();
    app->type("ggA#one");
    ASSERT_TRUE(v.file_becomes("Note.md", "# A#one\n\nhello\n")) << v.read("Note.md");
    app->settle();
    fsys::remove(v.vault / "Note.md");
    v.write("note.md", "# theirs\n");
    app->type(" two");
    EXPECT_TRUE(app->wait_text(kTwin)) << app->screen().text();
    // Past the next try (5 s later): still no second name.
    app->look(7s);
    EXPECT_FALSE(fsys::exists(v.vault / "Note.md")) << app->screen().text();
    EXPECT_EQ(v.read("note.md"), "# theirs\n");
    ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
    e2e::quit_cleanly(*app);
    EXPECT_FALSE(fsys::exists(v.vault / "Note.md"));
    bool kept = false;
    for (const auto& e : fsys::directory_iterator(v.vault)) {
        if (e.path().filename().string().find("unsaved draft") != std::string::npos)
            kept = kept || e2e::slurp(e.path()).find("#one two") != std::string::npos;
    }
    EXPECT_TRUE(kept);
}

constexpr const char* kFileTwin = "another file has that name in another case";

// Two files that are no notes keep names that differ in more than letter case too: a file renamed to
// another file's name in another case is refused, and a script another program deleted and made again
// in another case is not saved under its old name beside the new one, not even when its save is tried
// again.
TEST(OneName, NoFileIsRenamedOrSavedToAnotherFilesNameInAnotherCase) {
    {
        SCOPED_TRACE("a rename");
        e2e::TempVault v("one-name-file-case");
        v.write("photo.png", "not really a picture\n");
        v.write("note.md", "# Note\n");
        v.write("zz-readme", "read me\n");
        auto app = e2e::PtyApp::start(v.launch(110, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("note")) << app->screen().text() << app->err_text();
        app->type("\t");
        app->type("G\r");
        ASSERT_TRUE(app->wait_text("‹ ›  zz-readme")) << app->screen().text();
        app->settle();
        app->type("\x1bOQ");
        ASSERT_TRUE(app->wait_text("Rename file")) << app->screen().text();
        app->settle();
        app->type("Photo.png\r");
        EXPECT_TRUE(app->wait_text("“zz-readme” could not be moved. (another file has that name"))
            << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Rename file"); }))
            << app->screen().text();
        EXPECT_EQ(v.read("zz-readme"), "read me\n");
        EXPECT_FALSE(fsys::exists(v.vault / "Photo.png"));
        EXPECT_EQ(v.read("photo.png"), "not really a picture\n");
        e2e::quit_cleanly(*app);
    }
    {
        SCOPED_TRACE("a save");
        e2e::TempVault v("one-name-file-case-save");
        v.write("Say.py", "print('hello')\n");
        v.write("b.md", "# B\n");
        auto app = e2e::PtyApp::start(v.launch(220, 30));
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(open(*app, "Say"));
        app->type("e");
        app->settle();
        app->type("ggA#one");
        ASSERT_TRUE(v.file_becomes("Say.py", "print('hello')#one\n")) << v.read("Say.py");
        app->settle();
        fsys::remove(v.vault / "Say.py");
        v.write("say.py", "print('theirs')\n");
        app->type(" two");
        EXPECT_TRUE(app->wait_text(kFileTwin)) << app->screen().text();
        // Past the next try (5 s later): still no second name.
        app->look(7s);
        EXPECT_FALSE(fsys::exists(v.vault / "Say.py")) << app->screen().text();
        EXPECT_EQ(v.read("say.py"), "print('theirs')\n");
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(app->wait_text(" READ ")) << app->screen().text();
        app->type("q");
        if (app->wait_text("Quit anyway", 3s)) app->type("y");
        (void)app->wait_exit(10s);
        EXPECT_FALSE(fsys::exists(v.vault / "Say.py"));
    }
}

}  // namespace one_name_test
