/*
 * Drives the pickers and prompts of a whole app by keys and checks what they leave: the overlay,
 * the message line, the core's state and the files on disk. A picker or prompt lives in a.overlay;
 * Enter takes the selected row or the typed text, which closes the overlay, replaces it with a
 * follow-up or keeps it with a notice. Most steps go through key(), so the key tables are tested
 * along with the actions. Language and HOME belong to the process, not to an app, so tests that
 * change them have to put them back.
 */
#include "ostrel_tui/picking/actions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/app/seen.hpp"
#include "ostrel_tui/frame/model_of.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "support/app_setup.hpp"
#include "support/screen.hpp"
#include "support/temp_folder.hpp"

namespace actions_test {

namespace C = ostrel_core::command;
namespace pick = ostrel_tui::pick;
namespace picking = ostrel_tui::picking;
namespace app = ostrel_tui::app;
using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;
using pick::Act;
using pick::AskKind;
using pick::PickKind;
using pick::PKind;
using termkit::KeyCode;
using termkit::KeyEvent;
using termkit::Modifiers;
using K = Act::Kind;

KeyEvent ch(char32_t c, std::uint8_t mods = 0) {
    return KeyEvent{KeyCode::Char, c, 0, Modifiers{mods}, termkit::KeyKind::Press};
}
// Keys without a character carry 0 in its place; as in ch, the kind is Press, because a release is
// not taken as a key.
KeyEvent named(KeyCode code, std::uint8_t mods = 0) {
    return KeyEvent{code, 0, 0, Modifiers{mods}, termkit::KeyKind::Press};
}
// A key as the program takes it: through the key table of the open picker or prompt.
void key(App& a, const KeyEvent& e) {
    ostrel_tui::input::on_key(a, e);
}
// Sends one key for each byte, so it suits ASCII text only: “ö” would arrive as two keys. The cast
// keeps a byte above 127 from turning negative on the way to char32_t.
void type(App& a, std::string_view text) {
    for (char c : text) key(a, ch(static_cast<unsigned char>(c)));
}
// Gives null when nothing is open or the overlay holds something else. The pointer leads into
// a.overlay, so it is good only until a key closes or replaces the overlay; the tests call this
// anew after each key.
const pick::Picker* picker(const App& a) {
    return a.overlay && a.overlay->picker ? &*a.overlay->picker : nullptr;
}
const pick::Prompt* prompt(const App& a) {
    return a.overlay && a.overlay->prompt ? &*a.overlay->prompt : nullptr;
}
// Puts the selection of the open picker on the row with that label.
void select(App& a, std::string_view label) {
    const auto rows = picking::items(a, *picker(a));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].label == label) {
            a.overlay->picker->sel = i;
            // Marks the selection as the user's own, so that a row named exactly like the query
            // does not win over the one chosen here.
            a.overlay->picker->moved = true;
            return;
        }
    }
    // FAIL returns from this helper only; the test goes on with the selection it had.
    FAIL() << "no row " << label;
}

// Walks one picker through its whole life, from the first row to Esc, so each check builds on the
// selection left by the keys before it.
TEST(PickerKeys, MovingTypingClosingAndAnEmptyList) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    app::open_picker(a, PickKind::Commands);
    ASSERT_TRUE(picker(a));
    for (int i = 0; i < 7; ++i) key(a, named(KeyCode::Down));
    EXPECT_EQ(picker(a)->sel, 7u);
    key(a, ch(U'k', Modifiers::Ctrl));  // Ctrl-k is "previous", not "cut"
    EXPECT_EQ(picker(a)->sel, 6u);
    // Left belongs to the query field, so the selection stays at 6.
    key(a, named(KeyCode::Left));
    EXPECT_EQ(picker(a)->sel, 6u);
    // A change of the query puts the selection back to 0, which matters here because row 6 no
    // longer exists: no label matches.
    type(a, "zzqqxx");
    EXPECT_EQ(picker(a)->sel, 0u);
    EXPECT_TRUE(picking::items(a, *picker(a)).empty());
    // With no rows there is nowhere to go, and the index must not run past the empty list.
    key(a, named(KeyCode::Down));
    EXPECT_EQ(picker(a)->sel, 0u);
    key(a, named(KeyCode::Enter));
    ASSERT_TRUE(picker(a));  // nothing to take: it stays
    key(a, named(KeyCode::Esc));
    EXPECT_FALSE(a.overlay);
}

