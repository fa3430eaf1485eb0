/*
 * Starts a core on real folders and checks which vault, tabs, modes and remembered lists come out,
 * then switches between vaults and checks what is kept for the way back. Each test lays down
 * folders and saved settings first, since the start reads them, and only then calls start_on.
 * Results are read from the core's workspace, its open vault, its settings and the effects it
 * hands out. The last tests start with the reading of notes put off and compare the vault before
 * and after read_rest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/vaults/vaults.hpp"
#include "support/core_setup.hpp"

namespace start_test {

using ostrel_core::paths::Path;
using ostrel_core::settings::Settings;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;

// Lists the tabs in their order, so one comparison checks paths, count and order together. An
// empty tab comes out as "-", which keeps it apart from a file tab.
std::vector<std::string> tab_paths(const ostrel_core::app::Core& c) {
    std::vector<std::string> out;
    for (const auto& t : c.workspace.tabs) out.push_back(t.tab.kind == Tab::Empty ? "-" : t.tab.path.bytes());
    return out;
}

// Tests use the inherited core, docs and folder helpers as their own members. The ones that loop
// over cases build a new core for each case, because a start leaves its vault and tabs in the
// core.
class CoreStart : public ostrel_test::CoreSetup, public testing::Test {};

TEST_F(CoreStart, AnEmptyFolderOpensWithItsWelcomeNoteInTheModeTheSettingsAsk) {
    struct Case {
        bool reading;
        bool source;
        Mode mode;
    };
    // The last case has both flags set and expects Reading: the reading setting wins over source
    // mode.
    const Case cases[] = {
        {false, false, Mode::Live}, {false, true, Mode::Source}, {true, true, Mode::Reading}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        ostrel_test::CoreSetup s;
        Settings settings;
        settings.reading = c.reading;
        settings.source_mode = c.source;
        // The settings are marked as unreadable so that there is a warning to follow: start_on
        // must hand back this same warning and still open the folder.
        const ostrel_core::settings::Origin unreadable{ostrel_core::settings::Origin::Unreadable{"test"}};
        s.given(settings, unreadable);
        // The count goes up here, after the trace has taken its value, so the cases get the
        // folders v0, v1 and v2 and none finds the welcome note of another.
        const Path dir = s.folder("v" + std::to_string(n++));
        auto [warning, effects] = s.core.start_on(dir, s.docs);
        EXPECT_EQ(warning, unreadable.warning());
        ASSERT_TRUE(s.core.is_open(dir));
        EXPECT_EQ(tab_paths(s.core), std::vector<std::string>{"Welcome.md"});
        EXPECT_EQ(s.core.workspace.tabs[0].mode, c.mode);
        EXPECT_EQ(s.core.workspace.current, 0u);
        EXPECT_TRUE(s.core.workspace.recent.empty());  // the start file stays out of the recent list
        EXPECT_EQ(s.core.vaults, std::vector<Path>{dir});
        EXPECT_FALSE(s.core.busy);
        EXPECT_TRUE(s.core.shown);
        EXPECT_TRUE(std::any_of(effects.begin(), effects.end(), [](const auto& e) {
            return e.kind() == ostrel_core::effects::Effect::Opened;
        }));
    }
}

TEST_F(CoreStart, TheGivenFolderWinsAndAMissingOneOpensNothing) {
    const Path a = folder("a", {"a.md"}), b = folder("b", {"b.md"});
    struct Case {
        std::string name;
        std::optional<Path> dir;
        std::optional<Path> open;
    };
    // The saved vault is a in all four cases. The last two therefore also show that a given path
    // that cannot be opened does not fall back to the last vault: nothing is open, although a is
    // there.
    const Case cases[] = {
        {"given wins over the last vault", b, b},
        {"no folder given: the last vault", std::nullopt, a},
        {"a given path that is no folder: no vault", dirs.path("a/a.md"), std::nullopt},
        {"a given path that does not exist: no vault", dirs.path("nothing"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_test::DataHome data;
        ostrel_test::FakeDocs d;
        ostrel_core::app::Core core;
        Settings s;
        s.vault = a;
        s.vaults = {a};
        // The source of the settings has to be in place before start_on, which takes the last
        // vault from it when no folder is given.
        core.stores = ostrel_test::given_source(data.settings(), s);
        core.start_on(c.dir, d);
        if (c.open) {
            EXPECT_TRUE(core.is_open(*c.open));
        } else {
            EXPECT_FALSE(core.vault.root);
            EXPECT_TRUE(core.workspace.tabs.empty());
        }
    }
}

TEST_F(CoreStart, DropsGoneVaultsAndRecentFilesAndAddsTheStartVault) {
    // For gone only the path is made, never the folder, so it stands for a vault deleted since the
    // settings were saved.
    const Path a = folder("a", {"a.md", "x.md"}), gone = dirs.path("gone"), c = folder("c", {"c.md"});
    Settings s;
    s.vaults = {gone, a};
    // One entry for each outcome: a file that exists, a file deleted from a vault that still
    // exists, and a file in a vault that is gone. Only the first one stays.
    s.recent = {a / "x.md", a / "deleted.md", gone / "g.md"};
    s.vault = a;
    given(s);
    core.start_on(c, docs);
    // The saved list {gone, a} loses gone and then gets the folder being opened at its end, which
    // gives {a, c}.
    EXPECT_EQ(core.vaults, (std::vector<Path>{a, c}));
    EXPECT_EQ(core.workspace.recent, std::vector<Path>{a / "x.md"});
    ASSERT_TRUE(core.shown);
    // What is recorded as shown follows the saved settings without their dead entries, not the
    // result of the start: c is open and in core.vaults, yet the record lists only a, names a as
    // last and holds no session.
    EXPECT_EQ(core.shown->vaults, std::vector<Path>{a});  // c was not the last vault
    EXPECT_EQ(core.shown->recent, std::vector<Path>{a / "x.md"});
    EXPECT_FALSE(core.shown->session);
    EXPECT_EQ(core.shown->last, a);
}

TEST_F(CoreStart, TheLastVaultsSessionIsRestoredAndRecordedAsShown) {
    const Path a = folder("a", {"a.md", "b.md", "sub/c.md"});
    Settings s;
    s.vault = a;
    s.vaults = {a};
    // The first line is the index of the current tab, then comes one line per tab with mode and
    // path, and a closed line names a collapsed folder. Since gone.md has no file its tab is
    // dropped; it stood after index 1, so sub/c.md stays current.
    s.sessions[a] = "1\nlive\ta.md\nreading\tsub/c.md\nlive\tgone.md\nclosed\tsub";
    given(s);
    core.start_on(std::nullopt, docs);
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "sub/c.md"}));
    EXPECT_EQ(core.workspace.current, 1u);
    EXPECT_EQ(core.workspace.tabs[1].mode, Mode::Reading);
    EXPECT_EQ(core.workspace.collapsed, std::set<Path>{Path("sub")});
    EXPECT_TRUE(core.workspace.recent.empty());  // restoring tabs does not touch the recent files
    ASSERT_TRUE(core.shown && core.shown->session);
    EXPECT_EQ(core.shown->session->first, a);
    // The recorded session is the one really on screen, without the gone.md line, while
    // core.places still holds the saved text unchanged.
    EXPECT_EQ(core.shown->session->second, "1\nlive\ta.md\nreading\tsub/c.md\nclosed\tsub");
    EXPECT_EQ(core.places.at(a), s.sessions[a]);
}

TEST_F(CoreStart, SwitchingAwayAndBackRestoresTheTabsWithFreshIds) {
    const Path a = folder("a", {"a.md", "b.md"}), b = folder("b", {"c.md"});
    core.start_on(a, docs);
    ostrel_core::vault::Effects out;
    // With true the note gets a tab of its own: a.md stays open beside it, and b.md becomes the
    // second tab, at index 1.
    core.open_into(Path("b.md"), true, docs, out);
    core.workspace.collapsed.clear();
    ASSERT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "b.md"}));
    // The id is copied out now because the switch replaces the tabs.
    const std::uint64_t old_id = core.workspace.tabs[1].id;

    auto [opened, effects] = core.switch_vault(b, docs);
    ASSERT_TRUE(opened);
    EXPECT_EQ(tab_paths(core), std::vector<std::string>{"c.md"});
    EXPECT_EQ(core.vaults, (std::vector<Path>{a, b}));
    EXPECT_FALSE(core.busy);

    ASSERT_TRUE(core.switch_vault(a, docs).value);
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "b.md"}));
    EXPECT_EQ(core.workspace.current, 1u);
    // Restored tabs get new, higher ids instead of their old ones, so an id kept from before the
    // switch does not match the tab that shows the same note again.
    EXPECT_GT(core.workspace.tabs[1].id, old_id);
    EXPECT_EQ(core.workspace.history.back(), Tab::of_file(Path("b.md")));
}

TEST_F(CoreStart, AFolderThatCannotBeOpenedLeavesTheOpenVault) {
    const Path a = folder("a", {"a.md"});
    core.start_on(a, docs);
    ostrel_core::vault::Effects out;
    // The path exists but is a file, so the switch fails. The open vault and its tabs must survive
    // that, and the caller learns of it twice: by the false result and by a Failed effect in out.
    EXPECT_FALSE(core.switch_into(dirs.path("a/a.md"), docs, out));
    EXPECT_TRUE(core.is_open(a));
    EXPECT_EQ(tab_paths(core), std::vector<std::string>{"a.md"});
    EXPECT_TRUE(std::any_of(out.begin(), out.end(),
                            [](const auto& e) { return e.kind() == ostrel_core::effects::Effect::Failed; }));
}

TEST_F(CoreStart, ASecondSpellingThroughALinkKeepsOneSessionAndBindsTheSpelling) {
    struct Case {
        std::string name;
        bool first_through_link;
    };
    // Both orders are run because the spelling used first is the one that stays: with the link
    // first, a later switch to the real path still leaves the link as the root.
    for (const Case& c : {Case{"real first", false}, Case{"link first", true}}) {
        SCOPED_TRACE(c.name);
        ostrel_test::CoreSetup s;
        const Path real = s.folder("real", {"a.md", "b.md"}), other = s.folder("other", {"o.md"});
        const Path link = s.link("link", "real");
        const Path first = c.first_through_link ? link : real, second = c.first_through_link ? real : link;
        s.core.start_on(first, s.docs);
        ostrel_core::vault::Effects out;
        s.core.open_into(Path("b.md"), true, s.docs, out);
        // Taken before leaving the vault, as the text that must come back when the folder is
        // opened under its other spelling.
        const std::string session = s.core.workspace.session();
        ASSERT_TRUE(s.core.switch_vault(other, s.docs).value);
        ASSERT_TRUE(s.core.switch_vault(second, s.docs).value);

        EXPECT_EQ(*s.core.vault.root, first);  // one spelling per real folder
        EXPECT_EQ(s.core.workspace.session(), session);
        // Both lists are sorted before they are compared, so only their content counts: one entry
        // for the folder, under its first spelling, and one for the other vault.
        std::vector<Path> known = s.core.vaults;
        std::sort(known.begin(), known.end());
        std::vector<Path> expected{first, other};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(known, expected);
        if (c.first_through_link) {
            EXPECT_EQ(ostrel_core::vaults::bound(link), real);
        } else {
            EXPECT_EQ(s.core.vault.other_paths, std::vector<Path>{link});
        }
        EXPECT_TRUE(s.core.is_open(link));
        EXPECT_TRUE(s.core.is_open(real));
    }
}

TEST_F(CoreStart, AnAliasWithDataIsBoundAndItsSessionRestored) {
    const Path real = folder("real", {"a.md", "b.md"});
    // The this-> is needed: the new variable link already hides the method of the same name inside
    // its own initializer.
    const Path link = this->link("link", "real");
    Settings s;
    // The session is saved under the link only, while the start names the real folder. A b.md tab
    // can thus come only from the alias, as a folder without a session opens on a.md here.
    s.sessions[link] = "0\nlive\tb.md";
    given(s);
    core.start_on(real, docs);
    EXPECT_EQ(*core.vault.root, real);
    EXPECT_EQ(core.vault.other_paths, std::vector<Path>{link});
    EXPECT_EQ(ostrel_core::vaults::bound(link), real);
    EXPECT_EQ(tab_paths(core), std::vector<std::string>{"b.md"});
}

TEST_F(CoreStart, LeavingAVaultWritesItsFolderSettingsUnderItsKey) {
    const Path a = folder("a", {"a.md"}), b = folder("b", {"b.md"});
    core.start_on(a, docs);
    // Both values are changed in the open vault's own config; the switch carries them into the
    // settings. The template folder is kept per vault, so b still has "Templates", while the
    // snapshot minutes are one value for all vaults and stay 9 after the switch.
    core.vault.config.template_folder = "Mine";
    core.vault.config.snap_minutes = 9;
    ASSERT_TRUE(core.switch_vault(b, docs).value);
    EXPECT_EQ(core.settings.folder_for(a, ostrel_core::settings::VaultFolder::Template), "Mine");
    EXPECT_EQ(core.settings.folder_for(b, ostrel_core::settings::VaultFolder::Template), "Templates");
    EXPECT_EQ(core.vault.config.template_folder, "Templates");
    EXPECT_EQ(core.settings.snapshot_minutes, 9u);
    ASSERT_TRUE(core.switch_vault(a, docs).value);
    EXPECT_EQ(core.vault.config.template_folder, "Mine");
}

TEST_F(CoreStart, VaultLinksCarryOwnWhenTheBindingNamesAnotherFolder) {
    const Path a = folder("a", {"a.md"});
    core.start_on(a, docs);
    EXPECT_EQ(core.uri_for(Path("a.md")).find("own=1"), std::string::npos);
    // The flag is set by hand in place of a real second binding. The same call then yields a link
    // with the extra parameter, so uri_for looks at the flag each time.
    core.vault.linked = true;
    EXPECT_TRUE(core.uri_for(Path("a.md")).ends_with("&own=1"));
}

// A start that leaves the reading for later reads what its first frame shows (the current tab's note and
// what it embeds, down a chain) and lists the other notes by path and name until the rest is read; what
// was found before in the notes (names by alias, backlinks) is found again from every note then.
TEST_F(CoreStart, ReadingLaterReadsWhatTheFirstFrameShowsThenTheRest) {
    // One call makes both a and a/sub, which sub/far.md needs; parent() then gives the vault
    // itself.
    const Path a = folder("a/sub").parent();
    // The embed leads to embedded.md and from there to deeper.md, so these three are read at the
    // start. The plain link to Other name pulls nothing in, and other.md stays unread.
    ostrel_test::put_file(a / "shown.md", "![[embedded]] [[Other name]]\n");
    ostrel_test::put_file(a / "embedded.md", "![[deeper#part]]\n");
    ostrel_test::put_file(a / "deeper.md", "deep\n");
    ostrel_test::put_file(a / "other.md", "---\naliases: [Other name]\n---\n[[shown]]\n");
    ostrel_test::put_file(a / "sub/far.md", "[[shown]]\n");
    Settings s;
    s.vault = a;
    s.vaults = {a};
    // Index 1 makes shown.md the current tab and leaves sub/far.md in the back.
    s.sessions[a] = "1\nlive\tsub/far.md\nlive\tshown.md";
    given(s);
    core.start_on(std::nullopt, docs, ostrel_core::note::Reads::Later);
    const ostrel_core::vault::Vault& v = core.vault;
    // A missing note gives "(no note)", so an empty text below means a note that is listed but not
    // yet read.
    auto text = [&](std::string_view p) {
        const ostrel_core::note::Note* n = v.note(Path(p));
        return n ? n->text() : std::string("(no note)");
    };
    EXPECT_EQ(text("shown.md"), "![[embedded]] [[Other name]]\n");
    EXPECT_EQ(text("embedded.md"), "![[deeper#part]]\n");
    EXPECT_EQ(text("deeper.md"), "deep\n");
    EXPECT_EQ(text("other.md"), "");
    EXPECT_EQ(text("sub/far.md"), "");  // a tab in the back is drawn only when shown
    EXPECT_EQ(v.unread, (std::unordered_set<Path>{Path("other.md"), Path("sub/far.md")}));
    ASSERT_NE(v.note(Path("other.md")), nullptr);
    EXPECT_EQ(v.note(Path("other.md"))->name, "other");
    EXPECT_EQ(v.resolve("other"), Path("other.md"));
    // Both notes that link to shown.md are still unread, so the count is 0; it becomes 2 once
    // read_rest has read them.
    EXPECT_EQ(v.backlink_count(Path("shown.md")), 0u);

    core.vault.read_rest();
    EXPECT_TRUE(v.unread.empty());
    EXPECT_EQ(text("other.md"), "---\naliases: [Other name]\n---\n[[shown]]\n");
    EXPECT_EQ(text("sub/far.md"), "[[shown]]\n");
    EXPECT_EQ(v.resolve("Other name"), Path("other.md"));
    EXPECT_EQ(v.backlink_count(Path("shown.md")), 2u);
}

// The link index is made of the notes' paths and aliases: reading the notes a start left unread keeps
// the one made from their listing unless one of them brings aliases, which are then found.
TEST_F(CoreStart, ReadingTheRestKeepsTheLinkIndexUnlessAliasesCame) {
    struct Case {
        std::string name;
        std::string other;  // the text of the note read last
        bool kept;
    };
    // The first text has a link, a tag and a heading but no alias, to show that none of these
    // makes the index change.
    const Case cases[] = {
        {"no aliases", "[[shown]] #tag\n# Heading\n", true},
        {"an alias", "---\naliases: [Other name]\n---\n[[shown]]\n", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_test::CoreSetup setup;
        const Path a = setup.folder("v" + std::to_string(n++));
        ostrel_test::put_file(a / "shown.md", "[[Other name]]\n");
        ostrel_test::put_file(a / "other.md", c.other);
        Settings s;
        s.vault = a;
        s.vaults = {a};
        s.sessions[a] = "0\nlive\tshown.md";
        setup.given(s);
        setup.core.start_on(std::nullopt, setup.docs, ostrel_core::note::Reads::Later);
        const ostrel_core::vault::Vault& v = setup.core.vault;
        ASSERT_EQ(v.unread, (std::unordered_set<Path>{Path("other.md")}));
        // Holds what link_index() gave before the rest is read, for the comparison after
        // read_rest.
        const auto before = v.link_index();
        setup.core.vault.read_rest();
        EXPECT_EQ(v.link_index() == before, c.kept);
        // The optional is spelled out because both arms of the conditional need a common type.
        // Without the alias the name leads nowhere, before and after the reading.
        EXPECT_EQ(v.resolve("Other name"), c.kept ? std::nullopt : std::optional<Path>(Path("other.md")));
        // The link from other.md counts in both cases: keeping the index must not keep the
        // backlinks of the time before the reading.
        EXPECT_EQ(v.backlink_count(Path("shown.md")), 1u);
    }
}

// Every note is read before the first frame when the current tab draws from all of them (a board's
// cards, a base's rows) or when an interrupted save waits in the folder: its recovery compares texts.
TEST_F(CoreStart, ReadingLaterReadsEverythingWhereTheStartNeedsIt) {
    struct Case {
        std::string name;
        std::string session;
        bool stage;
    };
    // In the third case the tab is a plain note, which alone would leave more.md unread, so there
    // it is the waiting save that forces the full reading.
    const Case cases[] = {
        {"a board is shown", "0\nlive\tboard.canvas", false},
        {"a base is shown", "0\nlive\ttable.base", false},
        {"an interrupted save waits", "0\nlive\tnote.md", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_test::CoreSetup setup;
        const Path a = setup.folder("v" + std::to_string(n++));
        ostrel_test::put_file(a / "note.md", "text\n");
        ostrel_test::put_file(a / "more.md", "more\n");
        ostrel_test::put_file(a / "board.canvas", "{}");
        ostrel_test::put_file(a / "table.base", "views:\n  - type: table\n");
        // The stage is a folder beside the note, named after it with a leading dot and .saving at
        // the end. It is left empty, so recovery has no text to bring back and more.md keeps its
        // own.
        if (c.stage) std::filesystem::create_directories((a / ".more.md.saving").bytes());
        Settings s;
        s.vault = a;
        s.vaults = {a};
        s.sessions[a] = c.session;
        setup.given(s);
        setup.core.start_on(std::nullopt, setup.docs, ostrel_core::note::Reads::Later);
        EXPECT_TRUE(setup.core.vault.unread.empty());
        // No tab shows more.md and no file here embeds it, so finding its text proves that the
        // whole folder was read in spite of Reads::Later.
        const ostrel_core::note::Note* more = setup.core.vault.note(Path("more.md"));
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(more->text(), "more\n");
        // The recovery ran: the stage that held nothing is gone.
        EXPECT_FALSE(std::filesystem::exists((a / ".more.md.saving").bytes()));
    }
}

}  // namespace start_test
