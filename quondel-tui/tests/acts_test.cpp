// The acts that stop, repeat, close or remove something act only on a key typed for what the user could
// see, end to end: under a script's or the agent's question, `s`, `r` and `x` typed in a run of keys begun
// before it, or alone in its first moment, neither stop nor rerun the run nor close its page; `s` on a note's
// page stops no run shown elsewhere; a box uncovered is drawn anew, so a key the moment it shows again
// answers nothing.
//
// The program runs on the held keys' clock (QUONDEL_FAULTS=keyclock): keys sent in one write are one run
// typed at one moment, and `e2e::later` moves the clock on by a second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/held_keys.hpp"
#include "support/model_chat.hpp"

namespace acts_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

using held_keys::held;
using held_keys::running;
using held_keys::still;

struct Vault : held_keys::Note {
    Vault() : Note("acts", 90) {
        // Two questions, one after the other: the second comes by itself the moment the first is answered.
        write("two.py",
              "import vault\n"
              "vault.ask('First of two?', default='one')\n"
              "vault.ask('Second of two?', default='two')\n"
              "print('Both answered')\n");
    }
};

// two.py started from the palette, at its first question; `typed_on` is typed in the same run as the Enter
// that started it, before the question came.
std::unique_ptr<e2e::PtyApp> at_first(const Vault& v, std::string_view typed_on = "") {
    auto app = e2e::PtyApp::start(v.held_launch());
    if (!app || !running(*app)) return nullptr;
    app->settle();
    if (!e2e::palette_command(*app, "Run two", "Scripts: Run “two”", "▶ two.py")) return nullptr;
    if (!typed_on.empty()) app->type(typed_on);
    if (!app->wait_text("First of two?")) return nullptr;
    return app;
}

// The first question answered: the second came the moment the answer acted, and the clock stands there.
bool to_second(e2e::PtyApp& app) {
    app.type(held("y"));
    if (!app.wait_text("Answer the script")) return false;
    return e2e::answer_held(app, "\r", [&] { return app.screen().shows("Second of two?"); });
}

// `s` (stop), `r` (run again) and `x` (close the page) act on the run under the page's question only from
// their key typed alone once the question was on screen a moment: not as the last key of a run of `j`
// begun before the question came, nor alone the moment it came. The run waits on, its page in front, and
// typed alone a moment later, `s` stops it.
TEST(Acts, UnderAPagesQuestionSRAndXActOnlyOnAKeyTypedForIt) {
    struct Case {
        const char* name;
        bool before;  // typed in the run begun before the first question came; else alone at the second's
        const char* key;
    };
    const Case cases[] = {
        {"s in a run of j begun before", true, "s"},
        {"r in a run of j begun before", true, "r"},
        {"x in a run of j begun before", true, "x"},
        {"s alone in the question's first moment", false, "s"},
        {"r alone in the question's first moment", false, "r"},
        {"x alone in the question's first moment", false, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vault v;
        auto app = at_first(v, c.before ? "jj" : "");
        ASSERT_TRUE(app) << (app ? app->screen().text() + app->err_text() : "");
        const char* asked = "First of two?";
        if (c.before) {
            app->type(c.key);
        } else {
            ASSERT_TRUE(to_second(*app)) << app->screen().text() << app->err_text();
            asked = "Second of two?";
            app->type(c.key);
        }
        still(*app, 700ms);
        app->type(std::string(e2e::later));
        still(*app, 700ms);
        EXPECT_FALSE(app->screen().shows("Stopped after")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows(asked)) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("y answers it; s stops the script")) << app->screen().text();
        if (!c.before) {
            EXPECT_FALSE(app->screen().shows("First of two?")) << app->screen().text();
        }
        app->type(held("s"));
        EXPECT_TRUE(app->wait_text("Stopped after")) << app->screen().text();
    }
}

