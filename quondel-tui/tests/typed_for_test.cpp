// A key does what the user typed it for, end to end: what the program puts up by itself (the question about
// a note changed on disk, a git failure's notice, the merge's conflicts, the name a commit asks for) takes
// no key of a run of typing the user began before it was shown, and no answer from a key typed with others.
// `:` and Ctrl-o open the user's own picker over it, which gets the command typed, and Enter in the user's
// picker with a held file's question behind it says what comes first.
//
// The program runs on the held keys' clock (QUONDEL_FAULTS=keyclock): keys sent in one write are one run,
// and `e2e::later` between two writes makes two runs a second apart, whatever the machine's load; the
// harness's own pauses only wait for the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/beside_remote.hpp"
#include "support/held_keys.hpp"
#include "support/model_chat.hpp"
#include "support/remote_app.hpp"

namespace typed_for_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

using held_keys::running;
using held_keys::still;

// A vault with one note, a.md, which another program rewrites while it has an edit here.
struct Held : held_keys::Note {
    Held() : held_keys::Note("typed-for") {}
};

// Words typed into a.md's editor, the file rewritten meanwhile: the question stands aside while the words
// go on, Esc turns to it, and a second passes with it on screen.
std::unique_ptr<e2e::PtyApp> at_the_question(const Held& v, const std::string& words) {
    auto app = e2e::PtyApp::start(v.held_launch());
    if (!app || !running(*app)) return nullptr;
    app->type("\x0f");
    if (!app->wait_text("Quick switcher")) return nullptr;
    app->type("a");
    app->settle();
    app->type("\r");
    if (!app->wait_text("hello")) return nullptr;
    app->type("e");
    app->settle();
    app->type("GoMY WORDS");
    v.replace("# A\n\nhello\nOUTSIDE LINE\n");
    e2e::type_on(*app, words, 40ms);
    if (!app->wait_text("File changed on disk")) return nullptr;
    app->type("\x1b");  // leaves the text: the editor's normal mode
    if (!app->wait_text("NORMAL")) return nullptr;
    app->type(std::string(e2e::later) + "\x1b");  // turns to the question
    if (!app->wait_for([](const e2e::Screen& s) { return !s.shows("Esc or a click turns to this."); }))
        return nullptr;
    app->settle();
    return app;
}

