/*
 * Checks which rows each kind of picker offers for a given app state, and which pickers may open
 * at all. A test starts an AppSetup with a list of files, changes the app's core where needed, and
 * asks for the rows with a query. It then compares their labels, hints and acts, where an act is
 * what choosing the row would do. Rows are built from the state at the time of the call, so a test
 * that changes the state must ask for them again.
 */
#include "ostrel_tui/picking/items.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "support/app_setup.hpp"

namespace items_test {

namespace C = ostrel_core::command;
using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::pick::Act;
using ostrel_tui::pick::Field;
using ostrel_tui::pick::Item;
using ostrel_tui::pick::Picker;
using ostrel_tui::pick::PickKind;
using ostrel_tui::pick::PKind;
using ostrel_tui::testing::AppSetup;
using K = Act::Kind;

// A bare PickKind converts to PKind, so simple pickers pass just the kind. Pickers about a certain
// note, property or vault pass a PKind that carries the path and, for a property, its key.
std::vector<Item> rows(const App& a, PKind kind, std::string_view query = "") {
    return ostrel_tui::picking::items(a, Picker{Field(query), std::move(kind), 0});
}

// Keeps the order of the rows, so comparing against a list checks their order as well as their
// presence.
std::vector<std::string> labels(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& i : items) out.push_back(i.label);
    return out;
}

TEST(PaletteRows, TheFixedRowsThenTheRestOfTheCatalogue) {
    const auto cmds = ostrel_tui::picking::commands();
    // The fixed rows fill indexes 0 to 63 and the rest of the catalogue 64 to 85. The assertion
    // stops the test before the indexing below if the list is shorter.
    ASSERT_EQ(cmds.size(), 64u + 22u);
    EXPECT_EQ(cmds.front().first, "Create new note");
    EXPECT_TRUE(cmds.front().second.runs<C::Command::NewNote>());
    EXPECT_EQ(cmds[63].first, "Quit (saves first)");
    EXPECT_EQ(cmds[63].second, Act::of(K::Quit));
    // The first catalogue command the fixed rows do not take comes right after them.
    EXPECT_EQ(cmds[64].first, "Scripts: Create new script");
    // The switch between reading and editing must appear under one title only: the other name is
    // absent, and "Toggle reading view" occurs exactly once, with the app's own ToggleEdit act.
    for (const auto& [title, act] : cmds) EXPECT_NE(title, "Toggle Live Preview/Source mode");
    const auto reading =
        std::ranges::count_if(cmds, [](const auto& r) { return r.first == "Toggle reading view"; });
    EXPECT_EQ(reading, 1);
    const auto it =
        std::ranges::find_if(cmds, [](const auto& r) { return r.first == "Toggle reading view"; });
    EXPECT_EQ(it->second, Act::of(K::ToggleEdit));
}

TEST(PaletteRows, AnEmptyQueryListsEveryRowAndTheScripts) {
    AppSetup s;
    s.start({"a.md", "tools/job.py"});
    const auto all = rows(s.app(), PickKind::Commands);
    // The extra row comes from tools/job.py: a script in the vault gets a row of its own, and the
    // note a.md gets none.
    EXPECT_EQ(all.size(), 64u + 22u + 1u);
    // The path is tested as well as the command type, so a RunScript row that names no script is
    // not taken for the one of job.py.
    const auto run = std::ranges::find_if(all, [](const Item& i) {
        return i.act.runs<C::Command::RunScript>() && i.act.runs<C::Command::RunScript>()->path;
    });
    ASSERT_NE(run, all.end());
    EXPECT_EQ(run->act.runs<C::Command::RunScript>()->path, Path("tools/job.py"));
    const auto ranked = rows(s.app(), PickKind::Commands, "open settings");
    ASSERT_FALSE(ranked.empty());
    // A query ranks the rows, so the exact title must come first, not merely be present.
    EXPECT_EQ(ranked.front().label, "Open settings");
    EXPECT_EQ(ranked.front().act, Act::open(PickKind::Settings));
}