// `s` on a note's reading page stops only the run shown there: none. The script's run waiting for its
// answer on another page is not stopped, and its question is there still when its page is in front again.
TEST(Acts, SOnANotesPageStopsNoRunShownElsewhere) {
    Vault v;
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("hello")) << app->screen().text();
    app->type(std::string(e2e::later));
    ASSERT_TRUE(e2e::palette_command(*app, "Run two", "Scripts: Run “two”", "▶ two.py"));
    ASSERT_TRUE(app->wait_text("First of two?")) << app->screen().text();
    app->type(held("["));
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
        return !s.shows("First of two?") && s.shows("hello");
    })) << app->screen().text();
    app->type(held("s"));
    still(*app, 700ms);
    app->type(held("]"));
    ASSERT_TRUE(app->wait_text("First of two?")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("Stopped after")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("y answers it; s stops the script")) << app->screen().text();
}

// Under the agent's question, `s` (stop the turn), `r` (ask again) and `x` (close its page) act only on
// their key typed alone once the question was on screen a moment: typed in the run of keys that sent the
// message, at the moment the question came, none stops the turn, asks the model again or closes the page;
// the edit waits, undone and unasked. Typed alone a moment later, `s` stops the turn.
TEST(Acts, UnderTheAgentsQuestionSRAndXActOnlyOnAKeyTypedForIt) {
    using namespace model_chat;
    for (const char* key : {"s", "r", "x"}) {
        SCOPED_TRACE(key);
        e2e::TempVault v("acts-agent", "garden");
        v.write("alpha.md", "# Alpha\n\nfirst line\n");
        const ModelServer server(
            v.dir,
            json::array(
                {call_reply("edit", {{"path", "alpha.md"}, {"old", "first line"}, {"new", "the first"}}),
                 text_reply("Done.")}));
        ASSERT_NE(server.port(), 0u);
        set_endpoint(v, server.port());
        e2e::Launch l = v.launch(120, 40);
        l.env.emplace_back("QUONDEL_FAULTS", "keyclock");
        auto app = e2e::PtyApp::start(l);
        ASSERT_TRUE(app);
        ASSERT_NO_FATAL_FAILURE(ask(*app, "Alpha", "+ the first"));
        if (::testing::Test::IsSkipped()) return;
        const std::size_t asked = server.requests().size();
        app->type(key);  // the clock has not moved since the message's Enter
        still(*app, 700ms);
        app->type(std::string(e2e::later));
        still(*app, 700ms);
        EXPECT_TRUE(app->screen().shows("y answers it; s stops the agent")) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("Stopped.")) << app->screen().text();
        EXPECT_EQ(server.requests().size(), asked) << app->screen().text();
        EXPECT_EQ(v.read("alpha.md"), "# Alpha\n\nfirst line\n");
        app->type(held("s"));
        EXPECT_TRUE(app->wait_text("Stopped.")) << app->screen().text();
        EXPECT_EQ(v.read("alpha.md"), "# Alpha\n\nfirst line\n");
    }
}

// The user's own Delete question lies under the changed-on-disk question, which came by itself; once that
// is answered, the Delete question is on screen again, as if new: a `y` typed the moment it shows again
// answers nothing, and the question stays; typed alone a moment later, it answers. (No write succeeds
// here, so that the edit meets the other program's change unsaved: the move to the trash fails once
// answered, which closes the question all the same.)
TEST(Acts, ABoxUncoveredIsDrawnAnew) {
    Vault v;
    e2e::Launch l = v.launch(90, 24);
    l.env.emplace_back("QUONDEL_FAULTS", "writes,keyclock");
    auto app = e2e::PtyApp::start(l);
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("hello")) << app->screen().text();
    app->type(held("e"));
    ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
    app->type("ggA!\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows("# A!") && s.shows("NORMAL"); }))
        << app->screen().text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Delete current file", "Delete current file", "vault's trash?"));
    v.replace("theirs\n");
    ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "r", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text();
    ASSERT_TRUE(app->wait_text("vault's trash?")) << app->screen().text();
    app->type("y");
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_TRUE(app->screen().shows("vault's trash?")) << app->screen().text();
    EXPECT_TRUE(e2e::answer_held(*app, "y", [&] { return !app->screen().shows("vault's trash?"); }))
        << app->screen().text();
}