// At the changed-on-disk question, a palette command typed at a normal pace opens the palette with the
// command's name in it: its `r` (Reload) or `o` (Overwrite) answers nothing, and the `:` is not swallowed.
// Closed, the palette leaves the question, standing aside for the editor again; turned to, a key typed alone
// answers it: Overwrite keeps every word.
TEST(TypedFor, APaletteCommandTypedAtTheChangedOnDiskQuestionAnswersNothing) {
    struct Case {
        const char* name;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"its r would reload", ":Search", "› Search"},
        {"its o would overwrite", ":Toggle reading", "› Toggle reading"},
    };
    const std::string words = " one two three four five six seven eight nine ten";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held v;
        auto app = at_the_question(v, words);
        ASSERT_TRUE(app) << (app ? app->screen().text() : "");
        app->type(std::string(e2e::later) + c.typed);
        app->settle(300ms);
        EXPECT_TRUE(app->wait_text(c.shown)) << app->screen().text();
        still(*app, 700ms);
        EXPECT_EQ(v.read("a.md"), "# A\n\nhello\nOUTSIDE LINE\n");
        app->type("\x1b");  // the palette closes; the question is there still
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Command palette"); }))
            << app->screen().text();
        EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
        // Over the editor again, it stands aside; Esc turns to it, and a key typed alone answers it.
        app->type(std::string(e2e::later) + "\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
            return !s.shows("Esc or a click turns to this.");
        })) << app->screen().text();
        ASSERT_TRUE(e2e::answer_held(*app, "o", [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        EXPECT_TRUE(v.file_becomes("a.md", "# A\n\nhello\n\nMY WORDS" + words)) << v.read("a.md");
        ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// Ctrl-o the moment the question came up over the reading view opens the quick switcher, which takes what
// is typed next, also after a pause: "wo", a second, "rder" answer nothing.
TEST(TypedFor, CtrlORightAsTheQuestionCameOpensTheSwitcher) {
    Held v;
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app));
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher"));
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("hello"));
    app->type("e");
    app->settle();
    app->type("GoMY WORDS\x1b");
    ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
    app->type("\x1b");  // to the reading view
    ASSERT_TRUE(app->wait_text(" READ ")) << app->screen().text();
    v.replace("# A\n\nhello\nOUTSIDE LINE\n");
    ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
    app->type("\x0fwo");
    ASSERT_TRUE(app->wait_text("› wo")) << app->screen().text();
    app->type(std::string(e2e::later) + "rder");
    EXPECT_TRUE(app->wait_text("› worder")) << app->screen().text();
    still(*app, 700ms);
    EXPECT_EQ(v.read("a.md"), "# A\n\nhello\nOUTSIDE LINE\n");
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "o", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text();
    EXPECT_TRUE(v.file_becomes("a.md", "# A\n\nhello\n\nMY WORDS")) << v.read("a.md");
    ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// An answer acts on the version of the file its question showed: Overwrite typed while version 2 was on
// disk does not write over version 3, which another program wrote before the answer acted; the question is
// asked again, and answered again, overwrites version 3 (which a snapshot keeps).
TEST(TypedFor, AnAnswerActsOnlyOnTheVersionItsQuestionShowed) {
    Held v;
    const std::string words = " one two";
    auto app = at_the_question(v, words);
    ASSERT_TRUE(app) << (app ? app->screen().text() : "");
    app->type(std::string(e2e::later) + "o");
    app->settle();
    v.replace("# A\n\nversion 3\n");
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_EQ(v.read("a.md"), "# A\n\nversion 3\n");
    EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "o", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text();
    EXPECT_TRUE(v.file_becomes("a.md", "# A\n\nhello\n\nMY WORDS" + words)) << v.read("a.md");
}

// Enter in the user's own quick switcher, palette or rename prompt while a held file's question stands aside
// for it brings the question, which comes first, to the front (saying so on the message line), and the
// picker or prompt stays with its text.
TEST(TypedFor, EnterInTheUsersPickerWithAHeldFileBehindBringsTheQuestionForward) {
    struct Case {
        const char* name;
        const char* open;
        const char* shown;
        const char* typed;
    };
    const Case cases[] = {
        {"the quick switcher", "\x0f", "Quick switcher", "› a"},
        {"the command palette", "\x10", "Command palette", "› a"},
        {"the rename prompt", "\x1bOQ", "Rename", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held v;
        e2e::Launch l = v.launch(80, 24);
        l.env.emplace_back("QUONDEL_FAULTS", "edit,writes");
        auto app = e2e::PtyApp::start(l);
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        app->type(c.open);
        ASSERT_TRUE(app->wait_text(c.shown)) << app->screen().text();
        if (*c.open != '\x1b') app->type("a");
        v.replace("theirs\n");
        ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
        still(*app, 700ms);
        ASSERT_TRUE(app->screen().shows("Esc or a click turns to this.")) << app->screen().text();
        app->type("\r");
        // The question comes first: it no longer stands aside, and has the keys.
        EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) {
            return !s.shows("Esc or a click turns to this.");
        })) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows(c.shown)) << app->screen().text();
        EXPECT_TRUE(app->screen().shows(c.typed)) << app->screen().text();
        EXPECT_EQ(v.read("a.md"), "theirs\n");
    }
}

