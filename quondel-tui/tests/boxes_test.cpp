// Every box takes only a key typed for it, once it could be seen, end to end: a script's consent that came
// by itself takes no `y` of a run begun before it; the quit question's "quit anyway" and the changed-on-disk
// question's answers take no key of their first half second; the changed-on-disk question stands aside in
// the editor's normal mode too; a box coming drops the editor's half-typed command; the agent's question
// and a script's take no y of a run of keys.
//
// The program runs on the held keys' clock (QUONDEL_FAULTS=keyclock): keys sent in one write are one run
// typed at one moment, and `e2e::later` moves the clock on by a second, so what these tests type does not
// depend on the machine's load; the harness's pauses only look at the screen meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/held_keys.hpp"
#include "support/model_chat.hpp"

namespace boxes_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

using held_keys::held;
using held_keys::running;
using held_keys::still;

// A vault with one note, a.md, that another program may rewrite.
struct Note : held_keys::Note {
    Note() : held_keys::Note("boxes") {}
};

// a.md open in its editor's normal mode, with an edit (a `!` at the end of its first line) that nothing can
// save: every write fails, so the edit waits, unsaved, for another program's change to meet it.
std::unique_ptr<e2e::PtyApp> editing(const Note& v) {
    auto app = e2e::PtyApp::start(v.held_launch("writes"));
    const auto step = [&](bool done, std::string_view what) {
        if (!done) ADD_FAILURE() << what << "\n" << app->screen().text() << app->err_text();
        return done;
    };
    if (!app || !step(running(*app), "running")) return nullptr;
    app->type("\x0f");
    if (!step(app->wait_text("Quick switcher"), "switcher")) return nullptr;
    app->type("a");
    app->settle();
    app->type("\r");
    if (!step(app->wait_text("hello"), "opened")) return nullptr;
    app->type("e");
    if (!step(app->wait_text("NORMAL"), "normal mode")) return nullptr;
    app->type("ggA!\x1b");
    const bool edited =
        app->wait_for([](const e2e::Screen& s) { return s.shows("# A!") && s.shows("NORMAL"); });
    if (!step(edited, "edited, in normal mode again")) return nullptr;
    app->settle();
    return app;
}

// A script's consent comes by itself: `y` typed in a run of `j` presses begun before it was drawn allows
// nothing (the note is not renamed, the consent stays); typed alone a moment after it was drawn, it allows.
TEST(Boxes, AScriptsConsentTakesNoYOfARunBegunBeforeIt) {
    Note v;
    v.write("move.py", "import vault\nvault.rename('a.md', 'Beet')\nprint('renamed')\n");
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("vault")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Run move", "Scripts: Run “move”", "▶ move.py"));
    app->type("jj");
    ASSERT_TRUE(app->wait_text("The script wants to rename “a.md”."))
        << app->screen().text() << app->err_text();
    app->type("jjy");
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_TRUE(fsys::exists(v.vault / "a.md"));
    EXPECT_FALSE(fsys::exists(v.vault / "Beet.md"));
    EXPECT_TRUE(app->screen().shows("The script wants to rename “a.md”.")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "y", [&] { return app->screen().shows("Finished in "); }))
        << app->screen().text();
    EXPECT_EQ(v.read("Beet.md"), "# A\n\nhello\n");
}

// The agent's question comes by itself, also a second one right after the first was answered: a `y` typed
// the moment the second was drawn, as the keys that answered the first go on, allows nothing of it (no picker
// of answers opens, the file keeps its text); typed alone a moment after it was drawn, it opens the answers,
// and Allow edits.
TEST(Boxes, TheAgentsSecondQuestionTakesNoYOfItsFirstMoment) {
    using namespace model_chat;
    e2e::TempVault v("boxes-agent", "garden");
    v.write("alpha.md", "# Alpha\n\nfirst line\nsecond line\n");
    ModelServer server(
        v.dir, json::array(
                   {call_reply("edit", {{"path", "alpha.md"}, {"old", "first line"}, {"new", "the first"}}),
                    call_reply("edit", {{"path", "alpha.md"}, {"old", "second line"}, {"new", "the second"}}),
                    text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    e2e::Launch l = v.launch(120, 40);
    l.env.emplace_back("QUONDEL_FAULTS", "keyclock");
    auto app = e2e::PtyApp::start(l);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "+ the first"));
    if (::testing::Test::IsSkipped()) return;
    app->type(held("y"));
    ASSERT_TRUE(app->wait_text("Always allow")) << app->screen().text();
    app->type("Allow");
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return app->screen().shows("+ the second"); }))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nthe first\nsecond line\n")) << v.read("alpha.md");
    app->type("y");  // the clock has not moved since the second question was drawn
    still(*app, 700ms);
    EXPECT_FALSE(app->screen().shows("Always allow")) << app->screen().text();
    app->type(std::string(e2e::later));
    still(*app, 300ms);
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n\nthe first\nsecond line\n");
    app->type(held("y"));
    ASSERT_TRUE(app->wait_text("Always allow")) << app->screen().text();
    app->type("Allow");
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return app->screen().shows("Done."); }))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nthe first\nthe second\n")) << v.read("alpha.md");
}

