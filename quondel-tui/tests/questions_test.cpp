// The questions that must be seen before they are answered, end to end: the quit question after a resize,
// and the question about a note that another program replaced while it had an unsaved edit here, which
// keys typed for what it replaced never answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace questions_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

// A home of its own and a vault with one note, a.md.
struct Vault : e2e::TempVault {
    Vault() : TempVault("questions", "vault") { write("a.md", "# A\n\nhello\n"); }
    e2e::Launch launch(std::string faults) const {
        e2e::Launch l = TempVault::launch(80, 24);
        l.env.emplace_back("QUONDEL_FAULTS", std::move(faults));
        return l;
    }
    std::string note() const { return read("a.md"); }
    // Another program replaces the note whole, as editors and sync tools do: a new file renamed over it.
    void replace(std::string_view bytes) const {
        write(".a.md.other", bytes);
        fsys::rename(vault / ".a.md.other", vault / "a.md");
    }
};

bool running(e2e::PtyApp& app) {
    return app.wait_for([](const e2e::Screen& s) {
        return s.alt_screen() && s.text().find_first_not_of('\n') != std::string::npos;
    });
}

// Opens "a.md" through the quick switcher and turns to its editor once `shown` is on screen: whether it got
// there.
bool edit_note_a(e2e::PtyApp& app, std::string_view shown) {
    app.type("\x0f");  // Ctrl-o: the quick switcher
    if (!app.wait_text("Quick switcher")) return false;
    app.type("a");
    app.settle();
    app.type("\r");
    if (!app.wait_text(shown)) return false;
    app.type("e");
    app.settle();
    return true;
}

TEST(Questions, AResizeVoidsTheQuitQuestionUntilItIsDrawnAgain) {
    Vault setup;
    auto app = e2e::PtyApp::start(setup.launch("edit,writes,keyclock"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type("q");
    ASSERT_TRUE(app->wait_text("Not quit: not all could be saved"));
    ASSERT_TRUE(app->wait_text("Quitting now loses"));
    app->settle(std::chrono::milliseconds(300));  // drawn and confirmed at this size
    // Too small for the question: the frame shows only the too-small text, and y does nothing there.
    app->resize(29, 10);
    ASSERT_TRUE(app->wait_text("Terminal too small"));
    // Each y is typed alone, a second after the key before, and a second passes after it: on a question
    // that could be seen it would quit.
    for (int i = 0; i < 3; ++i) {
        app->type(std::string(e2e::later) + "y" + std::string(e2e::later));
        EXPECT_FALSE(app->wait_exit(std::chrono::milliseconds(300)));
    }
    EXPECT_TRUE(app->screen().shows("Not quit: not all could be")) << app->screen().text();
    // Drawn again at a size that shows it: now y quits, and the note keeps its old text.
    app->resize(80, 24);
    ASSERT_TRUE(app->wait_text("Quit anyway"));
    // Quitting anyway drops the edit: y typed alone once it was on screen a moment, acting once no key
    // followed it.
    std::optional<e2e::Exit> exit;
    // The first "quit anyway" goes on to what the quit had not tried yet: the settings cannot be written
    // either, so the question comes again, naming them; the second quits.
    ASSERT_TRUE(e2e::answer_held(*app, "y", [&] {
        return app->screen().shows("settings and the open tabs");
    })) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "y", [&] { return (exit = app->wait_exit(0ms)).has_value(); }))
        << app->screen().text();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(setup.note(), "# A\n\nhello\n");
}