// The script's question hidden by the user's own palette is drawn anew once the palette closes: a `y`
// typed alone before the question shows again answers nothing (it was typed for the palette, or for what
// was on screen), and typed alone a moment after it shows again, it answers.
TEST(Acts, AQuestionThePaletteHidIsDrawnAnew) {
    Vault v;
    auto app = at_first(v);
    ASSERT_TRUE(app) << (app ? app->screen().text() + app->err_text() : "");
    app->type(held(":"));
    ASSERT_TRUE(app->wait_text("Command palette")) << app->screen().text();
    // Ctrl-c closes the palette; a second later, in the same write, the y comes before any frame.
    app->type("\x03" + held("y"));
    still(*app, 700ms);
    app->type(std::string(e2e::later));
    still(*app, 700ms);
    EXPECT_FALSE(app->screen().shows("Answer the script")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("First of two?")) << app->screen().text();
    app->type(held("y"));
    EXPECT_TRUE(app->wait_text("Answer the script")) << app->screen().text();
}

// "Git: Sign in…" from the palette asks for the user name, then the password: keys typed in the run that
// gave the name its Enter never go on into the password (they are dropped, with a word); the password is
// what was typed for it alone.
TEST(Acts, ThePasswordTakesNoKeyOfTheUserNamesRun) {
    Vault v;
    ASSERT_EQ(std::system(("git init -q '" + v.vault.string() + "' && git -C '" + v.vault.string() +
                           "' remote add origin https://example.org/notes.git")
                              .c_str()),
              0);
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Git: Sign in", "Git: Sign in…", "User name at example.org"));
    app->type(held("ja\rne"));
    ASSERT_TRUE(app->wait_text("Password or token for")) << app->screen().text();
    app->type(held("pw"));
    ASSERT_TRUE(app->wait_text("› ••")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("› •••")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return !app->screen().shows("Password or token for"); }))
        << app->screen().text() << app->err_text();
    ASSERT_TRUE(e2e::becomes(
        [&] { return fsys::exists(v.home() / ".local" / "share" / "Quondel" / "settings.json"); }));
    const std::string kept = e2e::slurp(v.home() / ".local" / "share" / "Quondel" / "settings.json");
    EXPECT_EQ(kept.find("nepw"), std::string::npos) << kept;
    EXPECT_NE(kept.find("pw"), std::string::npos) << kept << app->screen().text();
}

// A property's name and its value are a chain of two prompts, the first opened by the user: the keys typed
// on after the name's Enter, in the same run, are dropped, never the value's; the value is what was typed
// for its own prompt.
TEST(Acts, APropertysValueTakesNoKeyOfItsNamesRun) {
    Vault v;
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("hello")) << app->screen().text();
    app->type(held("P"));
    ASSERT_TRUE(app->wait_text("Property name")) << app->screen().text();
    app->type(held("status\rdone"));
    ASSERT_TRUE(app->wait_text("Edit property")) << app->screen().text();
    app->type(held("draft"));
    ASSERT_TRUE(app->wait_text("draft")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("› draft ")) << app->screen().text();
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return !app->screen().shows("Edit property"); }))
        << app->screen().text();
    ASSERT_TRUE(e2e::becomes([&] { return v.read("a.md").find("status:") != std::string::npos; }));
    EXPECT_NE(v.read("a.md").find("status: draft\n"), std::string::npos) << v.read("a.md");
}