// The create row follows the exact link of the name it shows, which no "#" or "|" cuts.
TEST(SwitcherRows, TheCreateRowForATrimmedQueryThatNamesNoNote) {
    struct Case {
        std::string query;
        const char* shown;  // nullptr: no create row
        const char* link;
    };
    // The label shows the trimmed query, and the link escapes the characters that would cut it: #
    // becomes %23 and | becomes %7C, while a space stays. The ending .md is added to "idea" but
    // not doubled for "a|b.md". A query of spaces trims to nothing, and "plan" already names
    // plan.md, so neither offers to create a note.
    const Case cases[] = {
        {"  idea  ", "Create “idea”", "/idea.md"},
        {"C# notes", "Create “C# notes”", "/C%23 notes.md"},
        {"a|b.md", "Create “a|b.md”", "/a%7Cb.md"},
        {"   ", nullptr, nullptr},
        {"plan", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        AppSetup s;
        s.start({"plan.md", "d/other.md"});
        const auto got = rows(s.app(), PickKind::Switcher, c.query);
        // The create row stands last, after any matching files, so looking at the last row is
        // enough. The emptiness test comes first because back() needs at least one row.
        const bool has = !got.empty() && got.back().act.runs<C::Command::OpenLink>();
        EXPECT_EQ(has, c.shown != nullptr);
        if (has && c.shown) {
            EXPECT_EQ(got.back().label, c.shown);
            EXPECT_EQ(got.back().hint, "Enter");
            EXPECT_EQ(got.back().act.runs<C::Command::OpenLink>()->text, c.link);
        }
    }
}

TEST(SwitcherRows, FilesCarryTheirFolderAndOpenInPlace) {
    AppSetup s;
    s.start({"top.md", "d/e/deep.md"});
    const auto got = rows(s.app(), PickKind::Switcher, "deep");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().label, "deep");
    // The folder goes into the hint and the label drops .md, so notes of the same name in
    // different folders can be told apart. A note at the top of the vault has an empty hint.
    EXPECT_EQ(got.front().hint, "d/e");
    EXPECT_EQ(got.front().act, Act::run(C::Command::Open{Path("d/e/deep.md"), false}));
    const auto top = rows(s.app(), PickKind::Switcher, "top");
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front().hint, "");
}

// The notice is there to explain an empty list, so it goes away as soon as a query is typed, and
// choosing it merely closes the picker.
TEST(TemplateRows, AnEmptyTemplateFolderShowsOneRowForTheEmptyQueryOnly) {
    AppSetup s;
    s.start({"a.md"});
    const auto empty = rows(s.app(), PickKind::Templates);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].label, "No templates in folder “Templates” — add notes there.");
    EXPECT_EQ(empty[0].act, Act::of(K::Close));
    EXPECT_TRUE(rows(s.app(), PickKind::Templates, "x").empty());

    AppSetup t;
    t.start({"a.md", "Templates/Meeting.md"});
    const auto got = rows(t.app(), PickKind::Templates);
    ASSERT_EQ(labels(got), std::vector<std::string>{"Meeting"});
    EXPECT_EQ(got[0].act, Act::run(C::Command::InsertTemplate{std::nullopt, Path("Templates/Meeting.md")}));
}