// A palette row does what its label says: "Show the keys" shows the key help and asks nothing about the
// file shown, "Delete current file" asks before it deletes.
TEST(PickerKeys, ThePaletteShowsTheKeysAndAsksBeforeADelete) {
    struct Case {
        std::string_view row;
        ostrel_tui::app::Overlay::Kind want;
    };
    for (const Case& c : {Case{"Show the keys", ostrel_tui::app::Overlay::Kind::Help},
                          Case{"Delete current file", ostrel_tui::app::Overlay::Kind::Question}}) {
        SCOPED_TRACE(c.row);
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        s.open("a.md");
        app::open_picker(a, PickKind::Commands);
        select(a, c.row);
        key(a, named(KeyCode::Enter));
        ASSERT_TRUE(a.overlay);
        EXPECT_EQ(a.overlay->kind, c.want);
        // Checked for both rows: after Enter on the delete row only the question is open, and the
        // file is still on disk.
        EXPECT_TRUE(ostrel_test::exists_entry(s.dir / Path("a.md")));
    }
}

// No vault is started, which the command palette does not need.
TEST(PickerKeys, TheShellKeysEditTheQueryAndPastesArrive) {
    AppSetup s;
    App& a = s.app();
    app::open_picker(a, PickKind::Commands);
    type(a, "open set");
    key(a, named(KeyCode::Down));
    // Takes the last word and leaves the blank before it: “open set” becomes “open ”. The edit
    // also moves the selection from row 1 back to 0.
    key(a, ch(U'w', Modifiers::Ctrl));
    EXPECT_EQ(picker(a)->field.text, "open ");
    EXPECT_EQ(picker(a)->sel, 0u);
    key(a, ch(U'u', Modifiers::Ctrl));
    EXPECT_EQ(picker(a)->field.text, "");
    // The field has one line, so \r and \n each turn into a blank, which gives two between the
    // words, and the line breaks at the end are dropped.
    picking::paste(a, "two\r\nlines\n\n");
    EXPECT_EQ(picker(a)->field.text, "two  lines");
    // A release is no key.
    key(a, KeyEvent{KeyCode::Char, U'x', 0, {}, termkit::KeyKind::Release});
    EXPECT_EQ(picker(a)->field.text, "two  lines");
}

TEST(PickerKeys, APageIsTheScreenLessEightRows) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    // 20 rows less 8 make a page of 12, so one PageDown goes from row 0 to 12 and Ctrl-b comes
    // back.
    a.size = {80, 20};
    app::open_picker(a, PickKind::Commands);
    key(a, named(KeyCode::PageDown));
    EXPECT_EQ(picker(a)->sel, 12u);
    key(a, ch(U'b', Modifiers::Ctrl));
    EXPECT_EQ(picker(a)->sel, 0u);
    // 5 − 8 would be below zero; a page is then one row, so the key still moves.
    a.size = {80, 5};
    key(a, ch(U'f', Modifiers::Ctrl));
    EXPECT_EQ(picker(a)->sel, 1u);
}

// Until the user moves the selection, the row whose label is exactly the query typed is selected, where
// the rows keep their order (a vault's name after the rows of another that also match); the arrows move on
// from it, and a change of the query looks again.
TEST(PickerKeys, TheRowNamedAsTypedIsSelectedUntilTheUserMoves) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    // “gv3” comes first and also contains “v3”, so the first match is not the row whose label
    // equals the query.
    a.core.vaults = {Path(s.dir.parent() / "gv3"), Path(s.dir.parent() / "v3")};
    app::open_picker(a, PickKind::ManageVaults);
    // Asks picking::selected and not sel, since the row that counts can differ from the stored
    // index until the user moves. The bounds check covers a list without rows.
    const auto selected = [&] {
        const auto rows = picking::items(a, *picker(a));
        const std::size_t at = picking::selected(*picker(a), rows);
        return at < rows.size() ? rows[at].label : std::string("<none>");
    };
    type(a, "v3");
    EXPECT_EQ(picking::items(a, *picker(a)).front().label, "Preferences…: gv3");
    EXPECT_EQ(selected(), "v3");
    // The move starts from the row shown as selected, “v3”, and not from the first row, so it
    // lands on the row right after it.
    key(a, named(KeyCode::Down));
    EXPECT_EQ(selected(), "Remove from list: v3");
    // The query is now “v”. No label is exactly that, so the first match is selected, and the
    // earlier move no longer counts.
    key(a, named(KeyCode::Backspace));
    EXPECT_EQ(selected(), "Create new vault");
    // Back at “v3”, the exact label wins again although the user had moved before. The three rows
    // of this vault are Preferences, the name and Remove, so Up leads to Preferences.
    type(a, "3");
    EXPECT_EQ(selected(), "v3");
    key(a, named(KeyCode::Up));
    EXPECT_EQ(selected(), "Preferences…: v3");
}

