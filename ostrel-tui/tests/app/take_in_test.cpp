/*
 * Hands App::take_in effects, some built by hand and some returned by a rescan or a rename, and
 * checks what is left of the App's state. The tests first plant that state directly: views, bases
 * and editors under a tab's id, folds under a path, and single fields such as tree_sel and find. A
 * table's cases each get an App of their own, so nothing planted for one case can reach the next.
 * The last two tests need no App, since told works from a list of effects alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "support/app_setup.hpp"

namespace take_in_test {

using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using ostrel_tui::app::App;
using ostrel_tui::app::Ask;
using ostrel_tui::app::Overlay;
using ostrel_tui::app::Question;
using ostrel_tui::testing::AppSetup;

// The tab that a planted view records. The third field is empty because it names a commit, which
// matters only for a Changes tab.
Tab note_tab(std::string_view path) {
    return Tab{Tab::Note, Path(path), std::nullopt, {}};
}

// Keeps a shown editor of the text for the tab, in place of any it had.
void keep_editor(App& a, std::uint64_t id, std::string_view path, std::string_view text = "") {
    ostrel_tui::editor::Ed ed(Path(path), text, 0, a.clip);
    ed.editing = true;
    // emplace leaves an existing entry as it is, so an editor already kept under this id has to go
    // first or the new text would be lost.
    a.editors.erase(id);
    a.editors.emplace(id, std::move(ed));
}

// Every case takes in a single effect on an App whose page is built and whose recovery view is
// open, so a predicate can tell what was dropped from what was left. Whatever the effect, even a
// plain save, the App must be marked for redrawing.
TEST(TakeIn, TheSimpleKinds) {
    struct Case {
        std::string name;
        Effect effect;
        std::function<bool(const App&)> holds;
    };
    // A reload raises `reloads` and leaves page_cache in place, while a changed file empties the
    // cache, even though b.json is not the open a.md.
    const Case cases[] = {
        {"a reloaded document draws the page again", Effect::doc_reloaded(Path("b.canvas")),
         [](const App& a) { return a.reloads == 1 && a.page_cache; }},
        {"a changed file drops the page", Effect::file_changed(Path("b.json")),
         [](const App& a) { return !a.page_cache; }},
        {"all changed drops the page", Effect::all_changed(), [](const App& a) { return !a.page_cache; }},
        {"changed texts close the recovery view", Effect::edited(), [](const App& a) { return !a.recovery; }},
        {"the git service's report waits for a question", Effect::report("Nothing was pushed.", "denied"),
         [](const App& a) {
             // The pair keeps the two texts in the order they were given to report.
             return a.git_notice == std::pair<std::string, std::string>{"Nothing was pushed.", "denied"};
         }},
        {"the git state changed: look at the conflicts", Effect::git_outcome(),
         [](const App& a) { return a.conflicts_due; }},
        {"a saved note changes nothing else", Effect::saved(Path("a.md")),
         [](const App& a) { return a.reloads == 0 && a.page_cache && a.recovery && !a.conflicts_due; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        s.open("a.md");
        // The page has to exist before the effect comes, otherwise the cases that expect it
        // dropped would hold without take_in doing anything.
        ASSERT_TRUE(a.page());
        a.recovery.emplace();
        // Cleared after the setup, so that the flag found below was set by take_in.
        a.dirty = false;
        a.take_in({c.effect});
        EXPECT_TRUE(c.holds(a));
        EXPECT_TRUE(a.dirty);
    }
}

// Views and bases are kept by whether their tab is open, folds and the tree selection by whether
// their path is in the vault.
TEST(TakeIn, AfterARescanTheStateOfClosedTabsAndGoneFilesIsDropped) {
    struct Case {
        std::string tree_sel;
        bool kept;
    };
    // A selection may be a note, a folder or a file that is no note. For "d/gone" the folder
    // exists but the entry does not, so an existing parent is not enough.
    const Case cases[] = {
        {"a.md", true}, {"d", true}, {"d/p.png", true}, {"gone.md", false}, {"d/gone", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree_sel);
        AppSetup s;
        s.start({"a.md", "d/c.md", "d/p.png"});
        App& a = s.app();
        s.open("a.md");
        const std::uint64_t id = s.current_id();
        a.views[id] = {note_tab("a.md"), 3, std::nullopt};
        // No open tab has the id id + 1000. The note d/c.md does exist, so this view can only be
        // dropped for its missing tab.
        a.views[id + 1000] = {note_tab("d/c.md"), 0, std::nullopt};
        a.bases[id + 1000] = {Path("t.base")};
        a.folds[Path("a.md")] = {0};
        a.folds[Path("gone.md")] = {0};
        a.tree_sel = Path(c.tree_sel);
        a.take_in({Effect::rescanned()});
        EXPECT_EQ(a.views.size(), 1u);
        EXPECT_TRUE(a.views.contains(id));
        EXPECT_TRUE(a.bases.empty());
        EXPECT_EQ(a.folds.size(), 1u);
        EXPECT_TRUE(a.folds.contains(Path("a.md")));
        EXPECT_EQ(a.tree_sel.has_value(), c.kept);
    }
}

// State kept under a tab's id stays under that id and has its inner path rewritten, whereas folds
// must move to a new key. Renaming d to x turns d/e/f.md into x/e/f.md and leaves a.md alone.
TEST(TakeIn, ARenamedFolderMovesEverythingBelowIt) {
    AppSetup s;
    s.start({"a.md", "d/c.md", "d/e/f.md"});
    App& a = s.app();
    s.open("d/c.md");
    const std::uint64_t id = s.current_id();
    keep_editor(a, id, "d/c.md");
    a.views[id] = {note_tab("d/c.md"), 0, std::nullopt};
    // Two more tabs: the changes of a commit and the uncommitted changes.
    auto& tabs = a.core.workspace.tabs;
    tabs.push_back(TabS::make(Tab{Tab::Changes, Path("d/c.md"), "abc", {}}, Mode::Live));
    tabs.push_back(TabS::make(Tab{Tab::Changes, Path("d/e/f.md"), std::nullopt, {}}, Mode::Live));
    // Both ids are copied out once the two tabs are in place, because the views below are planted
    // and later looked up by them.
    const std::uint64_t commit = tabs[tabs.size() - 2].id, uncommitted = tabs.back().id;
    a.views[commit] = {tabs[tabs.size() - 2].tab, 0, std::nullopt};
    a.views[uncommitted] = {tabs.back().tab, 0, std::nullopt};
    a.folds[Path("d/e/f.md")] = {1};
    a.folds[Path("a.md")] = {2};
    a.bases[commit] = {Path("d/t.base")};
    a.find = ostrel_tui::views::Find{{}, Path("d/c.md"), 0};
    a.tree_sel = Path("d/e");

    // The effects come from a real rename passed through settle, so this also covers what the core
    // reports for a folder, not just how the App takes it.
    a.take_in(a.core.settle(a.core.vault.rename(Path("d"), "x", a.docs), a.docs));

    EXPECT_EQ(a.tree_sel, Path("x/e"));
    ASSERT_TRUE(a.editors.contains(id));
    EXPECT_EQ(a.editors.at(id).path, Path("x/c.md"));
    EXPECT_EQ(a.views[id].tab.path, Path("x/c.md"));
    EXPECT_EQ(a.views[commit].tab.path, Path("d/c.md"));  // a commit's changes keep their path
    EXPECT_EQ(a.views[uncommitted].tab.path, Path("x/e/f.md"));
    EXPECT_TRUE(a.folds.contains(Path("x/e/f.md")));
    EXPECT_TRUE(a.folds.contains(Path("a.md")));
    // Two entries mean that the old key d/e/f.md is gone and not merely copied to the new one.
    EXPECT_EQ(a.folds.size(), 2u);
    EXPECT_EQ(a.bases[commit].path, Path("x/t.base"));
    EXPECT_EQ(a.find->path, Path("x/c.md"));
}

// Everything that belongs to the old vault is cleared, but an overlay is closed only if it is
// about git: its problem and conflict questions, the commit message prompt and both sign-in
// prompts. Other questions, prompts and pickers stay open.
TEST(TakeIn, AnotherVaultDropsTheOldOnesState) {
    struct Case {
        std::string name;
        Overlay overlay;
        bool closed;
    };
    // The kind decides which field counts; the field that does not apply is filled with Other.
    auto question = [](Question q) { return Overlay{Overlay::Kind::Question, q, Ask::Other, "", ""}; };
    auto prompt = [](Ask k) { return Overlay{Overlay::Kind::Prompt, Question::Other, k, "", ""}; };
    const Case cases[] = {
        {"git problem", question(Question::Problem), true},
        {"conflicts", question(Question::Conflicts), true},
        {"another question", question(Question::Other), false},
        {"commit message prompt", prompt(Ask::CommitMessage), true},
        {"sign-in prompt", prompt(Ask::SignIn), true},
        {"the prompt after the sign-in", prompt(Ask::SignInSecret), true},
        {"another prompt", prompt(Ask::Other), false},
        {"a picker", Overlay{Overlay::Kind::Picker, Question::Other, Ask::Other, "", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md"});
        App& a = s.app();
        s.open("a.md");
        const std::uint64_t id = s.current_id();
        ASSERT_TRUE(a.page());
        keep_editor(a, id, "a.md");
        a.views[id] = {note_tab("a.md"), 0, std::nullopt};
        a.bases[id] = {Path("t.base")};
        a.folds[Path("a.md")] = {0};
        a.tree_sel = Path("a.md");
        a.find = ostrel_tui::views::Find{{}, Path("a.md"), 0};
        a.recovery.emplace();
        a.sign_in_host = "example.org";
        a.git_notice = {"t", "x"};
        a.conflicts_due = true;
        a.conflicts_text = "a.md";
        a.commit_text = a.suggested = "Edit a";
        a.commit_edits = 7;
        a.overlay = c.overlay;

        a.take_in({Effect::opened(std::nullopt)});

        EXPECT_TRUE(a.editors.empty() && a.views.empty() && a.bases.empty() && a.folds.empty());
        EXPECT_FALSE(a.tree_sel || a.find || a.recovery || a.page_cache);
        EXPECT_FALSE(a.sign_in_host || a.git_notice || a.conflicts_due || a.conflicts_text);
        EXPECT_TRUE(a.commit_text.empty() && a.suggested.empty());
        // The seen count takes over the 7 of commit_edits instead of going back to zero with the
        // rest.
        EXPECT_EQ(a.commit_edits_seen, 7u);
        EXPECT_EQ(a.overlay.has_value(), !c.closed);
    }
}

TEST(TakeIn, ShowALineUnfoldsItAndPutsTheEditorThere) {
    struct Case {
        std::uint64_t line;
        std::vector<std::size_t> folds;
        // A line past the end is held to the last one: 99 gives 6, the empty line after the final
        // newline, and opens no fold.
        std::size_t cursor;
    };
    // "# H" folds lines 1 to 4; "- i" folds line 3.
    const Case cases[] = {{2, {2}, 2}, {3, {}, 3}, {5, {0, 2}, 5}, {99, {0, 2}, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AppSetup s;
        s.start({"b.md"});
        s.write("a.md", "# H\nx\n- i\n  - j\ny\n# K\n");
        App& a = s.app();
        // a.md was written after the vault started, so it takes a rescan for the vault to know its
        // text before it is opened.
        a.take_in(a.core.rescan(a.docs));
        s.open("a.md");
        const std::uint64_t id = s.current_id();
        keep_editor(a, id, "a.md", "# H\nx\n- i\n  - j\ny\n# K\n");
        // Starts at column 4, so the column 0 expected below has to come from take_in.
        a.editors.at(id).state.borrow_mut()->cursor = {0, 4};
        a.folds[Path("a.md")] = {0, 2};
        a.take_in({Effect::show_line(c.line, Path("a.md"))});
        EXPECT_EQ(a.folds[Path("a.md")], c.folds);
        EXPECT_EQ(a.editors.at(id).state.borrow()->cursor, (tevrol::Position{c.cursor, 0}));
    }
}

// The changes are made behind the App's back, in the workspace, the vault or the docs. The editor
// stays in the map until the next take_in, which compares it with its tab.
TEST(TakeIn, EditorsThatMayNoLongerEditAreDropped) {
    struct Case {
        std::string name;
        std::function<void(AppSetup&, std::uint64_t)> change;
        bool kept;
    };
    const Case cases[] = {
        {"nothing changed", [](AppSetup&, std::uint64_t) {}, true},
        {"its tab closed",
         [](AppSetup& s, std::uint64_t) { s.app().core.workspace.take(s.app().core.workspace.current); },
         false},
        {"its tab shows another note",
         [](AppSetup& s, std::uint64_t) { s.app().core.workspace.tabs.back().tab.path = Path("b.md"); },
         false},
        // Typing goes on into the text held here while the changed-on-disk question waits.
        {"the file is held in conflict",
         [](AppSetup& s, std::uint64_t) { s.app().core.vault.held.push_back(Path("a.md")); }, true},
        {"another file is held in conflict",
         [](AppSetup& s, std::uint64_t) { s.app().core.vault.held.push_back(Path("b.md")); }, true},
        {"a script held open",
         [](AppSetup& s, std::uint64_t id) {
             s.app().core.workspace.tabs.back().tab = Tab{Tab::Script, Path("s.py"), std::nullopt, {}};
             // The editor's path has to follow the tab's, or the editor would be dropped for
             // showing another file and the case would prove nothing about scripts.
             s.app().editors.at(id).path = Path("s.py");
             s.app().docs.show_script(Path("s.py"), "x = 1\n");
         },
         true},
        {"a script nobody holds open",
         [](AppSetup& s, std::uint64_t id) {
             // Same tab and editor path as in the case before, but without show_script, so the
             // result rests only on whether the docs hold the script.
             s.app().core.workspace.tabs.back().tab = Tab{Tab::Script, Path("s.py"), std::nullopt, {}};
             s.app().editors.at(id).path = Path("s.py");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.start({"a.md", "b.md"});
        App& a = s.app();
        s.open("a.md");
        const std::uint64_t id = s.current_id();
        keep_editor(a, id, "a.md");
        c.change(s, id);
        // A save says nothing about editors or tabs, which shows that the check does not depend on
        // the kind of effect.
        a.take_in({Effect::saved(Path("a.md"))});
        EXPECT_EQ(a.editors.contains(id), c.kept);
    }
}

// Only failures and notices yield words. A later clear_notice does not take back "two", and a
// report's texts are left out, since they go to git_notice.
TEST(TakeIn, ToldGivesTheNoticesInOrder) {
    const Effects effects{Effect::saved(Path("a.md")),
                          Effect::failed(Path("a.md"), "one"),
                          Effect::wake({}),
                          Effect::notice("two"),
                          Effect::clear_notice(),
                          Effect::report("three", "four")};
    EXPECT_EQ(ostrel_tui::app::told(effects), (std::vector<std::string>{"one", "two"}));
}

// Repeats are judged by the exact text alone, whatever the path and whether it came as a failure
// or a notice. They need not be neighbours: one, two, one, three gives one, two, three. A single
// full stop makes the words different.
TEST(TakeIn, ToldSaysTheSameWordsOnce) {
    struct Case {
        std::string name;
        Effects effects;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a failure told by two tries",
         {Effect::failed(Path("a.md"), "one"), Effect::failed(Path("a.md"), "one")},
         {"one"}},
        {"a notice in a failure's words",
         {Effect::failed(std::nullopt, "one"), Effect::notice("one")},
         {"one"}},
        {"the first stays where it was told",
         {Effect::notice("one"), Effect::failed(Path("b.md"), "two"), Effect::notice("one"),
          Effect::notice("three")},
         {"one", "two", "three"}},
        {"words that differ all stay",
         {Effect::failed(Path("a.md"), "one"), Effect::failed(Path("a.md"), "one.")},
         {"one", "one."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ostrel_tui::app::told(c.effects), c.said);
    }
}

}  // namespace take_in_test