// The note has an edit made here that is not saved yet (as if just typed) when another program replaces
// it: the question comes up, the file keeps the other program's bytes until it is answered, and the
// answer decides which text stays.
TEST(Questions, ANoteChangedOnDiskWhileEditedAsksFirst) {
    struct Case {
        const char* name;
        const char* key;
        std::string file_after;
    };
    const Case cases[] = {
        {"overwrite keeps the text made here", "o", "edited\n"},
        {"reload takes the other program's text", "r", "theirs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit is saved after it rested 400 ms; a replacement that comes later meets a saved note and
        // asks nothing, so a run that lost that race starts again.
        std::unique_ptr<e2e::PtyApp> app;
        std::unique_ptr<Vault> setup;
        for (int attempt = 0; attempt < 5 && !app; ++attempt) {
            setup = std::make_unique<Vault>();
            app = e2e::PtyApp::start(setup->launch("edit"));
            ASSERT_TRUE(app);
            ASSERT_TRUE(running(*app)) << app->err_text();
            setup->replace("theirs\n");
            if (!app->wait_text("File changed on disk", 3s)) app.reset();
        }
        ASSERT_TRUE(app) << "the edit was saved before the other program wrote, five times over";
        const std::string shown = app->screen().text();
        EXPECT_TRUE(app->screen().shows("was changed by another program")) << shown;
        EXPECT_TRUE(app->screen().shows("Reload")) << shown;
        EXPECT_TRUE(app->screen().shows("Overwrite")) << shown;
        // Unanswered, nothing is written over the other program's text.
        app->settle(std::chrono::milliseconds(700));
        EXPECT_EQ(setup->note(), "theirs\n");
        ASSERT_TRUE(e2e::answer(*app, c.key, [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        // The answer's text is the note's now: on disk after a save, and in its reading page.
        EXPECT_TRUE(app->wait_for([&](const e2e::Screen&) { return setup->note() == c.file_after; }, 5s))
            << setup->note();
        app->type("\x0f");  // Ctrl-o: the quick switcher
        ASSERT_TRUE(app->wait_text("Quick switcher"));
        app->type("a");
        app->settle();
        app->type("\r");
        const std::string first_line = c.file_after.substr(0, c.file_after.size() - 1);
        EXPECT_TRUE(app->wait_text(first_line)) << app->screen().text();
        app->type("q");
        const auto exit = app->wait_exit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
        EXPECT_EQ(setup->note(), c.file_after);
    }
}

// Two notes with long names (their paths live on the heap) are held at once: each answer acts on the note
// its question named, the next question follows, and nothing is left held.
TEST(Questions, TwoHeldNotesAreAskedAboutInTurn) {
    const std::string first = "notes/My first test note.md";
    const std::string second = "notes/My second test note.md";
    std::unique_ptr<e2e::PtyApp> app;
    std::unique_ptr<Vault> setup;
    for (int attempt = 0; attempt < 5 && !app; ++attempt) {
        setup = std::make_unique<Vault>();
        setup->write(first, "# One\n");
        setup->write(second, "# Two\n");
        app = e2e::PtyApp::start(setup->launch("edit=" + first + ",edit=" + second));
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        setup->write(first, "theirs 1\n");
        setup->write(second, "theirs 2\n");
        if (!app->wait_text("File changed on disk", 3s)) app.reset();
    }
    ASSERT_TRUE(app) << "the edits were saved before the other program wrote, five times over";
    ASSERT_TRUE(app->wait_text("My first test note")) << app->screen().text();
    // The answer counts once the first question is gone; the next one may take a frame or two to come, and
    // a key typed again before it shows would answer it.
    const auto first_gone = [&] {
        return app->screen().shows("My second test note") || !app->screen().shows("My first test note");
    };
    ASSERT_TRUE(e2e::answer(*app, "r", first_gone)) << app->screen().text() << app->err_text();
    ASSERT_TRUE(app->wait_text("My second test note")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("could not be read")) << app->screen().text();
    ASSERT_TRUE(e2e::answer(*app, "o", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(setup->file_becomes(second, "edited\n")) << setup->read(second);
    EXPECT_EQ(setup->read(first), "theirs 1\n");
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0})) << app->err_text();
    EXPECT_EQ(setup->read(first), "theirs 1\n");
    EXPECT_EQ(setup->read(second), "edited\n");
}

// The snapshot texts kept for the note named `name` in the program's recovery folder.
std::vector<std::string> snapshot_texts(const e2e::TempVault& v, std::string_view name) {
    std::vector<std::string> texts;
    const fsys::path recovery = v.home() / ".local" / "share" / "Quondel" / "recovery";
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(recovery, ec); !ec && it != fsys::end(it);
         it.increment(ec)) {
        if (it->is_regular_file() && it->path().parent_path().filename() == name &&
            it->path().extension() == ".md")
            texts.push_back(e2e::slurp(it->path()));
    }
    return texts;
}

bool holds(const std::vector<std::string>& texts, std::string_view text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The user types on (into the quick switcher) while another program replaces the note they just edited:
// the question that comes up over the switcher takes none of the keys typed for the switcher, which the
// switcher gets, also after a pause. Esc turns to the question (the switcher stays, with its text), and a key
// typed once the keyboard was quiet answers it. Whichever text the answer drops is kept as a snapshot of
// the note, and nothing new appears in the vault.
TEST(Questions, KeysTypedForWhatTheQuestionReplacedAnswerNothing) {
    struct Case {
        const char* name;
        const char* key;
        bool mine_stays;  // overwrite keeps the edit made here; reload takes the other program's text
    };
    const Case cases[] = {
        {"overwrite", "o", true},
        {"reload", "r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<e2e::PtyApp> app;
        std::unique_ptr<e2e::TempVault> v;
        // The edit is saved after it rested 400 ms; a replacement that comes later meets a saved note and
        // asks nothing, so a run that lost that race starts again.
        for (int attempt = 0; attempt < 5 && !app; ++attempt) {
            v = std::make_unique<e2e::TempVault>("questions", "vault");
            v->write("x.md", "# x\n\nhello\n");
            app = e2e::PtyApp::start(v->launch(80, 24));
            ASSERT_TRUE(app);
            ASSERT_TRUE(running(*app)) << app->err_text();
            app->type("\x0f");  // Ctrl-o
            ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
            app->type("x");
            app->settle();
            app->type("\r");
            ASSERT_TRUE(app->wait_text("hello")) << app->screen().text();
            app->type("i");
            app->settle();
            // Esc, Esc to the reading view, Ctrl-o: the quick switcher (each key alone, never read as Alt).
            app->type("MINE \x1b");
            app->look(60ms);
            app->type("\x1b");
            app->look(60ms);
            app->type("\x0f");
            if (!app->wait_text("Quick switcher", 200ms)) {
                app.reset();
                continue;
            }
            v->write(".x.md.other", "theirs\n");
            fsys::rename(v->vault / ".x.md.other", v->vault / "x.md");
            if (!app->wait_text("File changed on disk", 3s) || v->read("x.md") != "theirs\n") app.reset();
        }
        ASSERT_TRUE(app) << "the edit was saved before the other program wrote, five times over";
        // Typed on for the switcher, as a user who has not looked up yet does, with a pause.
        app->type("w");
        e2e::keep_still(*app);
        app->type("or");
        app->settle(std::chrono::milliseconds(800));
        EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Esc or a click turns to this.")) << app->screen().text();
        EXPECT_EQ(v->read("x.md"), "theirs\n");
        app->type("\x1b");  // turns to the question
        ASSERT_TRUE(e2e::answer(*app, c.key, [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        const std::string mine = "MINE # x\n\nhello\n";
        EXPECT_TRUE(v->file_becomes("x.md", c.mine_stays ? mine : std::string("theirs\n")))
            << v->read("x.md");
        // The dropped text is among the note's snapshots.
        const std::string dropped = c.mine_stays ? "theirs\n" : mine;
        EXPECT_TRUE(e2e::becomes([&] { return holds(snapshot_texts(*v, "x.md"), dropped); }))
            << snapshot_texts(*v, "x.md").size();
        // The switcher got the keys typed for it.
        EXPECT_TRUE(app->screen().shows("› wor")) << app->screen().text();
        app->type("\x1b");  // the switcher
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
            << app->screen().text();
        e2e::quit_cleanly(*app);
        std::vector<std::string> names;
        for (const auto& entry : fsys::directory_iterator(v->vault)) names.push_back(entry.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"x.md"});
    }
}

// The user goes on typing into the note in its editor while another program adds a line to it: the
// question that comes up over the editor takes no key while the user types, neither typing on (a key every
// 65 ms for over 3 s), a key held down (the same byte every 33 ms, as a terminal repeats it) nor typing
// with a pause to think (0.6 s, and then words with an o, an r, an e and an x in them). Every key goes on
// into the note's text held here, which waits unsaved. Esc leaves the editor's insert mode and turns to
// the question; a key typed once the keyboard was quiet answers it: Overwrite writes every key typed,
// Reload keeps the other program's text and every key typed in a snapshot.
TEST(Questions, TypingOnNeverAnswersTheChangedOnDiskQuestion) {
    struct Case {
        const char* name;
        std::string keys;
        std::chrono::milliseconds every;
        std::size_t pause_after;  // the keys typed before the pause; all: none
        const char* answer;
    };
    const std::string words = " and the rest of my sentence, a note of the day: ";
    const Case cases[] = {
        {"typing on", " rest of my sentence, and the words go on for a while yet, or more", 65ms,
         std::string::npos, "o"},
        {"a key held down", std::string(95, 'o'), 33ms, std::string::npos, "o"},
        {"a pause, then overwrite", words + "for example, hours", 70ms, words.size(), "o"},
        {"a pause, then reload", words + "for example, hours", 70ms, words.size(), "r"},
    };
    const std::string theirs = "# A\n\nhello\ntheir line\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vault setup;
        auto app = e2e::PtyApp::start(setup.launch(""));
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        ASSERT_TRUE(edit_note_a(*app, "hello")) << app->screen().text();
        app->type("GoMY IMPORTANT LINE");
        setup.replace(theirs);
        // Typed on: the edit is never saved, and the question comes up while the keys come.
        bool asked = false, answered = false;
        auto watch = [&](const e2e::Screen& s) {
            const bool shown = s.shows("File changed on disk");
            answered = answered || (asked && !shown);
            asked = asked || shown;
        };
        const std::string_view keys = c.keys;
        e2e::type_on(*app, keys.substr(0, c.pause_after), c.every, watch);
        if (c.pause_after < keys.size()) {
            ASSERT_TRUE(asked) << app->screen().text();
            app->look(600ms);
            e2e::type_on(*app, keys.substr(c.pause_after), c.every, watch);
        }
        ASSERT_TRUE(asked) << app->screen().text();
        EXPECT_FALSE(answered) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Esc or a click turns to this.")) << app->screen().text();
        EXPECT_EQ(setup.note(), theirs);
        // The editor's last line is the empty one after the last line end: the line went below it, and
        // every key typed after it.
        const std::string mine = "# A\n\nhello\n\nMY IMPORTANT LINE" + c.keys;
        app->type("\x1b");
        ASSERT_TRUE(e2e::answer(*app, c.answer, [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        if (*c.answer == 'o') {
            EXPECT_TRUE(setup.file_becomes("a.md", mine)) << ::testing::PrintToString(setup.note());
        } else {
            EXPECT_TRUE(e2e::becomes([&] { return holds(snapshot_texts(setup, "a.md"), mine); }))
                << snapshot_texts(setup, "a.md").size();
            EXPECT_EQ(setup.note(), theirs);
        }
        // From the editor's normal mode to the reading view; the q waits for it, or a slow machine reads
        // the two keys as one Alt-q.
        app->type("\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows(" READ "); }))
            << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// An Esc, and the next key only once the program has taken it (the screen changed: the editor's mode, or
// the question turned to): typed at once after the Esc, a busy machine reads the two as one Alt key and the
// Esc is lost.
void escape(e2e::PtyApp& app) {
    app.settle();
    const std::string before = app.screen().text();
    app.type("\x1b");
    ASSERT_TRUE(app.wait_for([&](const e2e::Screen& s) { return s.text() != before; }))
        << app.screen().text();
    app.settle();
}

// Turning to a question counts for that question only. The user turns to the first question about the
// note and answers it, then edits the note again, and another program rewrites it again: the second
// question, about the same note, stands aside like the first, in the editor and in the find line alike.
// Keys typed after a pause of more than the quiet wait go on into the text and answer nothing (an `o` in
// "word" would overwrite, an `r` reload).
TEST(Questions, EachNewQuestionAboutTheSameNoteStandsAsideAgain) {
    struct Case {
        const char* name;
        const char* to_text;  // from the editor's normal mode to where the second question comes
    };
    const Case cases[] = {{"in the editor", ""}, {"in the find line", "\x1b\x1b/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vault setup;
        auto app = e2e::PtyApp::start(setup.launch("keyclock"));
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        ASSERT_TRUE(edit_note_a(*app, "hello")) << app->screen().text();
        app->type("GoA");
        setup.replace("# A\n\nhello\nfirst of theirs\n");
        ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
        app->type("a");
        app->settle(std::chrono::milliseconds(300));
        EXPECT_TRUE(app->screen().shows("Esc or a click turns to this.")) << app->screen().text();
        ASSERT_NO_FATAL_FAILURE(escape(*app));
        ASSERT_TRUE(e2e::answer_held(*app, "o", [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        ASSERT_TRUE(setup.file_becomes("a.md", "# A\n\nhello\n\nAa")) << setup.note();
        // Edited again, and rewritten again while the user is at the text.
        app->type("oB");
        for (const char* k = c.to_text; *k != 0; ++k) {
            app->type(std::string_view(k, 1));
            app->look(60ms);
        }
        const std::string theirs = "# A\n\nhello\nsecond of theirs\n";
        setup.replace(theirs);
        ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
        app->type("b");
        app->type(std::string(e2e::later) + "word");
        app->settle(std::chrono::milliseconds(300));
        EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Esc or a click turns to this.")) << app->screen().text();
        EXPECT_EQ(setup.note(), theirs);
        if (*c.to_text != 0) {
            EXPECT_TRUE(app->screen().shows("bword")) << app->screen().text();  // in the find line
        }
        ASSERT_NO_FATAL_FAILURE(escape(*app));
        ASSERT_TRUE(e2e::answer_held(*app, "o", [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        const char* mine = *c.to_text == 0 ? "# A\n\nhello\n\nAa\nBbword" : "# A\n\nhello\n\nAa\nB";
        EXPECT_TRUE(setup.file_becomes("a.md", mine)) << setup.note();
        ASSERT_TRUE(e2e::to_reading_view(*app, *c.to_text != 0 ? "bword" : "")) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// While the question stands aside, the line being typed stays in sight: the box is drawn above or below
// it, wherever that line is on the screen.
TEST(Questions, TheLineBeingTypedStaysInSightBesideTheQuestion) {
    for (int lines : {6, 10, 16}) {
        SCOPED_TRACE(lines);
        Vault setup;
        std::string text = "# A\n\n";
        for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\n";
        setup.write("a.md", text);
        auto app = e2e::PtyApp::start(setup.launch(""));
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        ASSERT_TRUE(edit_note_a(*app, "line 1")) << app->screen().text();
        app->type("GoTyped here");
        setup.replace(text + "theirs\n");
        ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
        e2e::type_on(*app, " and on", 60ms);
        EXPECT_TRUE(app->wait_text("Typed here and on")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Esc or a click turns to this.")) << app->screen().text();
        app->type("\x1b");
        ASSERT_TRUE(e2e::answer(*app, "r", [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// A paragraph being typed that wraps over many rows stays in sight whole beside the question where the
// screen has room for it, and the question keeps its key line, cut to the room left.
TEST(Questions, TheParagraphBeingTypedStaysInSightBesideTheQuestion) {
    struct Case {
        std::uint16_t cols, rows;
        int lines;  // above the paragraph
        int words;  // of the paragraph
    };
    const Case cases[] = {{60, 20, 8, 30}, {80, 24, 4, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        Vault setup;
        std::string text = "# A\n\n";
        for (int i = 1; i <= c.lines; ++i) text += "line " + std::to_string(i) + "\n";
        setup.write("a.md", text);
        e2e::Launch launch = setup.launch("");
        launch.cols = c.cols;
        launch.rows = c.rows;
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        ASSERT_TRUE(edit_note_a(*app, "line 1")) << app->screen().text();
        std::vector<std::string> words;
        std::string paragraph;
        for (int i = 1; i <= c.words; ++i) {
            words.push_back("w" + std::to_string(100 + i));
            paragraph += words.back() + " ";
        }
        app->type("Go" + paragraph);
        ASSERT_TRUE(app->wait_text(words.back())) << app->screen().text();
        setup.replace(text + "theirs\n");
        ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
        e2e::type_on(*app, "and on", 60ms);
        // The last keys are drawn when the program comes to them, later on a busy machine.
        EXPECT_TRUE(app->wait_text("and on")) << app->screen().text();
        app->settle();
        const e2e::Screen& s = app->screen();
        EXPECT_TRUE(s.shows("Esc or a click turns to this.") || s.shows("turns to")) << s.text();
        EXPECT_TRUE(s.shows("Reload") && s.shows("Overwrite")) << s.text();
        for (const std::string& w : words) EXPECT_TRUE(s.shows(w)) << w << "\n" << s.text();
        EXPECT_TRUE(s.shows("and on")) << s.text();
        app->type("\x1b");
        ASSERT_TRUE(e2e::answer(*app, "r", [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// The row of the screen showing `text`, if one does.
std::optional<std::uint16_t> row_of(const e2e::Screen& s, std::string_view text) {
    for (std::uint16_t y = 0; y < s.rows(); ++y) {
        if (s.row(y).find(text) != std::string::npos) return y;
    }
    return std::nullopt;
}

// The note has an unsaved edit that cannot be saved (every write fails), and the user is typing into a
// prompt, picker or find line they opened when another program rewrites it: the question that comes up stands
// aside, laid out clear of the line the user types on, which stays in sight with the cursor on it while the
// keys go on into it.
TEST(Questions, ThePromptsInputLineStaysInSightBesideTheQuestion) {
    struct Case {
        const char* name;
        const char* open;  // the keys that open it
        const char* shown;
        const char* typed;  // the input line once "Meet more" is typed
    };
    const Case cases[] = {
        {"the quick switcher", "\x0f", "Quick switcher", "› Meet more"},
        {"the command palette", "\x10", "Command palette", "› Meet more"},
        {"the rename prompt", "\x1bOQ", "Rename", "› Meet more"},
        {"the find line", "/", "Find:", "Find: Meet more"},
    };
    // On 12 rows the question shows as much as fits below the input line, and its key line.
    for (const std::uint16_t rows : {24, 12}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(rows) + " rows");
            Vault setup;
            e2e::Launch launch = setup.launch("edit,writes");
            launch.rows = rows;
            auto app = e2e::PtyApp::start(launch);
            ASSERT_TRUE(app);
            ASSERT_TRUE(running(*app)) << app->err_text();
            app->type(c.open);
            ASSERT_TRUE(app->wait_text(c.shown)) << app->screen().text();
            e2e::type_on(*app, "Meet", 60ms);
            setup.replace("theirs\n");
            ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
            e2e::type_on(*app, " more", 60ms);
            app->settle(std::chrono::milliseconds(200));
            const e2e::Screen& s = app->screen();
            EXPECT_TRUE(s.shows(rows > 12 ? "Esc or a click turns to" : "was changed by another"))
                << s.text();
            EXPECT_TRUE(s.shows("Reload") && s.shows("Overwrite")) << s.text();
            const std::optional<std::uint16_t> typed = row_of(s, c.typed);
            EXPECT_TRUE(typed) << s.text();
            EXPECT_TRUE(s.cursor_visible()) << s.text();
            EXPECT_EQ(s.cursor().second, typed.value_or(rows)) << s.text();
            EXPECT_EQ(setup.note(), "theirs\n");
        }
    }
}

}  // namespace questions_test