// The agent's answers come on the user's own `y`, yet what they send (allow an edit, answer a question) takes
// no Enter of the run that opened them: "Allow" and Enter typed with that `y` allow nothing, and the answers
// stay up, saying so. An Enter typed alone a moment after they were drawn allows, once no key followed.
TEST(Boxes, TheAgentsAnswersTakeNoEnterOfTheRunThatOpenedThem) {
    using namespace model_chat;
    e2e::TempVault v("boxes-answers", "garden");
    v.write("alpha.md", "# Alpha\n\nfirst line\n");
    ModelServer server(
        v.dir,
        json::array({call_reply("edit", {{"path", "alpha.md"}, {"old", "first line"}, {"new", "the first"}}),
                     text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    e2e::Launch l = v.launch(120, 40);
    l.env.emplace_back("QUONDEL_FAULTS", "keyclock");
    auto app = e2e::PtyApp::start(l);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "+ the first"));
    if (::testing::Test::IsSkipped()) return;
    app->type(held("y") + "Allow\r");
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n\nfirst line\n");
    EXPECT_TRUE(app->screen().shows("Answer the agent")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Nothing was answered")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return app->screen().shows("Done."); }))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nthe first\n")) << v.read("alpha.md");
}

// The line a script's question is answered in comes on the user's own `y` too: its Done sends the answer, so
// it takes no Enter of the run that opened it, nor one that ends a word typed on; an Enter typed alone a
// moment later sends what the line holds.
TEST(Boxes, AScriptsAnswerLineSendsNoEnterOfTheRunThatOpenedIt) {
    Note v;
    v.write("hello.py",
            "import vault\nname = vault.ask('Your name?', default='nobody')\nprint('Hi ' + name)\n");
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("vault")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Run hello", "Scripts: Run “hello”", "▶ hello.py"));
    ASSERT_TRUE(app->wait_text("y answers it")) << app->screen().text() << app->err_text();
    app->type(held("y") + "\r");
    still(*app, 700ms);
    app->type(held("Ada\r"));
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_FALSE(app->screen().shows("Hi ")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("› Ada")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Nothing was answered")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return app->screen().shows("Hi Ada"); }))
        << app->screen().text() << app->err_text();
}

// A left press and its release at a 0-based cell, as a terminal in SGR mouse mode reports them.
std::string click_at(std::uint16_t x, std::uint16_t y) {
    const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

// A question shows its answers' keys, not buttons: no click answers one, whenever it comes. Clicks on the
// Delete question's "y Delete", at once and a moment later, leave the file where it is and the question up;
// the `y` typed alone a moment after it was drawn moves the file to the trash.
TEST(Boxes, AClickAnswersNoQuestion) {
    Note v;
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("hello")) << app->screen().text();
    app->type(held("d"));
    ASSERT_TRUE(app->wait_text("to the vault's trash?")) << app->screen().text();
    const auto cell_of =
        [&](std::string_view text) -> std::optional<std::pair<std::uint16_t, std::uint16_t>> {
        const e2e::Screen& s = app->screen();
        for (std::uint16_t y = 0; y < s.rows(); ++y) {
            for (std::uint16_t x = 0; x + text.size() <= s.cols(); ++x) {
                std::string here;
                for (std::uint16_t i = 0; i < text.size(); ++i) here += s.cell(x + i, y).text;
                if (here == text) return std::pair{x, y};
            }
        }
        return std::nullopt;
    };
    const auto yes = cell_of("y Delete");
    ASSERT_TRUE(yes) << app->screen().text();
    ASSERT_NE(app->screen().mouse(), 0) << "mouse reporting is off";
    const std::string clicks = click_at(yes->first, yes->second) + click_at(yes->first + 2, yes->second);
    app->type(clicks);
    app->type(held(clicks));
    app->type(held(clicks) + std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_TRUE(fsys::exists(v.vault / "a.md"));
    EXPECT_TRUE(app->screen().shows("to the vault's trash?")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "y", [&] { return !fsys::exists(v.vault / "a.md"); }))
        << app->screen().text();
}

// The agent's question takes its y typed alone only: a word typed on its page a moment after it came, y in
// the word and Enter after it, opens none of its answers, and the Enter takes none (neither the edit nor its
// refusal reaches the model). A y typed alone then opens them as ever.
TEST(Boxes, TheAgentsQuestionTakesNoYOfAWordNorTheEnterAfterIt) {
    using namespace model_chat;
    e2e::TempVault v("boxes-agent-word", "garden");
    v.write("alpha.md", "# Alpha\n\nfirst line\n");
    ModelServer server(
        v.dir,
        json::array({call_reply("edit", {{"path", "alpha.md"}, {"old", "first line"}, {"new", "the first"}}),
                     text_reply("Done.")}));
    ASSERT_NE(server.port(), 0u);
    set_endpoint(v, server.port());
    e2e::Launch l = v.launch(120, 40);
    l.env.emplace_back("QUONDEL_FAULTS", "keyclock");
    auto app = e2e::PtyApp::start(l);
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "+ the first"));
    if (::testing::Test::IsSkipped()) return;
    app->type(held("Pray\r"));
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_FALSE(app->screen().shows("Answer the agent")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("refused")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("y answers it")) << app->screen().text();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(v.read("alpha.md"), "# Alpha\n\nfirst line\n");
    app->type(held("y"));
    ASSERT_TRUE(app->wait_text("Always allow")) << app->screen().text();
    app->type("Allow");
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return app->screen().shows("Done."); }))
        << app->screen().text() << app->err_text();
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nthe first\n")) << v.read("alpha.md");
}