TEST(LayoutRows, EmptyStatesAndTheSaveAsRow) {
    struct Case {
        std::string name;
        bool saved;
        PickKind kind;
        std::string query;
        std::vector<std::string> want;
    };
    const std::string none = "No saved layouts yet — use “Workspaces: Save layout…”";
    // The notice shows only while nothing is saved and the query is empty; typing a name in the
    // save picker replaces it with the save-as row. "Desk" sorts before "write" because the
    // capital D is a smaller byte than w. The query "wr" matches no layout exactly, so "Save as"
    // leads and "write" follows as a partial match, while the full name "write" leaves just the
    // existing row.
    const Case cases[] = {
        {"load, nothing saved", false, PickKind::LoadLayout, "", {none}},
        {"save, nothing saved", false, PickKind::SaveLayout, "", {none}},
        {"save, nothing saved, a name typed", false, PickKind::SaveLayout, "desk", {"Save as “desk”"}},
        {"load, a query that matches none", true, PickKind::LoadLayout, "zzz", {}},
        {"load, sorted by bytes", true, PickKind::LoadLayout, "", {"Desk", "write"}},
        {"save, a new name goes first", true, PickKind::SaveLayout, "wr", {"Save as “wr”", "write"}},
        {"save, an existing name has no save-as row", true, PickKind::SaveLayout, "write", {"write"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md"});
        // The layouts are given in the reverse of the expected order, so the load case shows that
        // the rows come out sorted.
        if (c.saved) s.app().core.layouts = {{"write", "x"}, {"Desk", "y"}};
        s.app().core.layout = "write";
        const auto got = rows(s.app(), c.kind, c.query);
        EXPECT_EQ(labels(got), c.want);
        for (const Item& i : got) {
            if (i.label == "write") {
                EXPECT_EQ(i.hint, "current");
            }
        }
    }
    AppSetup s;
    s.start({"a.md"});
    s.app().right_shown = true;
    const auto save = rows(s.app(), PickKind::SaveLayout, "desk");
    EXPECT_EQ(save.at(0).act, Act::run(C::Command::SaveLayout{"desk", true, true}));
    // With nothing saved, the notice in the load picker is not a dead end: choosing it opens the
    // save picker.
    EXPECT_EQ(rows(s.app(), PickKind::LoadLayout).at(0).act, Act::open(PickKind::SaveLayout));
}

TEST(VaultRows, TheOpenVaultIsCurrentAndTheOrderStays) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    const Path other("/elsewhere/zeta");
    // The open vault is put second on purpose: being current must not move it to the front.
    a.core.vaults = {other, s.dir};
    const auto got = rows(a, PickKind::Vaults);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].label, "zeta");
    EXPECT_EQ(got[0].hint, "/elsewhere/zeta");
    EXPECT_EQ(got[0].act, Act::run(C::Command::OpenVault{other}));
    EXPECT_EQ(got[1].label, "v");
    // The open vault keeps its path in the hint, after the word "current", and choosing it closes
    // the picker instead of opening the vault again.
    EXPECT_EQ(got[1].hint, "current · " + s.dir.bytes());
    EXPECT_EQ(got[1].act, Act::of(K::Close));
    // A query filters but never reorders.
    EXPECT_EQ(labels(rows(a, PickKind::Vaults, "v")), (std::vector<std::string>{"v"}));

    const auto manage = rows(a, PickKind::ManageVaults);
    // Two fixed rows come first, then the rows of each vault in list order. The vault zeta has
    // three: preferences, itself and removal. The open vault v has two, since it offers no
    // removal. That puts the removal of zeta at index 4 and the preferences of v at index 5.
    EXPECT_EQ(labels(manage),
              (std::vector<std::string>{"Create new vault", "Open folder as vault", "Preferences…: zeta",
                                        "zeta", "Remove from list: zeta", "Preferences…: v", "v"}));
    EXPECT_EQ(manage[4].act, Act::run(C::Command::ForgetVault{other}));
    EXPECT_EQ(manage[5].act, Act::open(PKind(PickKind::VaultPrefs, s.dir)));
    EXPECT_EQ(labels(rows(a, PickKind::ManageVaults, "remove")),
              (std::vector<std::string>{"Remove from list: zeta"}));
}

TEST(LanguageRows, NamesAreNeverTranslated) {
    struct Case {
        std::uint8_t lang;
        std::string query;
        std::vector<std::string> want;
        std::string current_hint;
    };
    // Each language is listed under its own name whatever the interface language, so "german"
    // finds nothing while "deu" finds Deutsch. The hint does follow the interface language, hence
    // "aktuell" for language 1.
    const Case cases[] = {{0, "", {"English", "Deutsch"}, "current"},
                          {0, "german", {}, ""},
                          {0, "deu", {"Deutsch"}, ""},
                          {1, "", {"English", "Deutsch"}, "aktuell"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + std::to_string(c.lang));
        AppSetup s;
        ostrel_core::i18n::set_lang(c.lang);
        const auto got = rows(s.app(), PickKind::Language, c.query);
        // The language is global state. It goes back to 0 as soon as the rows are built, so the
        // next case and later tests start in English.
        ostrel_core::i18n::set_lang(0);
        EXPECT_EQ(labels(got), c.want);
        if (!c.current_hint.empty()) {
            // The language number is also the row index here: 0 is English and 1 is Deutsch.
            EXPECT_EQ(got.at(c.lang).hint, c.current_hint);
        }
    }
}