// A question standing aside over the editor is turned to by Esc only from normal mode: Esc in insert mode
// is vim's way back to normal mode, and the message line says Esc twice turns to it. So Esc there, then
// `r` (vim: replace a letter) or `o` (open a line) a second later, answers nothing: the question stays,
// the typed words stay held in the note, and the other program's text stays on disk.
TEST(Acts, EscInInsertModeLeavesAQuestionAside) {
    for (const char* key : {"r", "o"}) {
        SCOPED_TRACE(key);
        Vault v;
        auto app = e2e::PtyApp::start(v.held_launch());
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        app->type("\x0f");
        ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
        app->type("a");
        app->settle();
        app->type("\r");
        ASSERT_TRUE(app->wait_text("hello")) << app->screen().text();
        app->type(held("e"));
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        app->type("GoMY WORDS");
        v.replace("# A\n\nhello\nOUTSIDE LINE\n");
        ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
        EXPECT_TRUE(app->wait_text("Esc twice turns to the box.")) << app->screen().text();
        app->type(held("\x1b"));
        ASSERT_TRUE(app->wait_text("NORMAL")) << app->screen().text();
        app->type(held(key));
        still(*app, 700ms);
        app->type(std::string(e2e::later));
        still(*app, 700ms);
        app->type(std::string(e2e::later));
        still(*app, 700ms);
        EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
        // The edit is held still (the question now covers it), the key turned to the question and said so.
        EXPECT_TRUE(app->screen().shows("● held")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("First answer the question")) << app->screen().text();
        EXPECT_FALSE(app->screen().shows("INSERT")) << app->screen().text();
        EXPECT_EQ(v.read("a.md"), "# A\n\nhello\nOUTSIDE LINE\n");
    }
}

}  // namespace acts_test

namespace acts_test {

std::string settings_text(const e2e::TempVault& v) {
    return e2e::slurp(v.home() / ".local" / "share" / "Quondel" / "settings.json");
}

void write_settings(const e2e::TempVault& v, const std::string& json) {
    fsys::create_directories(v.home() / ".local" / "share" / "Quondel");
    std::ofstream(v.home() / ".local" / "share" / "Quondel" / "settings.json") << json;
}

// The secret's prompt gives what was typed only on an Enter of a run of keys begun once the prompt was on
// screen: the settings' row that opens it taken, and the key and Enter typed on in the same run, the key
// stays in the field, unsent, and the line says so. Enter typed alone then gives it.
TEST(Acts, AKeyIsGivenOnlyOnAnEnterOfARunBegunOnceItsPromptShowed) {
    Vault v;
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Open settings", "Open settings", "Find a setting…"));
    app->type(held("API key"));
    ASSERT_TRUE(app->wait_text("Agent: API key")) << app->screen().text();
    app->settle();
    app->type("\rsk-typed-on\r");
    ASSERT_TRUE(app->wait_text("Nothing was sent")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Enter done")) << app->screen().text();
    EXPECT_EQ(settings_text(v).find("sk-typed-on"), std::string::npos) << settings_text(v);
    ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return !app->screen().shows("Enter done"); }))
        << app->screen().text();
    EXPECT_TRUE(e2e::becomes([&] { return settings_text(v).find("sk-typed-on") != std::string::npos; }))
        << settings_text(v) << app->screen().text();
}