// A vault in a git repository whose branch follows "main" of a bare repository in a folder beside it.
struct Repo : e2e::TempVault {
    Repo() : TempVault("typed-for-git", "garden") {
        bare = dir / "origin.git";
        git_at(dir, "init -q --bare -b main '" + bare.string() + "'");
        git_at(dir, "init -q -b main '" + vault.string() + "'");
        git("config user.name Ann");
        git("config user.email ann@example.org");
        write("a.md", "# A\n\nfirst\n");
        git("add -A");
        git("commit -q -m first");
        git("remote add origin '" + bare.string() + "'");
        git("push -q -u origin main");
    }
    std::string on_server() const { return git("--git-dir='" + bare.string() + "' rev-parse main"); }
    // The program with the Git view of the right sidebar focused, once a.md shows `shown`.
    std::unique_ptr<e2e::PtyApp> start(std::string_view shown = "first") const {
        e2e::Launch l = launch(100, 30);
        l.env.emplace_back("QUONDEL_FAULTS", "keyclock");
        auto app = e2e::PtyApp::start(l);
        if (!app) return app;
        if (!app->wait_text(shown)) ADD_FAILURE() << app->screen().text() << app->err_text();
        app->type("B");
        app->type("\x17l");
        app->type("llll");
        if (!app->wait_text("± Git")) ADD_FAILURE() << app->screen().text();
        return app;
    }
    fsys::path bare;
};

// The name a commit asks for comes up by itself after the commit's Enter: what is typed the moment it shows
// is no command of the Git view beneath it. `Pat Doe` pushes nothing, `x` closes no tab.
TEST(TypedFor, KeysTypedAsTheCommitsNameBoxComesRunNoCommand) {
    struct Case {
        const char* name;
        const char* typed;
    };
    const Case cases[] = {{"a name with a P", "Pat Doe"}, {"an x", "x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repo setup;
        setup.write("b.md", "# B\n");
        setup.git("add -A");
        setup.git("commit -q -m b");
        ASSERT_NE(setup.git("config --unset user.name"), "<failed>");
        ASSERT_NE(setup.git("config --unset user.email"), "<failed>");
        const std::string served = setup.on_server();
        setup.write("c.md", "# C\n");
        auto app = setup.start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("A c.md")) << app->screen().text();
        app->type("c");
        ASSERT_TRUE(app->wait_text("Commit message")) << app->screen().text();
        app->type("add c\r");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows("Your name"); }, 10s))
            << app->screen().text();
        app->type(c.typed);  // in the run of the commit's Enter
        still(*app, 1500ms);
        EXPECT_EQ(setup.on_server(), served);
        EXPECT_TRUE(app->screen().shows("‹ ›  a")) << app->screen().text();  // a.md's tab
        EXPECT_TRUE(app->screen().shows("Your name")) << app->screen().text();
        app->type(std::string(e2e::later) + "\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Your name"); }))
            << app->screen().text();
        still(*app, 700ms);
        EXPECT_EQ(setup.on_server(), served);
        e2e::quit_cleanly(*app);
    }
}

// The e-mail box comes by itself after the name's Enter: what was typed on in the name's run is not its,
// the rest typed after a pause is no e-mail address (no @) and is refused, so nothing is committed with it;
// Esc then says that the commit was dropped.
TEST(TypedFor, TheEmailBoxTakesNoTailOfTheNamesRunAndWantsAnAddress) {
    Repo setup;
    ASSERT_NE(setup.git("config --unset user.name"), "<failed>");
    ASSERT_NE(setup.git("config --unset user.email"), "<failed>");
    const std::string head = setup.git("rev-parse HEAD");
    setup.write("c.md", "# C\n");
    auto app = setup.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("A c.md")) << app->screen().text();
    app->type("c");
    ASSERT_TRUE(app->wait_text("Commit message")) << app->screen().text();
    app->type("add c\r");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows("Your name"); }, 10s))
        << app->screen().text();
    app->type(std::string(e2e::later) + "Ann\rann@exa");
    ASSERT_TRUE(app->wait_text("Your e-mail address")) << app->screen().text();
    app->type(std::string(e2e::later) + "mple.org\r");
    EXPECT_TRUE(app->wait_text("An e-mail address holds one @")) << app->screen().text();
    still(*app, 700ms);
    EXPECT_EQ(setup.git("rev-parse HEAD"), head);
    EXPECT_EQ(setup.git("config user.email"), "<failed>");
    app->type(std::string(e2e::later) + "\x1b");
    EXPECT_TRUE(app->wait_text("The commit was dropped")) << app->screen().text();
    EXPECT_EQ(setup.git("rev-parse HEAD"), head);
    e2e::quit_cleanly(*app);
}