// So does a script's question: "jjyjj" and Enter, typed on its page a moment after it came, neither open
// its answer nor answer it with the default; a y typed alone then opens it.
TEST(Boxes, AScriptsQuestionTakesNoYOfARunNorTheEnterAfterIt) {
    Note v;
    v.write("hello.py",
            "import vault\nname = vault.ask('Carry on?', default='yarrow')\nprint('Answered ' + name)\n");
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("vault")) << app->screen().text() << app->err_text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Run hello", "Scripts: Run “hello”", "▶ hello.py"));
    ASSERT_TRUE(app->wait_text("y answers it; s stops the script"))
        << app->screen().text() << app->err_text();
    app->type(held("jjyjj\r"));
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_FALSE(app->screen().shows("Answer the script")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Answered")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("y answers it; s stops the script")) << app->screen().text();
    app->type(held("y"));
    ASSERT_TRUE(app->wait_text("Answer the script")) << app->screen().text();
    app->type("Ada");
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return app->screen().shows("Answered Ada"); }))
        << app->screen().text() << app->err_text();
}

// The quit question comes on the user's own q, yet its "quit anyway", which loses what could not be saved,
// takes no y typed within its first half second (q and y typed together), nor one another key followed at
// once; a y typed alone a moment after it was drawn quits, once no key followed.
TEST(Boxes, QuitAnywayTakesNoYOfTheQuestionsFirstMoment) {
    Note v;
    auto app = e2e::PtyApp::start(v.held_launch("edit,writes"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type("q");
    ASSERT_TRUE(app->wait_text("Not quit: not all could be saved")) << app->screen().text();
    app->type("y");
    EXPECT_FALSE(app->wait_exit(1000ms));
    app->type(std::string(e2e::later));
    EXPECT_FALSE(app->wait_exit(1000ms));
    EXPECT_TRUE(app->screen().shows("Not quit: not all could be saved")) << app->screen().text();
    std::optional<e2e::Exit> exit;
    for (int i = 0; i < 3 && !exit; ++i) {
        app->type(held("y") + std::string(e2e::later));
        exit = app->wait_exit(5s);
    }
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(v.read("a.md"), "# A\n\nhello\n");
}

// With the keyboard quiet for two seconds, an `r` typed the moment the changed-on-disk question is drawn
// answers nothing: no key can be a reaction to a box drawn a moment ago. A moment later, it could be.
TEST(Boxes, AKeyInTheChangedOnDiskQuestionsFirstMomentAnswersNothing) {
    Note v;
    auto app = e2e::PtyApp::start(v.held_launch("edit,writes"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type(std::string(e2e::later) + std::string(e2e::later));
    app->settle();
    v.replace("theirs\n");
    ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
    app->type("r");
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
    EXPECT_TRUE(e2e::answer_held(*app, "r", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text();
    EXPECT_EQ(v.read("a.md"), "theirs\n");
}

// In the editor's normal mode the changed-on-disk question stands aside as in insert mode: vim's `A` goes
// to the line's end and "xyzzy" is typed there, answering nothing; Esc alone turns to the question, which
// then takes its answer. The question's own keys are commands there too (`r` would replace the character
// under the cursor with the next key typed, `o` opens a line): typed in normal mode while it stands aside,
// they are dropped, change nothing in the note and turn to the question, whose next key answers it.
TEST(Boxes, TheChangedOnDiskQuestionStandsAsideInNormalMode) {
    Note v;
    auto app = editing(v);
    ASSERT_TRUE(app) << (app ? app->screen().text() : "");
    v.replace("theirs\n");
    ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
    app->type(held("A"));
    still(*app, 700ms);
    app->type(held("xyzzy"));
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    EXPECT_TRUE(app->wait_text("xyzzy")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
    EXPECT_EQ(v.read("a.md"), "theirs\n");
    app->type(held("\x1b"));  // leaves insert mode: Esc there is vim's own
    ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Esc or a click turns to this.")) << app->screen().text();
    app->type(held("\x1b"));  // turns to the question, from normal mode
    // (the next write waits for it: an Esc the next bytes follow at once would be read as Alt)
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Esc or a click turns to this."); }))
        << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "r", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text();
    EXPECT_EQ(v.read("a.md"), "theirs\n");
}

TEST(Boxes, TheQuestionsOwnKeysInNormalModeChangeNothing) {
    for (const char* key : {"r", "o"}) {
        Note v;
        auto app = editing(v);
        ASSERT_TRUE(app) << (app ? app->screen().text() : "");
        v.replace("theirs\n");
        ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
        app->type(held(key));
        app->type(held("x"));  // no character replaced, no line opened: the question has the key
        still(*app, 700ms);
        EXPECT_FALSE(app->screen().shows("INSERT")) << key << app->screen().text();
        EXPECT_TRUE(app->screen().shows("# A!")) << key << app->screen().text();
        EXPECT_TRUE(app->screen().shows("File changed on disk")) << key << app->screen().text();
        EXPECT_EQ(v.read("a.md"), "theirs\n");
        ASSERT_TRUE(e2e::answer_held(*app, "r", [&] { return !app->screen().shows("File changed on disk"); }))
            << key << app->screen().text();
        EXPECT_TRUE(app->wait_text("theirs")) << key << app->screen().text();
        EXPECT_EQ(v.read("a.md"), "theirs\n");
    }
}

// A half-typed editor command does not outlive a box that came: `d` typed before the question comes, then
// `j`, is no `dj`, and the `j` typed after the answer only moves. (What the message line says of it is the
// key dispatch's test: here the failed saves' notice takes the line.)
TEST(Boxes, ABoxComingDropsTheHalfTypedCommand) {
    Note v;
    auto app = editing(v);
    ASSERT_TRUE(app) << (app ? app->screen().text() : "");
    app->type("gg");
    app->settle();
    app->type("d");
    app->settle();
    v.replace("T1\nT2\nT3\n");
    ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
    app->type("j");
    app->settle();
    app->type(held("\x1b"));  // turns to the question
    // (the next write waits for it: an Esc the next bytes follow at once would be read as Alt)
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Esc or a click turns to this."); }))
        << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "r", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text();
    ASSERT_TRUE(app->wait_text("T1")) << app->screen().text();
    app->type(held("j"));
    still(*app, 500ms);
    EXPECT_TRUE(app->screen().shows("T1")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("T2")) << app->screen().text();
    EXPECT_EQ(v.read("a.md"), "T1\nT2\nT3\n");
}

}  // namespace boxes_test