// Taking a switch changes the setting and opens the same picker again with its query and row, so
// several settings can be changed in a row.
TEST(PickerTake, SettingsComeBackAsTheyWere) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    app::open_picker(a, PickKind::Settings);
    type(a, "smart");
    select(a, "Smart quotes");
    const std::size_t sel = picker(a)->sel;
    key(a, named(KeyCode::Enter));
    EXPECT_TRUE(a.core.settings.smart_quotes);
    ASSERT_TRUE(picker(a));
    EXPECT_EQ(picker(a)->kind, PKind(PickKind::Settings));
    EXPECT_EQ(picker(a)->field.text, "smart");
    EXPECT_EQ(picker(a)->sel, sel);
    EXPECT_EQ(picking::items(a, *picker(a))[sel].hint, "on");
    // Tells that storing the changed setting gave no problem.
    EXPECT_FALSE(a.core.store_problem);
}

TEST(PickerTake, LanguageGoesBackToTheSettingsOnItsRow) {
    AppSetup s;
    App& a = s.app();
    app::open_picker(a, PickKind::Settings);
    select(a, "Language");
    key(a, named(KeyCode::Enter));
    ASSERT_TRUE(picker(a));
    EXPECT_EQ(picker(a)->kind, PKind(PickKind::Language));
    select(a, "Deutsch");
    key(a, named(KeyCode::Enter));
    // The language is read and set back to 0 before the first check, because it is shared by the
    // process: an ASSERT that ended the test earlier would leave the tests after it in German. It
    // also makes the label “Language” readable in English below.
    const bool german = ostrel_core::i18n::lang() != 0;
    ostrel_core::i18n::set_lang(0);
    EXPECT_TRUE(german);
    ASSERT_TRUE(picker(a));
    EXPECT_EQ(picker(a)->kind, PKind(PickKind::Settings));
    EXPECT_EQ(picker(a)->field.text, "");
    // sel counts rows of the full settings list here, which works only because the query is empty,
    // as checked just before.
    EXPECT_EQ(picking::settings(a)[picker(a)->sel].label, "Language");
}

TEST(PickerTake, RemovingAVaultKeepsTheManagerOpen) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    // This vault is only a path in the list; no folder is made for it.
    const Path other = Path(s.dir.parent() / "other");
    a.core.vaults.push_back(other);
    app::open_picker(a, PickKind::ManageVaults);
    select(a, "Remove from list: other");
    const std::size_t sel = picker(a)->sel;
    s.box_seen();  // a removal is taken by an Enter typed once the picker was on screen
    key(a, named(KeyCode::Enter));
    EXPECT_EQ(std::ranges::count(a.core.vaults, other), 0);
    ASSERT_TRUE(picker(a));
    // The index stays although its row is gone, so the selection rests where the removed row was.
    EXPECT_EQ(picker(a)->sel, sel);
}

TEST(PickerTake, ARowThatAsksShowsThePrompt) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    app::open_picker(a, PickKind::Settings);
    select(a, "Snapshot interval (minutes)");
    key(a, named(KeyCode::Enter));
    ASSERT_TRUE(prompt(a));
    EXPECT_EQ(prompt(a)->ask.kind, AskKind::Number);
    EXPECT_EQ(prompt(a)->field.text, "5");
    // A fresh field holds a suggested text that the first typed character replaces, as when “b” is
    // typed over “a” in the rename test below.
    EXPECT_TRUE(prompt(a)->field.fresh);
}

// a.md is open first, so the tab count tells a new tab from a file that replaced it in the same
// one.
TEST(PickerTake, CtrlTOpensAFileInANewTabAndActsAsEnterElsewhere) {
    AppSetup s;
    s.start({"a.md", "b.md"});
    App& a = s.app();
    s.open("a.md");
    const std::size_t tabs = a.core.workspace.tabs.size();
    app::open_picker(a, PickKind::Switcher);
    type(a, "b");
    key(a, ch(U't', Modifiers::Ctrl));
    EXPECT_FALSE(a.overlay);
    EXPECT_EQ(a.core.workspace.tabs.size(), tabs + 1);
    EXPECT_EQ(a.core.workspace.tab().path, Path("b.md"));

    app::open_picker(a, PickKind::Commands);
    type(a, "open settings");
    // A command row has no file for a new tab, so Alt-Enter simply runs it, and the settings
    // picker takes the place of the palette.
    key(a, named(KeyCode::Enter, Modifiers::Alt));
    ASSERT_TRUE(picker(a));
    EXPECT_EQ(picker(a)->kind, PKind(PickKind::Settings));
}