// In the name box that came by itself, Ctrl-p and Ctrl-o typed after a pause open the user's own picker, as
// from every prompt; the name box waits behind it and comes back with what was typed into it once the
// picker closes.
TEST(TypedFor, CtrlPAndCtrlOInTheCommitsNameBoxOpenTheUsersPicker) {
    struct Case {
        const char* key;
        const char* shown;
    };
    const Case cases[] = {{"\x10", "Command palette"}, {"\x0f", "Quick switcher"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Repo setup;
        ASSERT_NE(setup.git("config --unset user.name"), "<failed>");
        ASSERT_NE(setup.git("config --unset user.email"), "<failed>");
        setup.write("c.md", "# C\n");
        auto app = setup.start();
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("A c.md")) << app->screen().text();
        app->type("c");
        ASSERT_TRUE(app->wait_text("Commit message")) << app->screen().text();
        app->type("add c\r");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows("Your name"); }, 10s))
            << app->screen().text();
        app->type(std::string(e2e::later) + "Ann");
        ASSERT_TRUE(app->wait_text("Ann")) << app->screen().text();
        app->type(std::string(e2e::later) + c.key);
        EXPECT_TRUE(app->wait_text(c.shown)) << app->screen().text();
        app->type(std::string(e2e::later) + "\x1b");
        ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !s.shows(c.shown); }))
            << app->screen().text();
        EXPECT_TRUE(app->wait_text("Your name")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Ann")) << app->screen().text();
        app->type(std::string(e2e::later) + "\x1b");
        ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Your name"); }))
            << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// The name box comes by itself after the commit's Enter, once the keys' clock moved on: a key typed the
// moment it is drawn, in a run begun after it came, is dropped with a word that says when it was typed,
// not that it came before the box.
TEST(TypedFor, AKeyTypedInTheNameBoxsFirstMomentIsSaidToBeTypedThen) {
    Repo setup;
    ASSERT_NE(setup.git("config --unset user.name"), "<failed>");
    ASSERT_NE(setup.git("config --unset user.email"), "<failed>");
    setup.write("c.md", "# C\n");
    auto app = setup.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("A c.md")) << app->screen().text();
    app->type("c");
    ASSERT_TRUE(app->wait_text("Commit message")) << app->screen().text();
    app->type("add c\r" + std::string(e2e::later));
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows("Your name"); }, 10s))
        << app->screen().text();
    app->type("x");
    EXPECT_TRUE(app->wait_text("A key typed the moment this came up was dropped")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("A key typed before this came up")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Your name")) << app->screen().text();
    app->type(std::string(e2e::later) + "\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Your name"); }))
        << app->screen().text();
    e2e::quit_cleanly(*app);
}

// A push to a remote where nothing listens fails at once, and its notice offers a chat with the agent:
// `:Git: Fetch` and Enter typed at it run the fetch from the palette; nothing goes to the agent.
TEST(TypedFor, APaletteCommandAtTheGitFailureBoxSendsNothingToTheAgent) {
    Repo setup;
    setup.git("remote set-url origin https://127.0.0.1:9/r.git");
    const model_chat::ModelServer server(setup.dir,
                                         model_chat::json::array({model_chat::text_reply("Looked.")}));
    model_chat::set_endpoint(setup, server.port());
    auto app = setup.start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("p: pull")) << app->screen().text();
    app->type("p");
    ASSERT_TRUE(app->wait_text("Start chat")) << app->screen().text();
    app->settle();
    app->type(std::string(e2e::later) + ":Git: Fetch");
    ASSERT_TRUE(app->wait_text("› Git: Fetch")) << app->screen().text();
    app->type("\r");
    still(*app, 1500ms);
    EXPECT_FALSE(app->screen().shows("Something I asked git")) << app->screen().text();
    EXPECT_TRUE(server.requests().empty());
    e2e::to_reading_view(*app);
    e2e::answer_held(*app, "n", [&] { return !app->screen().shows("Start chat"); });
    EXPECT_TRUE(server.requests().empty());
    e2e::quit_cleanly(*app);
}

