/*
 * Checks what model_of reports to the views for a given App state. The tests put the app into a
 * state by opening tabs, editing the vault, handing over effects or filling in its fields, then
 * call model_of again after each change to see that the new model follows. They cover tabs and
 * vault lists, the editor's mode, messages and the quit question, and note counts with git
 * changes, the last through a fake git host whose state the test sets itself.
 */
#include "ostrel_tui/frame/model_of.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/seen.hpp"
#include "support/app_setup.hpp"
#include "support/fake_git_host.hpp"

namespace model_of_test {

using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::frame::model_of;
using ostrel_tui::testing::AppSetup;
using ostrel_tui::views::QuitState;
using ostrel_tui::views::TabKind;

TEST(ModelOf, TheTabsAndTheVault) {
    AppSetup s;
    s.start({"a.md", "d/b.md", "p.png"});
    App& a = s.app();
    s.open("d/b.md");
    // The new text stays in the vault without a save, which is what makes a.md unsaved below.
    a.core.vault.set_text(Path("a.md"), "edited");
    // The held path is also the open tab's, so the model names it both in held and in
    // changed_on_disk.
    a.core.vault.held.push_back(Path("d/b.md"));
    a.tree_sel = Path("d");
    a.raw.insert(Path("x.json"));
    a.folds[Path("a.md")] = {0};
    a.resize(100, 30);

    const ostrel_tui::views::Model m = model_of(a);
    // The next line dereferences the current tab, so the test must stop here if there is none.
    ASSERT_FALSE(m.tabs.empty());
    const ostrel_tui::views::Tab& cur = *m.current_tab();
    EXPECT_EQ(cur.kind, TabKind::Note);
    EXPECT_EQ(cur.path, "d/b.md");
    // The title drops folder and extension: "d/b.md" gives "b".
    EXPECT_EQ(cur.title, "b");
    EXPECT_EQ(cur.id, s.current_id());
    EXPECT_TRUE(m.vault_open);
    EXPECT_EQ(m.vault_name, "v");
    // a.md and d/b.md count as notes, p.png as the one other file.
    EXPECT_EQ(m.notes, 2u);
    EXPECT_EQ(m.other_files, 1u);
    EXPECT_TRUE(m.is_unsaved("a.md"));
    EXPECT_EQ(m.held, std::vector<std::string>{"d/b.md"});
    EXPECT_EQ(m.changed_on_disk, "d/b.md");
    EXPECT_EQ(m.tree_selected, "d");
    EXPECT_TRUE(m.stored.contains("x.json"));
    EXPECT_EQ(m.folds.at("a.md"), std::vector<std::size_t>{0});
    EXPECT_EQ(m.height, 30);
    EXPECT_EQ(m.quit_stamp, a.quit_stamp);
}

// The status line shows the mode of the current tab's editor while the tab is edited.
TEST(ModelOf, TheEditorShownAndItsMode) {
    AppSetup s;
    s.start({"a.md"});
    App& a = s.app();
    s.open("a.md");
    // Opening a note is not enough for the model to show an editor; one appears below once an Ed
    // being edited is stored under the tab's id.
    EXPECT_FALSE(model_of(a).editor);
    ostrel_tui::editor::Ed ed(Path("a.md"), "text", 1, a.clip);
    ed.editing = true;
    // The key goes straight to the editor's own handler, so Insert mode is reached without the
    // app's input path.
    ed.keys.on_key_event(tevrol::events::key::KeyInput{U'i'}, *ed.state.borrow_mut());
    a.editors.emplace(s.current_id(), std::move(ed));
    const auto shown = model_of(a).editor;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->mode, ostrel_tui::views::EditorMode::Insert);
    EXPECT_EQ(shown->path, "a.md");
}