TEST(PickerTake, OpeningAFileFromASideListTakesTheFocusToIt) {
    AppSetup s;
    s.start({"a.md", "b.md"});
    App& a = s.app();
    s.open("a.md");
    // The focus starts in the left list, so that its move to Main shows that opening the file
    // caused it.
    a.focus = ostrel_tui::views::Focus::Left;
    app::open_picker(a, PickKind::Switcher);
    type(a, "b");
    key(a, named(KeyCode::Enter));
    EXPECT_FALSE(a.overlay);
    EXPECT_EQ(a.core.workspace.tab().path, Path("b.md"));
    EXPECT_EQ(a.focus, ostrel_tui::views::Focus::Main);
}

TEST(PickerTake, TheCreateRowMakesTheNoteAndTakesTheFocusToIt) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    a.focus = ostrel_tui::views::Focus::Left;
    app::open_picker(a, PickKind::Switcher);
    type(a, "fresh idea");
    // The label holds the query itself, so this row exists only after the text is typed.
    select(a, "Create “fresh idea”");
    key(a, named(KeyCode::Enter));
    EXPECT_FALSE(a.overlay);
    // The typed name has no extension; the file made in the vault gets “.md”.
    EXPECT_TRUE(std::filesystem::exists((s.dir / "fresh idea.md").fs()));
    EXPECT_EQ(a.core.workspace.tab().path, Path("fresh idea.md"));
    EXPECT_EQ(a.focus, ostrel_tui::views::Focus::Main);
}

TEST(PickerTake, ANewNoteAsksForItsNameAtOnce) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    a.focus = ostrel_tui::views::Focus::Left;
    app::open_picker(a, PickKind::Commands);
    type(a, "create new note");
    select(a, "Create new note");
    key(a, named(KeyCode::Enter));
    ASSERT_TRUE(prompt(a));
    // The name is asked for by the same prompt as a rename, with “Untitled” filled in as a fresh
    // text, so typing replaces it and Enter alone can accept it.
    EXPECT_EQ(prompt(a)->ask.kind, AskKind::Rename);
    EXPECT_EQ(prompt(a)->field.text, "Untitled");
    EXPECT_TRUE(prompt(a)->field.fresh);
    EXPECT_EQ(a.focus, ostrel_tui::views::Focus::Main);
    EXPECT_EQ(prompt(a)->title(a.core), "Rename file");
}