// A pull meets conflicts and the merge-conflicts question comes up by itself: `:Git: Mark file` typed at
// it goes into the palette (its `a` would ask to abort the merge), and a quick `y` for its chat followed by
// more keys starts no chat and pushes nothing. Nor does a word whose first letter is one of its answers:
// the `a` of "arroyo" asks nothing, the `n` of "nary" closes nothing (after it, `a` in the Git view would
// send the conflicts to the agent, `r` mark the file); an answer is its key typed alone.
TEST(TypedFor, KeysTypedAtTheMergeConflictsQuestionAbortAndSendNothing) {
    struct Case {
        const char* name;
        const char* typed;
        const char* shown;  // in the palette; none: nothing opens
    };
    const Case cases[] = {
        {"a palette command", ":Git: Mark file", "› Git: Mark file"},
        {"y and more keys, a second after it came", "yiPlease", nullptr},
        {"y and more keys as it came", "yiPlease", nullptr},
        {"a word beginning with a, a second after it came", "arroyo\r", nullptr},
        {"a word beginning with n, a second after it came", "nary", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repo setup;
        const fsys::path other = setup.dir / "other";
        setup.git_at(setup.dir, "clone -q '" + setup.bare.string() + "' other");
        setup.git_at(other, "config user.name Bo");
        setup.git_at(other, "config user.email bo@example.org");
        std::ofstream(other / "a.md", std::ios::binary) << "# A\n\ntheirs\n";
        setup.git_at(other, "commit -q -a -m theirs");
        setup.git_at(other, "push -q origin main");
        setup.write("a.md", "# A\n\nmine\n");
        setup.git("commit -q -a -m mine");
        const std::string served = setup.on_server();
        const model_chat::ModelServer server(setup.dir,
                                             model_chat::json::array({model_chat::text_reply("Looked.")}));
        model_chat::set_endpoint(setup, server.port());
        auto app = setup.start("mine");
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("p: pull")) << app->screen().text();
        app->type("p");
        ASSERT_TRUE(app->wait_text("Merge conflicts", 10s)) << app->screen().text();
        app->settle();
        const bool at_once = std::string_view(c.name).ends_with("as it came");
        app->type((at_once ? std::string() : std::string(e2e::later)) + c.typed);
        bool abort_asked = false;
        app->wait_for(
            [&](const e2e::Screen& s) {
                abort_asked = abort_asked || s.shows("Abort the merge?");
                return false;
            },
            1500ms);
        EXPECT_FALSE(abort_asked) << app->screen().text();
        if (c.shown != nullptr) {
            EXPECT_TRUE(app->screen().shows(c.shown)) << app->screen().text();
        } else {
            EXPECT_TRUE(app->screen().shows("Merge conflicts")) << app->screen().text();
        }
        EXPECT_FALSE(app->screen().shows("Something I asked git")) << app->screen().text();
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(setup.on_server(), served);
        EXPECT_NE(setup.git("rev-parse -q --verify MERGE_HEAD"), "<failed>");  // not aborted
        app->type("\x1b");
        app->settle();
        e2e::answer_held(*app, "n", [&] { return !app->screen().shows("Merge conflicts"); });
        EXPECT_TRUE(server.requests().empty());
        e2e::quit_cleanly(*app);
    }
}