TEST(PropKindRows, ThePresentTypeIsCurrentAndOnlyCloses) {
    AppSetup s;
    s.start({"plain.md", "n.md"});
    s.write("n.md", "---\ntags: [a]\nitems:\n  - x\n  - y\n---\nbody\n");
    // The note was rewritten on disk after the start, so the app must rescan and take in the
    // result before it knows the property "items".
    s.app().take_in(s.app().core.rescan(s.app().docs));
    const App& a = s.app();
    const auto list = rows(a, PKind(PickKind::PropKind, Path("n.md"), "items"));
    EXPECT_EQ(labels(list), (std::vector<std::string>{"Text", "List", "Tags", "Number", "Checkbox", "Date",
                                                      "Date & time"}));
    // The value of "items" is a YAML list, so List at index 1 is the present type. Choosing it
    // closes the picker, while another row, such as Text, sets that type for this note and key.
    EXPECT_EQ(list[1].hint, "current");
    EXPECT_EQ(list[1].act, Act::of(K::Close));
    EXPECT_EQ(list[0].act,
              Act::run(C::Command::SetPropKind{Path("n.md"), "items", ostrel_core::props::Kind::Text}));
    // This note has no such property, so no type may be marked as current.
    const auto plain = rows(a, PKind(PickKind::PropKind, Path("plain.md"), "items"));
    EXPECT_TRUE(std::ranges::none_of(plain, [](const Item& i) { return i.hint == "current"; }));
}

TEST(SettingsRows, TogglesLanguageVaultAndSignIns) {
    ostrel_core::settings::Settings given;
    given.smart_quotes = true;
    given.git_signins = {{"git.example", false}, {"code.example", true}};
    AppSetup s(given);
    App& a = s.app();
    a.core.settings = given;
    auto got = ostrel_tui::picking::settings(a);
    // Captures the rows by reference, so after got is filled again the same helper searches the
    // new rows.
    auto find = [&](std::string_view label) {
        return std::ranges::find_if(got, [&](const auto& r) { return r.label == label; });
    };
    ASSERT_NE(find("Smart quotes"), got.end());
    EXPECT_EQ(find("Smart quotes")->value, "on");
    // A toggle row carries the value it will set, not the present one: the setting is on, so the
    // act holds false.
    EXPECT_EQ(find("Smart quotes")->act,
              Act::run(C::Command::SetPref{{ostrel_core::settings::Pref::SmartQuotes{false}}}));
    EXPECT_EQ(find("Language")->value, "English");
    // No vault has been started yet, so the row for vault preferences must be missing. It appears
    // after start() below, with the name of the vault as its value.
    EXPECT_EQ(find("Vault preferences…"), got.end());
    EXPECT_EQ(find("Snapshot interval (minutes)")->value, "5");
    EXPECT_EQ(find("Sheets: rows shown")->value, "50000");
    const auto forgets =
        std::ranges::count_if(got, [](const auto& r) { return r.label == "Git: Forget the sign-in"; });
    EXPECT_EQ(forgets, 2);
    // Each stored sign-in has its own row at the end, ordered by host name and not as given:
    // code.example comes before git.example. The flag set to true adds the note that the sign-in
    // was not accepted.
    EXPECT_EQ(got.back().value, "git.example");
    EXPECT_EQ(got[got.size() - 2].value, "code.example · not accepted when last offered");

    s.start({"a.md"});
    got = ostrel_tui::picking::settings(a);
    ASSERT_NE(find("Vault preferences…"), got.end());
    EXPECT_EQ(find("Vault preferences…")->value, "v");
    // The picker finds a row by its English label as well as by its translation.
    EXPECT_EQ(labels(rows(a, PickKind::Settings, "smart q")), (std::vector<std::string>{"Smart quotes"}));
}