// A picker's row that removes or forgets is taken only by an Enter of a run of keys begun once the picker
// was on screen: typed on from the palette's Enter that opened it, its name and Enter remove or forget
// nothing, and the line says so. Enter typed alone then takes the row.
TEST(Acts, ARowThatRemovesOrForgetsActsOnlyOnARunBegunOnceItsPickerShowed) {
    struct Case {
        const char* name;
        const char* picker;  // the palette row that opens it
        const char* row;     // typed into its query
        const char* kept;    // in the row's hint and the settings until the row acts
    };
    const Case cases[] = {
        {"a git sign-in forgotten", "Open settings", "Git: Forget the sign-in", "example.org"},
        {"a vault removed from the list", "Manage vaults", "Remove from list: other", "other-vault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vault v;
        ASSERT_EQ(std::system(("git init -q '" + v.vault.string() + "' && git -C '" + v.vault.string() +
                               "' remote add origin https://example.org/notes.git")
                                  .c_str()),
                  0);
        fsys::create_directories(v.dir / "other-vault");
        write_settings(v, "{\"vaults\": [\"" + v.vault.string() + "\", \"" +
                              (v.dir / "other-vault").string() +
                              "\"], \"git_signins\": {\"example.org\": false}}");
        auto app = e2e::PtyApp::start(v.held_launch());
        ASSERT_TRUE(app);
        ASSERT_TRUE(running(*app)) << app->err_text();
        app->settle();
        app->type(held(":"));
        ASSERT_TRUE(app->wait_text("Command palette")) << app->screen().text();
        app->type(c.picker);
        ASSERT_TRUE(app->wait_text(c.picker)) << app->screen().text();
        app->settle();
        app->type("\r" + std::string(c.row) + "\r");
        ASSERT_TRUE(app->wait_text("Nothing was removed or forgotten")) << app->screen().text();
        app->type(held(""));
        app->settle();
        EXPECT_TRUE(app->screen().shows(c.kept)) << app->screen().text();
        ASSERT_TRUE(e2e::answer_held(*app, "\r", [&] { return !app->screen().shows(c.kept); }))
            << app->screen().text();
        if (app->screen().shows(c.picker)) {
            app->type(held("\x1b"));
            ASSERT_TRUE(app->wait_for([&](const e2e::Screen& s) { return !s.shows(c.picker); }))
                << app->screen().text();
        }
        e2e::quit_cleanly(*app);
        EXPECT_TRUE(e2e::becomes([&] { return settings_text(v).find(c.kept) == std::string::npos; }))
            << settings_text(v);
    }
}

// A picker whose row removed an item comes back on no row, at the removed one's place: an Enter typed
// alone later takes no other item's row and says what the first did; ↓ chooses the row now at that place,
// and Enter then takes it.
TEST(Acts, APickerBackAfterARemovalStandsOnNoRow) {
    Vault v;
    std::string known = "\"" + v.vault.string() + "\"";
    for (const char* other : {"v1", "v2", "v3"}) {
        fsys::create_directories(v.dir / other);
        known += ", \"" + (v.dir / other).string() + "\"";
    }
    write_settings(v, "{\"vaults\": [" + known + "]}");
    const auto listed = [&](const char* name) {
        return settings_text(v).find((v.dir / name).string() + "\"") != std::string::npos;
    };
    auto app = e2e::PtyApp::start(v.held_launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(running(*app)) << app->err_text();
    app->settle();
    ASSERT_TRUE(e2e::palette_command(*app, "Manage vaults", "Manage vaults", "Remove from list: v3"));
    app->type(held("Remove from list: v"));
    app->settle();
    app->type(held("\r"));
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Remove from list: v1"); }))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Remove from list: v2")) << app->screen().text();
    app->type(held("\r"));
    // The line says what the first Enter did (its end, where ↑ or ↓ chooses a row, is cut at this width).
    ASSERT_TRUE(app->wait_text("The row's item was removed:")) << app->screen().text();
    app->type(held(""));
    app->settle();
    EXPECT_TRUE(app->screen().shows("Remove from list: v2")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Remove from list: v3")) << app->screen().text();
    app->type(held("\x1b[B"));
    app->settle();
    app->type(held("\r"));
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Remove from list: v2"); }))
        << app->screen().text();
    EXPECT_TRUE(app->screen().shows("Remove from list: v3")) << app->screen().text();
    app->type(held("\x1b"));
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Manage vaults"); }))
        << app->screen().text();
    e2e::quit_cleanly(*app);
    EXPECT_FALSE(listed("v1")) << settings_text(v);
    EXPECT_FALSE(listed("v2")) << settings_text(v);
    EXPECT_TRUE(listed("v3")) << settings_text(v);
}

}  // namespace acts_test