// A vault whose pull met conflicts, the merge-conflicts question that came up put away: the merge is
// under way.
std::unique_ptr<e2e::PtyApp> in_a_merge(const Repo& setup) {
    const fsys::path other = setup.dir / "other";
    setup.git_at(setup.dir, "clone -q '" + setup.bare.string() + "' other");
    setup.git_at(other, "config user.name Bo");
    setup.git_at(other, "config user.email bo@example.org");
    std::ofstream(other / "a.md", std::ios::binary) << "# A\n\ntheirs\n";
    setup.git_at(other, "commit -q -a -m theirs");
    setup.git_at(other, "push -q origin main");
    setup.write("a.md", "# A\n\nmine\n");
    setup.git("commit -q -a -m mine");
    auto app = setup.start("mine");
    if (!app) return app;
    if (!app->wait_text("p: pull")) ADD_FAILURE() << app->screen().text();
    app->type("p");
    if (!app->wait_text("Merge conflicts", 10s)) ADD_FAILURE() << app->screen().text();
    app->settle();
    if (!e2e::answer_held(*app, "n", [&] { return !app->screen().shows("Merge conflicts"); }))
        ADD_FAILURE() << app->screen().text();
    return app;
}

// The merge's abort, asked by the user's own command (`A` in the Git view, "Git: Abort merge" from the
// palette), drops the merge: its `y` acts on no key of the question's first half second, and not when
// another key follows it at once, nor does its `n` begin a word; typed alone a moment after, `y` aborts once
// no key followed.
TEST(TypedFor, TheMergesAbortTakesNoYOfItsFirstMomentAndAKeyAfterCancelsIt) {
    struct Case {
        const char* name;
        bool palette;
    };
    const Case cases[] = {{"A in the Git view", false}, {"the palette", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repo setup;
        auto app = in_a_merge(setup);
        ASSERT_TRUE(app);
        const auto merging = [&] { return setup.git("rev-parse -q --verify MERGE_HEAD") != "<failed>"; };
        ASSERT_TRUE(merging());
        const auto ask = [&](std::string_view then) {
            if (c.palette) {
                app->type(std::string(e2e::later) + ":Git: Abort merge");
                ASSERT_TRUE(app->wait_text("› Git: Abort merge")) << app->screen().text();
                app->type("\r" + std::string(then));
            } else {
                app->type(std::string(e2e::later) + "A" + std::string(then));
            }
        };
        ask("y");  // with the key that asked
        ASSERT_TRUE(app->wait_text("Abort the merge?")) << app->screen().text();
        app->type(std::string(e2e::later));
        still(*app, 700ms);
        EXPECT_TRUE(merging());
        app->type(std::string(e2e::later) + "yj" + std::string(e2e::later));  // a key followed at once
        still(*app, 700ms);
        EXPECT_TRUE(merging());
        EXPECT_TRUE(app->screen().shows("Abort the merge?")) << app->screen().text();
        // Nor is the `n` of a word an answer: "nary" keeps the question, and its `a` and `r` run nothing in
        // the Git view beneath (ask the agent, mark the file resolved).
        app->type(std::string(e2e::later) + "nary" + std::string(e2e::later));
        still(*app, 700ms);
        EXPECT_TRUE(app->screen().shows("Abort the merge?")) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("not marked")) << app->screen().text();
        EXPECT_TRUE(e2e::answer_held(*app, "y", [&] { return !merging(); })) << app->screen().text();
        e2e::quit_cleanly(*app);
    }
}

// Runs the AtTheTestRemoteTypedFor suite beside the tests' https remote; run directly, that suite skips.
TEST(TypedFor, SignInsBesideTheTestRemote) {
    const fsys::path script = remote_app::remote_script();
    ASSERT_TRUE(fsys::exists(script)) << script;
    ostrel_git_test::run_beside_remote(script, "AtTheTestRemoteTypedFor.*");
}