TEST(ModelOf, MessagesAndTheQuitQuestion) {
    struct Case {
        std::string name;
        Effect effect;
        std::string text;
        bool alert;
    };
    const Case cases[] = {
        {"a failure notice is an alert", Effect::failed(std::nullopt, "Nothing was pushed."),
         "Nothing was pushed.", true},
        {"a notice is not", Effect::notice("Saved."), "Saved.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSetup s;
        s.app().take_in({c.effect});
        EXPECT_EQ(model_of(s.app()).msg.alert, c.alert);
        EXPECT_EQ(model_of(s.app()).msg.text, c.text);
    }
    struct Quit {
        std::uint8_t kind;
        QuitState state;
    };
    // Kinds 1, 2 and 4 share one state; only kind 3 gives SettingsBusy.
    for (const Quit& q : {Quit{1, QuitState::NotAllSaved}, Quit{2, QuitState::NotAllSaved},
                          Quit{3, QuitState::SettingsBusy}, Quit{4, QuitState::NotAllSaved}}) {
        SCOPED_TRACE(q.kind);
        AppSetup s;
        s.app().hold_quit(q.kind, {"one line"});
        const ostrel_tui::views::Model m = model_of(s.app());
        EXPECT_EQ(m.quit, q.state);
        EXPECT_EQ(m.quit_messages, std::vector<std::string>{"one line"});
    }
    // A fresh app on which hold_quit was never called has no quit question.
    AppSetup s;
    EXPECT_EQ(model_of(s.app()).quit, QuitState::None);
}

// The status line's counts follow the note's text and its backlinks; the file tree's marks follow what the
// git service read.
TEST(ModelOf, CountsAndGitChanges) {
    // log, git and hosts are declared before the AppSetup, so they outlive the app whose host
    // setup refers to them.
    ostrel_test::HostLog log;
    ostrel_test::FakeGitHost* git = nullptr;
    ostrel_tui::app::Hosts hosts;
    hosts.git = [&](ostrel_core::app::Core& c) {
        auto host = std::make_unique<ostrel_test::FakeGitHost>("git", log);
        // The raw pointer is taken before the move, which leaves host empty. The core owns the
        // fake from then on, and git stays usable only while the core keeps it.
        git = host.get();
        c.git = std::move(host);
    };
    AppSetup s({}, hosts);
    s.start({"a.md", "b.md", "p.png"});
    s.write("a.md", "one  two\nthree");
    s.write("b.md", "see [[a]]");
    App& a = s.app();
    a.take_in(a.core.rescan(a.docs));
    // Nothing read by git yet.
    git->now = ostrel_core::git::State{ostrel_core::git::State::Reading{}};
    // While the state is Reading, the model has no changes value at all, as opposed to an empty
    // list.
    EXPECT_FALSE(model_of(a).git_changes);

    s.open("a.md");
    ASSERT_TRUE(model_of(a).counts);
    EXPECT_EQ(model_of(a).counts->backlinks, 1u);
    EXPECT_EQ(model_of(a).counts->words, 3u);
    // Both spaces and the line break count: 3 + 2 + 3 + 1 + 5 = 14, while the double space adds no
    // word.
    EXPECT_EQ(model_of(a).counts->characters, 14u);
    // An edit is counted at once.
    a.core.vault.set_text(Path("a.md"), "one");
    EXPECT_EQ(model_of(a).counts->words, 1u);
    EXPECT_EQ(model_of(a).counts->characters, 3u);
    // So is a change of a note an editor readied, which keeps its counts along.
    a.core.vault.ready_edit(Path("a.md"));
    // Inserts at offset 3 and removes nothing, giving "one more wörds". That is 14 characters but
    // 15 bytes in UTF-8, so the count below shows that ö counts once.
    a.core.vault.change_text(Path("a.md"), 3, 0, " more wörds");
    EXPECT_EQ(model_of(a).counts->words, 3u);
    EXPECT_EQ(model_of(a).counts->characters, 14u);
    // Removes the five characters of " more", leaving "one wörds".
    a.core.vault.change_text(Path("a.md"), 3, 5, "");
    EXPECT_EQ(model_of(a).counts->words, 2u);
    // Another note with the same text is counted for itself.
    a.core.vault.set_text(Path("b.md"), "one");
    s.open("b.md");
    // Neither note holds a link any more, since b.md's "[[a]]" was overwritten.
    EXPECT_EQ(model_of(a).counts->backlinks, 0u);
    EXPECT_EQ(model_of(a).counts->words, 1u);
    s.open("p.png");
    EXPECT_FALSE(model_of(a).counts);

    git->now = ostrel_core::git::State{ostrel_core::git::Repo{}};
    git->repo().changes.entries = {{Path("a.md"), 0},
                                   {Path("d/c.md"), ostrel_core::git::Changes::conflicted}};
    const std::optional<ostrel_tui::views::Changes> changes = model_of(a).git_changes;
    ASSERT_TRUE(changes);
    // Kind 0 is still an entry; a file that is not listed, such as b.md, gives nullopt instead.
    EXPECT_EQ(changes->kind("a.md"), 0);
    EXPECT_EQ(changes->kind("d/c.md"), ostrel_core::git::Changes::conflicted);
    EXPECT_EQ(changes->kind("b.md"), std::nullopt);
    // The folder has no entry of its own; d/c.md beneath it is what counts.
    EXPECT_TRUE(changes->within("d"));
}

}  // namespace model_of_test