// None of these cases starts a vault or opens a file, so each kind has to refuse: the overlay
// stays closed and the reason goes to the message line, as there is no prompt to hold it.
TEST(OpenPicker, RefusalsSayWhy) {
    struct Case {
        PickKind kind;
        std::string message;
    };
    const Case cases[] = {{PickKind::Switcher, "No vault is open."},
                          {PickKind::MoveTo, "No vault is open."},
                          {PickKind::Templates, "Open a note first."},
                          {PickKind::MergeWith, "No file is shown."},
                          {PickKind::LoadLayout, "No file is shown."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        AppSetup s;
        App& a = s.app();
        app::open_picker(a, c.kind);
        EXPECT_FALSE(a.overlay);
        ASSERT_TRUE(a.msg);
        EXPECT_EQ(a.msg->text, c.message);
    }
}

// Done of a prompt with the given text, then what the overlay and the message line are.
struct Outcome {
    std::optional<std::string> notice;  // the prompt's notice when a prompt is open
    std::optional<AskKind> prompt;
    std::optional<PickKind> picker;
    bool message = false;
};

// Puts a new prompt in place of whatever overlay is open, presses Enter and reports what is open
// then. ask is taken by value, so it may come from the very prompt that is replaced. The prompt is
// not marked as seen, so a typed secret needs box_seen() and its own Enter instead.
Outcome done(App& a, pick::Ask ask, std::string_view text) {
    a.overlay = ostrel_tui::app::Overlay::of(pick::prompt(std::move(ask), text));
    key(a, named(KeyCode::Enter));
    Outcome o;
    if (const auto* q = prompt(a)) {
        o.notice = q->notice;
        o.prompt = q->ask.kind;
    }
    if (const auto* p = picker(a)) o.picker = p->kind.kind;
    o.message = a.msg.has_value();
    return o;
}

// The host is filled in for each kind, so the chains can show that a follow-up prompt carries it
// on. which, key and pref keep their defaults; cases that need them set them afterwards.
pick::Ask ask_of(AskKind k, std::string_view path = "", std::string_view name = "") {
    pick::Ask q;
    q.kind = k;
    q.path = Path(path);
    q.name = std::string(name);
    q.host = "git.example";
    return q;
}

// A refused answer must keep the same prompt open with its reason under the field and the text as
// typed, blanks included.
TEST(PromptDone, RefusalsStayInPlace) {
    struct Case {
        std::string name;
        pick::Ask ask;
        std::string text;
        std::string notice;
    };
    const Case cases[] = {
        {"blanks for a vault", ask_of(AskKind::OpenVault), "   ", "Type the folder of a vault."},
        {"no vault's name", ask_of(AskKind::NewVaultName), " ", "Type the name of the vault."},
        {"no place", ask_of(AskKind::NewVaultPlace, "", "N"), "", "Type the folder the vault goes into."},
        {"a number out of bounds",
         [] {
             // 121 is one past the upper limit of 120, the closest value that has to be refused.
             auto q = ask_of(AskKind::Number);
             q.pref = pick::PrefText{pick::PrefText::SnapMinutes};
             return q;
         }(),
         "121", "Type a number from 1 to 120."},
        {"no secret", ask_of(AskKind::SignInSecret, "", "me"), "",
         "A password or token is needed to sign in."},
        {"no vault secret", ask_of(AskKind::VaultSignInSecret, "/v", "me"), "",
         "A password or token is needed to sign in."},
        {"no name for git", ask_of(AskKind::GitName), " ",
         "A name and an e-mail address are both needed, without <, > or line breaks."},
        {"no address for git", ask_of(AskKind::GitEmail, "", "Me"), "",
         "A name and an e-mail address are both needed, without <, > or line breaks."},
        {"a property that is not there",
         [] {
             auto q = ask_of(AskKind::EditProp, "a.md");
             q.key = "gone";
             return q;
         }(),
         "x", "This property cannot be edited here."},
        {"a date that is none",
         [] {
             // n.md is given a due date below, so the property exists and is a date; “soon” fails
             // as a value and not as an unknown key.
             auto q = ask_of(AskKind::EditProp, "n.md");
             q.key = "due";
             return q;
         }(),
         "soon", "Type a date as YYYY-MM-DD."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md", "n.md"});
        // n.md gets its front matter after the start, so the rescan below is needed before the
        // core knows the property.
        s.write("n.md", "---\ndue: 2024-01-02\n---\n");
        App& a = s.app();
        a.take_in(a.core.rescan(a.docs));
        // An old message has to be gone afterwards, so that the notice in the prompt is the only
        // text about the refusal.
        a.note("an older message");
        const Outcome o = done(a, c.ask, c.text);
        EXPECT_EQ(o.prompt, c.ask.kind);
        EXPECT_EQ(o.notice, c.notice);
        EXPECT_FALSE(o.message);
        EXPECT_EQ(prompt(a)->field.text, c.text);
        // The next key that changes the text clears the notice.
        key(a, ch(U'1'));
        EXPECT_FALSE(prompt(a)->notice);
    }
}

TEST(PromptDone, ARenameTheCoreRefusesKeepsTheTypedName) {
    AppSetup s;
    // b.md exists, which makes “b” a name the core must refuse and “c” one it can take.
    s.start({"a.md", "b.md"});
    App& a = s.app();
    app::ask_rename(a, Path("a.md"));
    ASSERT_TRUE(prompt(a));
    // The extension is left out of the field, and “c” typed later still gives c.md.
    EXPECT_EQ(prompt(a)->field.text, "a");
    type(a, "b");
    key(a, named(KeyCode::Enter));
    ASSERT_TRUE(prompt(a));
    EXPECT_TRUE(prompt(a)->notice);
    EXPECT_EQ(prompt(a)->field.text, "b");
    EXPECT_FALSE(a.msg);
    key(a, named(KeyCode::Esc));
    EXPECT_FALSE(a.overlay);
    // Neither the refusal nor Esc may have touched the file.
    EXPECT_TRUE(std::filesystem::exists((s.dir / "a.md").fs()));

    app::ask_rename(a, Path("a.md"));
    type(a, "c");
    key(a, named(KeyCode::Enter));
    EXPECT_FALSE(a.overlay);
    EXPECT_TRUE(std::filesystem::exists((s.dir / "c.md").fs()));
}

// A new name that begins with a dot would hide the note: the rename prompt refuses it with the reason,
// in English and in German, and keeps the typed name; nothing is renamed.
TEST(PromptDone, ANameThatBeginsWithADotIsRefusedWithWhy) {
    struct Case {
        bool german;
        std::string typed;
        std::string notice;
    };
    const Case cases[] = {
        {false, "..",
         "“a.md” could not be moved. (its new name begins with a dot, and the vault does not show such "
         "names)"},
        {true, ".a",
         "„a.md“ konnte nicht verschoben werden. (ihr neuer Name beginnt mit einem Punkt, und der Tresor "
         "zeigt "
         "solche Namen nicht)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        // Built only for the German case and held to the end of the loop body, so the rename and
        // the check of its notice both run in German.
        std::optional<ostrel_tui::testing::German> german;
        if (c.german) german.emplace();
        app::ask_rename(a, Path("a.md"));
        type(a, c.typed);
        key(a, named(KeyCode::Enter));
        ASSERT_TRUE(prompt(a));
        EXPECT_EQ(prompt(a)->notice, c.notice);
        EXPECT_EQ(prompt(a)->field.text, c.typed);
        EXPECT_TRUE(std::filesystem::exists((s.dir / "a.md").fs()));
        // Counts the entries of the vault folder: exactly one means that a.md is still there and
        // that no hidden file was added beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir.fs()), {}), 1);
    }
}

// Sets HOME for one scope and puts the value it found back.
class HomeScope {
  public:
    explicit HomeScope(const std::string& home) {
        // The old value is copied before setenv runs, since the pointer from getenv may not
        // outlast a change of the variable.
        if (const char* old = std::getenv("HOME")) old_ = old;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~HomeScope() { ::setenv("HOME", old_.c_str(), 1); }

  private:
    std::string old_;
};

// Follows a new vault from its name to its place, with two places that fail before one that works.
TEST(PromptDone, TheNewVaultChain) {
    ostrel_test::TempFolder home;
    std::filesystem::create_directory(home.root() / "Documents");
    AppSetup s;
    App& a = s.app();
    // Declared after home, so HOME is put back before the temporary folder goes away. From here on
    // “~” and the suggested place mean that folder.
    const HomeScope scope(home.root().native());
    // Blanks around the name are cut, and the place prompt keeps “Work” in its ask, which is how
    // the name reaches the last step.
    const Outcome name = done(a, ask_of(AskKind::NewVaultName), "  Work  ");
    ASSERT_EQ(name.prompt, AskKind::NewVaultPlace);
    EXPECT_EQ(prompt(a)->ask.name, "Work");
    EXPECT_EQ(prompt(a)->field.text, (home.root() / "Documents").native());
    // The suggested folder is not fresh, so typing adds to the path instead of replacing it.
    EXPECT_FALSE(prompt(a)->field.fresh);
    // A place below a file cannot take the vault: the core's failure stays under the field.
    const std::string blocked = (home.root() / "file").native();
    ostrel_test::put_file(Path(blocked), "x");
    const Outcome bad = done(a, ask_of(AskKind::NewVaultPlace, "", "Work"), blocked);
    EXPECT_EQ(bad.prompt, AskKind::NewVaultPlace);
    EXPECT_TRUE(bad.notice);
    EXPECT_FALSE(bad.message);
    // A place that is not there: no chain of folders is made, and the place prompt stays with the failure.
    const Outcome missing = done(a, ask_of(AskKind::NewVaultPlace, "", "Work"), "~/Nowhere/deeper");
    EXPECT_EQ(missing.prompt, AskKind::NewVaultPlace);
    EXPECT_EQ(missing.notice, "The vault “Work” could not be made there.");
    EXPECT_FALSE(std::filesystem::exists(home.root() / "Nowhere"));
    const Outcome good = done(a, ask_of(AskKind::NewVaultPlace, "", "Work"), "~/Documents");
    EXPECT_FALSE(good.prompt);
    // The place is the folder the vault goes into; the vault itself is a new folder in it, named
    // after the first answer.
    EXPECT_TRUE(std::filesystem::is_directory(home.root() / "Documents" / "Work"));
}

// "Switch vault" to a known vault whose folder went away says so, and the open vault stays.
TEST(PickerTaken, AKnownVaultWhoseFolderIsGoneIsTold) {
    ostrel_test::TempFolder other;
    std::filesystem::create_directory(other.root() / "Gone");
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    const Path gone((other.root() / "Gone").native());
    a.core.vaults.push_back(gone);
    std::filesystem::remove(gone.fs());
    app::open_picker(a, PKind(PickKind::Vaults));
    // The pasted text narrows the list to the vault, and Open then takes the row as Enter would.
    ostrel_tui::input::on_paste(a, "Gone");
    ostrel_tui::input::apply(a, Act::Kind::Open);
    ASSERT_TRUE(a.msg);
    EXPECT_EQ(a.msg->text,
              "The vault “Gone” cannot be opened: “" + gone.bytes() + "” is no folder any more.");
    EXPECT_TRUE(a.core.is_open(s.dir));
}

// Runs the prompts that lead on to another prompt or back to a picker, all in one app; done()
// replaces the overlay, so the chains do not depend on one another.
TEST(PromptDone, FollowUpsOfTheChains) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    auto number = ask_of(AskKind::Number);
    number.pref = pick::PrefText{pick::PrefText::SnapDays};
    // Blanks and a plus sign are accepted, so “ +30 ” is stored as 30, and the settings open again
    // on the row that was changed.
    const Outcome n = done(a, number, " +30 ");
    ASSERT_EQ(n.picker, PickKind::Settings);
    EXPECT_EQ(picking::settings(a)[picker(a)->sel].label, "Keep for (days)");
    EXPECT_EQ(a.core.vault.config.snap_days, 30u);

    // The cut name and the host move on to the secret prompt, whose field starts empty.
    const Outcome user = done(a, ask_of(AskKind::SignInUser), "  me ");
    ASSERT_EQ(user.prompt, AskKind::SignInSecret);
    EXPECT_EQ(prompt(a)->ask.name, "me");
    EXPECT_EQ(prompt(a)->ask.host, "git.example");
    EXPECT_EQ(prompt(a)->field.text, "");

    const Outcome git = done(a, ask_of(AskKind::GitName), " Me ");
    ASSERT_EQ(git.prompt, AskKind::GitEmail);
    EXPECT_EQ(prompt(a)->ask.name, "Me");

    auto dir = ask_of(AskKind::VaultDir, s.dir.bytes());
    // which names the folder setting: with 2 the answer goes to unique_folder, and the vault's
    // preferences come back on row 2.
    dir.which = 2;
    const Outcome folder = done(a, dir, "Inbox");
    ASSERT_EQ(folder.picker, PickKind::VaultPrefs);
    EXPECT_EQ(picker(a)->sel, 2u);
    EXPECT_EQ(a.core.vault.config.unique_folder, "Inbox");

    const Outcome add = done(a, ask_of(AskKind::AddProp, "a.md"), " status ");
    ASSERT_EQ(add.prompt, AskKind::EditProp);
    EXPECT_EQ(prompt(a)->ask.key, "status");
    // Goes on with the prompt that adding “status” opened, so the key is the one carried in its
    // ask and only the value is new.
    const Outcome edit = done(a, prompt(a)->ask, "draft");
    EXPECT_FALSE(edit.prompt);
    EXPECT_NE(a.core.vault.note(Path("a.md"))->text().find("status: draft"), std::string::npos);
}

// The commit text counts its edits in commit_edits. Typing “!” adds one, and Esc adds another,
// because dropping the “!” changes the text back to “kept”.
TEST(PromptDone, CancelCountsAChangedCommitMessage) {
    AppSetup s;
    App& a = s.app();
    a.commit_text = "kept";
    ostrel_tui::input::apply(a, Act::of(K::AskCommit));
    ASSERT_TRUE(prompt(a));
    EXPECT_EQ(prompt(a)->field.text, "kept");
    EXPECT_EQ(a.overlay->ask, ostrel_tui::app::Ask::CommitMessage);
    const auto before = a.commit_edits;
    type(a, "!");
    EXPECT_EQ(a.commit_edits, before + 1);
    key(a, named(KeyCode::Esc));
    EXPECT_FALSE(a.overlay);
    EXPECT_EQ(a.commit_edits, before + 2);
    EXPECT_EQ(a.commit_text, "kept");
}

TEST(PromptShown, ASecretIsDrawnMasked) {
    AppSetup s;
    App& a = s.app();
    a.overlay = ostrel_tui::app::Overlay::of(pick::prompt(ask_of(AskKind::SignInSecret, "", "me")));
    type(a, "hunter2");
    // model_of gives what would be drawn, so the mask can be checked without a screen.
    const auto m = ostrel_tui::frame::model_of(a);
    const auto* shown = std::get_if<ostrel_tui::views::PromptShown>(&m.overlay);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->secret);
    EXPECT_EQ(shown->title, "Git: Sign in…");
    // The frame is built from the mask: the typed text never leaves the prompt's field.
    EXPECT_EQ(shown->field.text, "•••••••");
    // The cursor counts characters and not bytes: seven bullets take 21 bytes in UTF-8, but it
    // stands at 7.
    EXPECT_EQ(shown->field.cursor, 7u);
}

// Once a secret prompt is done or cancelled, the overlay's storage, where the prompt lived, holds none of
// the typed text (a short one lives inside the prompt itself, not on the heap).
TEST(PromptDone, ASecretLeavesNothingBehindInTheOverlay) {
    struct Case {
        std::string name;
        pick::Ask ask;
        KeyCode last;
    };
    // Sets which to 1 to choose the field of the agent that holds its key; unlike a sign-in, Enter
    // can finish this prompt without a remote.
    auto key_ask = [] {
        auto q = ask_of(AskKind::AgentField);
        q.which = 1;
        return q;
    };
    const Case cases[] = {
        {"a git password, cancelled", ask_of(AskKind::SignInSecret, "", "me"), KeyCode::Esc},
        {"a git password, refused, then cancelled", ask_of(AskKind::SignInSecret, "", "me"), KeyCode::Enter},
        {"a vault's token, refused, then cancelled", ask_of(AskKind::VaultSignInSecret, "/v", "me"),
         KeyCode::Enter},
        {"the agent's key, cancelled", key_ask(), KeyCode::Esc},
        {"the agent's key, done", key_ask(), KeyCode::Enter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        a.overlay = ostrel_tui::app::Overlay::of(pick::prompt(c.ask));
        s.box_seen();  // a secret goes on an Enter typed once its prompt was on screen
        type(a, "hunter2");
        key(a, named(c.last));
        // A refused sign-in (no remote here) keeps the prompt with its text until it is cancelled.
        if (prompt(a)) {
            EXPECT_TRUE(prompt(a)->notice);
            EXPECT_EQ(prompt(a)->field.text, "hunter2");
            key(a, named(KeyCode::Esc));
        }
        // Whichever way the case went, the prompt has to be closed before its storage is looked
        // at.
        EXPECT_FALSE(prompt(a));
        // Looks at the raw bytes of a.overlay itself, which stay in the app after the prompt in
        // them is destroyed. Text on the heap is not covered.
        const std::string_view bytes(reinterpret_cast<const char*>(&a.overlay), sizeof a.overlay);
        // Searches for the first four letters only, so a secret whose end was overwritten is still
        // found.
        EXPECT_EQ(bytes.find("hunt"), std::string_view::npos);
    }
}

// The result is a half-open byte range, while rows and columns count from 0 and columns count
// characters. The two ends may come in either order, and the later one is included.
TEST(Extract, SelectionsAsByteOffsets) {
    struct Case {
        std::string name;
        std::size_t ra, ca, rb, cb;
        bool linewise;
        std::string want;
    };
    // Row 1 starts at byte 5 and row 2 at byte 16. In the first case 1, 3 is byte 8, and 2, 5 is
    // the d at byte 22, since ö takes two bytes, so the range is 8 to 23. In the third, column 9
    // of “zero” is cut to 4, the line break, which gives 4 to 5.
    const std::string text = "zero\nfirst line\nsecönd line\nthird";
    const Case cases[] = {
        {"characterwise, backwards", 2, 5, 1, 3, false, "st line\nsecönd"},
        {"linewise", 1, 4, 2, 0, true, "first line\nsecönd line"},
        {"a column past its row is clamped", 0, 9, 0, 9, false, "\n"},
        {"a row past the text", 3, 0, 9, 0, false, "third"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [from, to] = picking::selection_bytes(text, c.ra, c.ca, c.rb, c.cb, c.linewise);
        EXPECT_EQ(text.substr(from, to - from), c.want);
    }
}

}  // namespace actions_test