// A vault with a change to commit, whose branch follows a repository of its own at the test remote.
struct AtRemote : e2e::TempVault {
    AtRemote() : TempVault("typed-for-remote", "garden") {
        bare = fsys::path(remote_app::env_of("TEST_GIT_REPOS")) / (dir.filename().string() + ".git");
        git_at(dir, "init -q --bare -b main '" + bare.string() + "'");
        git_at(dir, "init -q -b main '" + vault.string() + "'");
        git("config user.name Ann");
        git("config user.email ann@example.org");
        write("a.md", "# A\n\nfirst\n");
        git("add -A");
        git("commit -q -m first");
        git("push -q '" + bare.string() + "' main");
        std::string url = remote_app::env_of("TEST_GIT_URL");
        url.replace(url.rfind('/') + 1, std::string::npos, bare.filename().string());
        git("remote add origin " + url);
        git("config branch.main.remote origin");
        git("config branch.main.merge refs/heads/main");
        git("update-ref refs/remotes/origin/main HEAD");
        write("b.md", "# B\n");
    }
    ~AtRemote() {
        std::error_code ignored;
        fsys::remove_all(bare, ignored);
    }
    // The access log's lines for this repository that carry a sign-in.
    std::vector<std::string> signed_requests() const {
        std::vector<std::string> out;
        std::istringstream log(e2e::slurp(remote_app::env_of("TEST_GIT_LOG")));
        for (std::string line; std::getline(log, line);) {
            if (line.find(bare.filename().string()) != std::string::npos &&
                line.find("auth=Basic") != std::string::npos)
                out.push_back(line);
        }
        return out;
    }
    fsys::path bare;
};

// A push asks for the sign-in, which comes up by itself: words typed the moment it is drawn, or at a normal
// pace a moment after, are no commands of the Git view beneath it (`c` would ask for a commit message, `e`
// fill it, Enter commit; `S` open the search), and no typed word reaches the remote as a user or password.
TEST(AtTheTestRemoteTypedFor, TheSignInTakesNoKeyTypedBeforeItWasDrawn) {
    if (remote_app::env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (TypedFor)";
    struct Case {
        const char* name;
        std::chrono::milliseconds after;  // since the prompt showed
        std::chrono::milliseconds every;
        const char* typed;
    };
    const Case cases[] = {
        {"a name and Enter the moment it is drawn", 0ms, 0ms, "alice\r"},
        {"a name at a normal pace", 300ms, 120ms, "Sophie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtRemote setup;
        const std::string head = setup.git("rev-parse HEAD");
        e2e::Launch l = setup.launch(100, 30);
        l.env = {{"QUONDEL_TEST_GIT_CA", remote_app::env_of("QUONDEL_TEST_GIT_CA")},
                 {"QUONDEL_FAULTS", "keyclock"}};
        auto app = e2e::PtyApp::start(l);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("first")) << app->screen().text() << app->err_text();
        app->type("B");
        app->type("\x17l");
        app->type("llll");
        ASSERT_TRUE(app->wait_text("P: push")) << app->screen().text();
        app->type("P");
        ASSERT_TRUE(
            app->wait_for([](const e2e::Screen& s) { return s.shows("User name at localhost:"); }, 30s))
            << app->screen().text();
        if (c.after > 0ms) still(*app, c.after);
        if (c.every > 0ms) {
            e2e::type_on(*app, c.typed, c.every);
        } else {
            app->type(c.typed);
        }
        bool commit_asked = false, search_opened = false;
        app->wait_for(
            [&](const e2e::Screen& s) {
                commit_asked = commit_asked || s.shows("Commit message");
                search_opened = search_opened || s.shows("Search…") || s.shows("/ ophie");
                return false;
            },
            1500ms);
        EXPECT_FALSE(commit_asked) << app->screen().text();
        EXPECT_FALSE(search_opened) << app->screen().text();
        EXPECT_EQ(setup.git("rev-parse HEAD"), head);
        for (int i = 0; i < 3 && app->screen().shows("localhost"); ++i) {
            app->type(std::string(e2e::later) + "\x1b");
            app->settle(300ms);
        }
        still(*app, 700ms);
        EXPECT_EQ(setup.git("rev-parse HEAD"), head);
        EXPECT_EQ(setup.signed_requests(), std::vector<std::string>{});
        e2e::quit_cleanly(*app);
    }
}

}  // namespace typed_for_test