TEST(VaultPrefRows, FoldersSignInAndForget) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    a.core.vault.config.unique_folder = "Inbox";
    auto got = rows(a, PKind(PickKind::VaultPrefs, s.dir));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].hint, "Templates");
    EXPECT_EQ(got[2].hint, "Inbox");
    EXPECT_EQ(got[2].act, Act::at(K::AskVaultFolder, s.dir, ostrel_tui::pick::VaultFolder::UniqueNotes));
    EXPECT_EQ(got[3].label, "Git: Sign in for this vault…");
    EXPECT_EQ(got[3].act, Act::of(K::Close));
    // Sign-ins are kept per vault directory. Once one is stored for this directory, a fifth row is
    // added at the end that signs the vault out.
    a.core.settings.vault_prefs[s.dir].signin = ostrel_core::settings::VaultSignIn{"git.example", true};
    got = rows(a, PKind(PickKind::VaultPrefs, s.dir));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4].hint, "git.example · not accepted when last offered");
    EXPECT_EQ(got[4].act, Act::run(C::Command::VaultSignOut{s.dir}));
}

TEST(OtherRows, PathsMoveTargetsAndTheKindsWithoutAHost) {
    AppSetup s;
    s.start({"a.md", "d/b.md", "e/c.md"});
    const App& a = s.app();
    const auto paths = rows(a, PKind::of_paths({Path("d/b.md"), Path("e/c.md")}), "c.md");
    ASSERT_EQ(labels(paths), std::vector<std::string>{"e/c.md"});
    EXPECT_EQ(paths[0].act, Act::at(K::RestoreTo, Path("e/c.md")));
    const auto moves = rows(a, PKind(PickKind::MoveTo, Path("d/b.md")));
    // The note already lies in d, so that folder is not offered as a target.
    EXPECT_TRUE(std::ranges::none_of(moves, [](const Item& i) { return i.label == "d"; }));
    ASSERT_FALSE(moves.empty());
    EXPECT_TRUE(moves[0].act.runs<C::Command::Move>());
    EXPECT_TRUE(rows(a, PKind(PickKind::ScriptPick, Path("job.py"))).empty());
    EXPECT_TRUE(rows(a, PickKind::AgentSessions).empty());
}

TEST(CanOpen, WithoutAVaultOnlyThePickersThatNeedNone) {
    struct Case {
        PickKind kind;
        bool without_vault;
        bool on_a_note;
    };
    // The second column is for an app with no vault started, the third for one with the note a.md
    // open. Pickers that work on the files or layouts of a vault are refused in the first state,
    // and none of the listed kinds is refused in the second.
    const Case cases[] = {
        {PickKind::Commands, true, true},     {PickKind::Switcher, false, true},
        {PickKind::Templates, false, true},   {PickKind::MergeWith, false, true},
        {PickKind::MoveTo, false, true},      {PickKind::Vaults, true, true},
        {PickKind::Settings, true, true},     {PickKind::Language, true, true},
        {PickKind::ManageVaults, true, true}, {PickKind::VaultPrefs, true, true},
        {PickKind::LoadLayout, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Each case needs a new setup, because the first check has to run before any vault is
        // started.
        AppSetup s;
        EXPECT_EQ(ostrel_tui::app::can_open(s.app(), c.kind), c.without_vault);
        s.start({"a.md", "b.png"});
        s.open("a.md");
        EXPECT_EQ(ostrel_tui::app::can_open(s.app(), c.kind), c.on_a_note);
    }
    AppSetup s;
    s.start({"a.md", "b.png"});
    s.open("b.png");
    // A vault is open here, but the file shown is an image. Templates go into a note, so an open
    // vault alone is not enough.
    EXPECT_FALSE(ostrel_tui::app::can_open(s.app(), PickKind::Templates));
    // Only a note merges into another.
    EXPECT_FALSE(ostrel_tui::app::can_open(s.app(), PickKind::MergeWith));
}

}  // namespace items_test
