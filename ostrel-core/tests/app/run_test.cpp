/*
 * Checks that commands keep their kind and fields, then runs them through a core opened on a small
 * vault. The CoreRun fixture builds that vault anew for each test and clears the tabs and history
 * that starting left. A test opens files, runs the command in question and compares the tabs, the
 * returned effects and the files on disk. The cases of a table share one core and one vault
 * folder, so what an earlier case wrote is still there for the next, and each loop first resets
 * the state its cases depend on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ostrel_core/command/command.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "support/core_setup.hpp"
#include "support/failures.hpp"
#include "support/host_doubles.hpp"

namespace run_test {

using ostrel_core::command::Command;
using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using ostrel_test::file_bytes;
using ostrel_test::put_file;
using C = Command;

// Writes the tabs as one line so that a case can state them whole: their order, the current one by
// its star, what is shown and the mode. A note in reading and a current empty tab give
// "a.md:reading *-:live". Kinds other than Empty and Graph are written by their path alone, so an
// output tab and a file tab of the same script look alike here.
std::string tabs_of(const ostrel_core::app::Core& c) {
    std::string out;
    for (std::size_t i = 0; i < c.workspace.tabs.size(); ++i) {
        const TabS& t = c.workspace.tabs[i];
        if (!out.empty()) out += " ";
        if (i == c.workspace.current) out += "*";
        out += t.tab.kind == Tab::Empty   ? std::string("-")
               : t.tab.kind == Tab::Graph ? "graph"
                                          : t.tab.path.bytes();
        out += ":" + std::string(ostrel_core::workspace::mode_word(t.mode));
    }
    return out;
}

using ostrel_test::failures;

// Keeps the order of the effects and skips the other kinds, so an empty result means that no line
// was asked for, whatever else the command reported. The line numbers count from 0.
std::vector<std::uint64_t> lines_shown(const Effects& effects) {
    std::vector<std::uint64_t> out;
    for (const Effect& e : effects) {
        if (const auto* s = e.as<ostrel_core::effects::ShowLine>()) out.push_back(s->line);
    }
    return out;
}

// The numbers are fixed at chosen places along the list, with neighbours such as 22 and 23 or 85
// and 86 among them. A kind put in or taken out shifts the ones after it, which shows up here as a
// mismatch from the next listed kind on.
TEST(CommandNumbers, FollowTheDeclarationOrder) {
    struct Case {
        Command cmd;
        std::size_t number;
    };
    const Case cases[] = {
        {{C::Open{}}, 0},
        {{C::Show{}}, 3},
        {{C::NewTab{}}, 8},
        {{C::Unique{}}, 11},
        {{C::Bookmark{}}, 22},
        {{C::GoTab{}}, 23},
        {{C::SetMode{}}, 30},
        {{C::Reload{}}, 37},
        {{C::SetPref{ostrel_core::settings::Pref{ostrel_core::settings::Pref::Reading{}}}}, 42},
        {{C::NewScript{}}, 43},
        {{C::AgentSend{}}, 48},
        {{C::AgentDelete{}}, 56},
        {{C::GitFollow{}}, 57},
        {{C::SetVaultFolder{}}, 74},
        {{C::GitChanges{}}, 80},
        {{C::AgentRetry{}}, 81},
        {{C::AgentInsertAnswer{}}, 85},
        {{C::ChangeText{}}, 86},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.cmd.number(), c.number);
    }
    // Equality looks at the fields as well as the kind: the flag alone makes two Open commands
    // with the same path differ.
    EXPECT_EQ((Command{C::Open{Path("a.md"), true}}), (Command{C::Open{Path("a.md"), true}}));
    EXPECT_NE((Command{C::Open{Path("a.md"), true}}), (Command{C::Open{Path("a.md"), false}}));
}

// A command is built from its kind's value in command.cpp, through a table by the kind's place: the
// first, middle and last kinds keep every field through building, copying, moving and assigning.
TEST(CommandValues, KeepTheirKindAndFields) {
    // Takes its sample by value, so the last step may move it away. A failed ASSERT leaves the
    // lambda only, and the checks of the other kinds still run.
    const auto check = [](auto kind) {
        using Kind = decltype(kind);
        const Kind before = kind;
        // kind is an lvalue here, so the command has to copy it. The end of the lambda hands over
        // the same value by move, and both ways must give equal commands.
        const Command built{kind};
        EXPECT_EQ(kind, before);  // built from a copy
        ASSERT_NE(built.as<Kind>(), nullptr);
        EXPECT_EQ(*built.as<Kind>(), before);
        Command copy = built;
        EXPECT_EQ(copy, built);
        const Command moved = std::move(copy);
        EXPECT_EQ(moved, built);
        // Starts as another kind, so the assignment has to replace the kind itself and not just
        // fill in new fields.
        Command assigned{C::Back{}};
        EXPECT_NE(assigned, built);
        assigned = moved;
        EXPECT_EQ(assigned, built);
        // Goes through a third kind, so that the move assignment below can't pass merely because
        // the right value was there already.
        assigned = Command{C::Forward{}};
        EXPECT_EQ(assigned.number(), 27u);
        assigned = Command{std::move(kind)};
        EXPECT_EQ(assigned, built);
    };
    check(C::Open{Path("a/b.md"), true});
    // A hundred characters don't fit the in-object buffer of the common std::string
    // implementations, so the text lives on the heap, where a copy that shared or lost it would
    // show.
    check(C::SetText{Path("n.md"), std::string(100, 'x')});
    check(C::InsertText{7, Path("n.md"), "line"});
    check(C::GitSignIn{"ann", ostrel_core::secrets::Secret("key"), "example.org"});
    check(C::GitKeepDiffs{{Tab{}, Tab{}}});
    check(C::AgentInsertAnswer{3});
    check(C::ChangeText{Path("n.md"), 4, 2, "new"});
}

class CoreRun : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        dir = folder("v", {"b.md", "c.md", "d/e.md", "run.py", "pic.png"});
        put_file(dirs.path("v/a.md"), "# A\none\n## Second\nlast");
        put_file(dirs.path("v/p.md"), "---\ntags: [x]\nmood: calm\n---\nbody\n");
        core.start_on(dir, docs);
        // A fatal failure in SetUp keeps the test body from running, so the tests can take an open
        // vault for granted.
        ASSERT_TRUE(core.vault.root);
        // Starting leaves a tab of its own. The lists are emptied and the positions into them go
        // back to 0, so that a test sees only what it opens.
        core.workspace.tabs.clear();
        core.workspace.history.clear();
        core.workspace.current = 0;
        core.workspace.history_at = 0;
    }
    Effects run(const Command& c) { return core.run(c, docs); }
    // Opens each file in a tab of its own; the last one is current.
    void open(std::initializer_list<std::string_view> files) {
        for (std::string_view f : files) run(C::Open{Path(f), true});
    }
    Path dir;
};

// Each case starts from a.md and b.md in two tabs, with b.md current and the history position on
// it. One Back reaches a.md and further ones stop there, while Forward has nowhere to go at first.
// An index past the end is handled by command: GoTab{9} goes to the last tab, whereas CloseTab{7}
// and MoveTab{5, 0} change nothing.
TEST_F(CoreRun, TabsHistoryAndModes) {
    struct Case {
        std::string name;
        std::vector<Command> steps;
        std::string tabs;
    };
    const Case cases[] = {
        {"new tab: empty, editing even in reading", {C::NewTab{}}, "a.md:reading b.md:reading *-:live"},
        {"go to a tab past the end: the last", {C::GoTab{9}}, "a.md:live *b.md:live"},
        {"go to the first", {C::GoTab{0}}, "*a.md:live b.md:live"},
        {"close the current tab", {C::CloseTab{}}, "*a.md:live"},
        {"close a tab past the end: nothing", {C::CloseTab{7}}, "a.md:live *b.md:live"},
        {"close the first", {C::CloseTab{0}}, "*b.md:live"},
        {"move the current tab first", {C::MoveTab{1, 0}}, "*b.md:live a.md:live"},
        {"move a tab past the end: nothing", {C::MoveTab{5, 0}}, "a.md:live *b.md:live"},
        {"back shows the older tab", {C::Back{}}, "*a.md:live b.md:live"},
        {"back at the oldest does nothing", {C::Back{}, C::Back{}, C::Back{}}, "*a.md:live b.md:live"},
        {"forward after back", {C::Back{}, C::Forward{}}, "a.md:live *b.md:live"},
        {"forward at the newest does nothing", {C::Forward{}}, "a.md:live *b.md:live"},
        {"reading and back to live", {C::ToggleReading{}}, "a.md:live *b.md:reading"},
        {"reading twice", {C::ToggleReading{}, C::ToggleReading{}}, "a.md:live *b.md:live"},
        {"source from reading becomes live", {C::ToggleReading{}, C::ToggleSource{}}, "a.md:live *b.md:live"},
        {"source from live", {C::ToggleSource{}}, "a.md:live *b.md:source"},
        {"set a mode", {C::SetMode{Mode::Reading}}, "a.md:live *b.md:reading"},
        {"the graph view in a new tab",
         {C::Show{Tab{Tab::Graph, {}, {}, {}}, true}},
         "a.md:live b.md:live *graph:live"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.workspace.tabs.clear();
        core.workspace.history.clear();
        core.workspace.history_at = 0;
        // The name of the case decides the setting: only a name that begins with "new tab" starts
        // with reading on, so renaming such a case changes what it tests. It is set before the
        // files are opened because the new tabs take their mode from it.
        core.workspace.reading = c.name.starts_with("new tab");
        open({"a.md", "b.md"});
        for (const auto& step : c.steps) run(step);
        EXPECT_EQ(tabs_of(core), c.tabs);
        // Looked at after the whole sequence: a command that left busy set fails the case even
        // when its tabs are right.
        EXPECT_FALSE(core.busy);
    }
}

// Every case starts with c.md in a single tab and is judged by the tabs, the lines and the
// failures together. So a link that opens its note but finds no anchor, such as "a#^nothing", must
// show a.md and return neither a line nor a failure.
TEST_F(CoreRun, OpeningAtALineAndFollowingLinksWithAnchors) {
    struct Case {
        std::string name;
        Command cmd;
        std::string tabs;
        std::vector<std::uint64_t> lines;
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {"a line inside the note", C::OpenAt{Path("a.md"), 1, false}, "*a.md:live", {1}, {}},
        {"a line past the end: the last line", C::OpenAt{Path("a.md"), 99, false}, "*a.md:live", {3}, {}},
        {"a file that is no note: no line", C::OpenAt{Path("pic.png"), 3, false}, "*pic.png:live", {}, {}},
        {"a heading of the current note", C::OpenLink{"#Second"}, "*c.md:live", {}, {}},
        {"a heading of another note", C::OpenLink{"a#second"}, "*a.md:live", {2}, {}},
        {"a block of another note, blank target trimmed", C::OpenLink{"a#^nothing"}, "*a.md:live", {}, {}},
        {"an unknown target: the anchor is dropped and the note made",
         C::OpenLink{"  new one #Head"},
         "c.md:live *new one.md:live",
         {},
         {}},
        {"a path that climbs out is refused",
         C::Open{Path("../v/a.md"), false},
         "*c.md:live",
         {},
         {"“../v/a.md” is not a file in the vault. It was not opened."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.workspace.tabs.clear();
        run(C::Open{Path("c.md"), false});
        Effects got = run(c.cmd);
        EXPECT_EQ(tabs_of(core), c.tabs);
        EXPECT_EQ(lines_shown(got), c.lines);
        EXPECT_EQ(failures(got), c.failed);
    }
    // The link to a heading of the current note: c.md has none, a.md has.
    core.workspace.tabs.clear();
    // The same link as in the table, now with a note in front that has the heading, so the lookup
    // must follow the current tab.
    run(C::Open{Path("a.md"), false});
    EXPECT_EQ(lines_shown(run(C::OpenLink{"#Second"})), std::vector<std::uint64_t>{2});
}

// Every case runs with d/e.md in front, which is why the base, given no folder, lands in d. The
// script goes to Scripts instead, a folder that the fixture doesn't make.
TEST_F(CoreRun, CreatingStaysInsideTheVault) {
    struct Case {
        std::string name;
        Command cmd;
        std::string made;  // vault path that now exists, empty for none
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {"a note in a folder", C::NewNote{Path("d")}, "d/Untitled.md", {}},
        {"a base beside the current file", C::NewBase{}, "d/Untitled.base", {}},
        {"a script in Scripts", C::NewScript{}, "Scripts/Untitled.py", {}},
        {"a note in a folder that climbs out",
         C::NewNote{Path("../out")},
         "",
         {"“../out/Untitled.md” could not be created. (the path leaves the vault)"}},
        {"a note in an absolute folder",
         C::NewNote{Path("/tmp")},
         "",
         {"“/tmp/Untitled.md” could not be created. (the path leaves the vault)"}},
        {"a move out of the vault", C::Move{Path("b.md"), Path("..")}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.workspace.tabs.clear();
        run(C::Open{Path("d/e.md"), false});
        core.workspace.tabs[0].mode = Mode::Reading;
        Effects got = run(c.cmd);
        if (!c.made.empty()) {
            EXPECT_TRUE(std::filesystem::exists(dirs.root() / "v" / c.made));
        }
        // An empty list means that the messages are not compared, not that there must be none: the
        // move to ".." is judged by the disk alone.
        if (!c.failed.empty()) {
            EXPECT_EQ(failures(got), c.failed);
        }
        // Seen from the vault folder v, "../out" is a folder beside it, and b.md moved to ".."
        // would lie beside it too. These are the two places where something leaving the vault
        // would turn up, and they are checked after every case, the successful ones included.
        EXPECT_FALSE(std::filesystem::exists(dirs.root() / "out"));
        EXPECT_FALSE(std::filesystem::exists(dirs.root() / "b.md"));
    }
}

TEST_F(CoreRun, AFolderSettingThatClimbsOutIsKeptButNothingIsWrittenThere) {
    // Storing the folder and using it are separate steps. The command trims the blanks and accepts
    // "../out"; the refusal comes only when a note is to be made there.
    run(C::SetVaultFolder{dir, "  ../out  ", 2});
    EXPECT_EQ(core.vault.config.unique_folder, "../out");
    const Effects got = run(C::Unique{});
    // Stops unless there is exactly one message, since the next check reads the first. Only the
    // end of the message is compared, as the test doesn't fix the name of the new note.
    ASSERT_EQ(failures(got).size(), 1u);
    EXPECT_TRUE(failures(got)[0].ends_with("could not be created. (the path leaves the vault)"));
    EXPECT_FALSE(std::filesystem::exists(dirs.root() / "out"));
    // The setting reached the settings file at once, under the vault's own preferences.
    EXPECT_EQ(core.settings.folder_for(core.vault.key(), ostrel_core::settings::VaultFolder::Unique),
              "../out");
    EXPECT_TRUE(std::filesystem::exists(home.settings().fs() / "settings.json"));
}

// The two preferences do different things: reading decides how c.md opens, while a new note opens
// for editing regardless, and source then picks the kind of editing. So Untitled.md comes up in
// source and not in live.
TEST_F(CoreRun, ANewNoteFromAReadingTabOpensForEditing) {
    core.workspace.reading = true;
    core.workspace.source = true;
    run(C::Open{Path("c.md"), false});
    run(C::NewNote{Path()});
    EXPECT_EQ(tabs_of(core), "c.md:reading *Untitled.md:source");
}

// With 0 the block goes in ahead of the note's old text, "b.md", which follows the closing fence.
// The file is read from disk right after the command, so the command must have saved the edit
// itself.
TEST_F(CoreRun, InsertingABaseBlockIntoTheCurrentNote) {
    run(C::Open{Path("b.md"), false});
    run(C::InsertBase{0});
    EXPECT_EQ(file_bytes(dirs.path("v/b.md")),
              "```base\nviews:\n  - type: table\n    name: Table\n    order:\n      - file.name\n"
              "      - file.mtime\n```\nb.md");
    // Any other tab: nothing.
    run(C::Open{Path("run.py"), false});
    EXPECT_TRUE(run(C::InsertBase{0}).empty());
}

// The expected text is that of p.md in every case, also where the command names b.md or none.md;
// there it has to be the start text, unchanged. Keys are trimmed before they are checked, so "
// mood " meets the existing mood, and " due " becomes the line "due:" after the keys already
// there.
TEST_F(CoreRun, PropertiesAndTheirMessages) {
    struct Case {
        std::string name;
        Command cmd;
        std::vector<std::string> failed;
        std::string text;
    };
    const std::string start = "---\ntags: [x]\nmood: calm\n---\nbody\n";
    const Case cases[] = {
        {"an existing key, blanks around it",
         C::AddProp{Path("p.md"), "  mood "},
         {"The note has a property “mood” already."},
         start},
        {"a blank key", C::AddProp{Path("p.md"), "   "}, {"Type the name of the property."}, start},
        {"a new key", C::AddProp{Path("p.md"), " due "}, {}, "---\ntags: [x]\nmood: calm\ndue:\n---\nbody\n"},
        {"a blank key on a note without front matter",
         C::AddProp{Path("b.md"), ""},
         {"Type the name of the property."},
         start},
        {"set a value",
         C::SetProp{Path("p.md"), "mood", ostrel_core::props::Val{ostrel_core::props::Scalar{"glad"}}},
         {},
         "---\ntags: [x]\nmood: glad\n---\nbody\n"},
        {"remove a key", C::SetProp{Path("p.md"), "mood", std::nullopt}, {}, "---\ntags: [x]\n---\nbody\n"},
        {"a note that is not there",
         C::SetProp{Path("none.md"), "mood", std::nullopt},
         {"“mood” cannot be changed here: the properties of this note are kept as they are."},
         start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what the case before may have changed and writes it out ahead of the command,
        // so that the run starts with this text saved. What the flush reports goes into a list of
        // its own and isn't compared.
        core.vault.set_text(Path("p.md"), start);
        Effects flushed;
        core.flush_into(docs, flushed);
        EXPECT_EQ(failures(run(c.cmd)), c.failed);
        EXPECT_EQ(core.vault.note(Path("p.md"))->text(), c.text);
    }
}

// One long sequence on a single core, in which the order counts: later steps use the tabs, layouts
// and vaults that earlier ones left.
TEST_F(CoreRun, BookmarksLayoutsRecentAndVaults) {
    open({"a.md", "b.md"});
    run(C::Bookmark{});
    run(C::Bookmark{Path("c.md")});
    EXPECT_TRUE(core.bookmarked(Path("b.md")));
    EXPECT_TRUE(core.bookmarked(Path("c.md")));
    // A second Bookmark on the same file takes the mark away again. The mark on b.md, set without
    // a path from the current tab, stays.
    run(C::Bookmark{Path("c.md")});
    EXPECT_FALSE(core.bookmarked(Path("c.md")));
    run(C::Bookmark{Path("")});
    EXPECT_EQ(core.marks().size(), 1u);

    // A blank name stores nothing; a name is trimmed; a layout of that name is replaced.
    run(C::SaveLayout{"   ", true, true});
    EXPECT_TRUE(core.layouts.empty());
    run(C::SaveLayout{" work ", false, true});
    run(C::SaveLayout{"work", false, true});
    ASSERT_EQ(core.layouts.size(), 1u);
    // A layout is stored as text: the two side flags with a tab character between them, a line
    // break, then the workspace's session.
    EXPECT_EQ(core.layouts.at("work"), "false\ttrue\n" + core.workspace.session());
    EXPECT_EQ(core.layout, "work");
    // Changes the workspace after the save, so that loading has something to bring back: the tab
    // of b.md must return and be the current one.
    run(C::CloseTab{});
    EXPECT_EQ(tabs_of(core), "*a.md:live");
    auto [sides, effects] = core.load_layout("work", docs);
    EXPECT_EQ(sides, (std::pair{false, true}));
    EXPECT_EQ(tabs_of(core), "a.md:live *b.md:live");
    // Layout names are matched with their case, so "Work" finds nothing although "work" is stored.
    EXPECT_FALSE(core.load_layout("Work", docs).value);

    // Without an entry to begin with, the check below would also pass for a command that does
    // nothing.
    ASSERT_FALSE(core.workspace.recent.empty());
    run(C::ClearRecent{});
    EXPECT_TRUE(core.workspace.recent.empty());
    EXPECT_FALSE(core.shown);

    // Making a vault: a blank name fails quietly, a name that cannot be made is told.
    EXPECT_TRUE(run(C::MakeVault{dirs.path("nothing/here"), "  "}).empty());
    // A place that is not there makes no chain of folders: told, nothing made.
    EXPECT_EQ(failures(run(C::MakeVault{dirs.path("nothing/here"), "New"})),
              std::vector<std::string>{"The vault “New” could not be made there."});
    EXPECT_FALSE(std::filesystem::exists(dirs.path("nothing").fs()));
    // A plain file stands where the parent folder should be, so no folder can be made in it. The
    // message gives the name trimmed.
    put_file(dirs.path("taken"), "a file");
    EXPECT_EQ(failures(run(C::MakeVault{dirs.path("taken"), " New "})),
              std::vector<std::string>{"The vault “New” could not be made there."});
    run(C::MakeVault{dirs.path(""), "Second"});
    EXPECT_TRUE(core.is_open(dirs.path("Second")));
    // A known vault whose folder is gone, or no folder: told, and the open vault stays.
    EXPECT_EQ(failures(run(C::OpenVault{dirs.path("v/a.md")})),
              std::vector<std::string>{"The vault “a.md” cannot be opened: “" + dirs.path("v/a.md").bytes() +
                                       "” is no folder any more."});
    EXPECT_TRUE(core.is_open(dirs.path("Second")));
    // Goes back to the first vault before Second is forgotten, so the vault that leaves the list
    // isn't the open one.
    run(C::OpenVault{dir});
    EXPECT_TRUE(core.is_open(dir));
    run(C::ForgetVault{dirs.path("Second")});
    EXPECT_EQ(core.vaults, std::vector<Path>{dir});
}

// The host double writes the calls it gets into the log, so an empty log means that the request
// never reached the host. In "script start run.py run.py active -" the first run.py is the path
// and the second the source, since the file holds its own name. The "-" says that there is no
// active file, as nothing but the script was opened.
TEST_F(CoreRun, ScriptCommandsGoThroughTheScriptSlot) {
    struct Case {
        std::string name;
        Command cmd;
        std::vector<std::string> log;
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {"run the current script", C::RunScript{}, {"script start run.py run.py active -"}, {}},
        {"run a named script", C::RunScript{Path("run.py")}, {"script start run.py run.py active -"}, {}},
        {"no script", C::RunScript{Path("b.md")}, {}, {"“b.md” is no script of the vault. It was not run."}},
        {"a missing script",
         C::RunScript{Path("gone.py")},
         {},
         {"“gone.py” is no script of the vault. It was not run."}},
        {"stop", C::StopScript{}, {"script stop run.py"}, {}},
        {"allow", C::AllowScript{Path("run.py"), true}, {"script allow run.py yes"}, {}},
        {"answer", C::AnswerScript{Path("run.py"), "42"}, {"script answer run.py 42"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Log and double are new for each case, so a case sees only its own calls.
        ostrel_test::HostLog log;
        core.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(log);
        core.workspace.tabs.clear();
        run(C::Open{Path("run.py"), false});
        EXPECT_EQ(failures(run(c.cmd)), c.failed);
        EXPECT_EQ(log, c.log);
        // The slot must still hold a host after the command, or the next script command would act
        // as if there were none.
        EXPECT_TRUE(core.scripts);
    }
    ostrel_test::HostLog log;
    core.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    core.workspace.tabs.clear();
    run(C::Open{Path("b.md"), false});
    EXPECT_EQ(failures(run(C::RunScript{})),
              std::vector<std::string>{"Open a script first: a Python file (.py) of the vault."});
    // Empty slots: the run's checks still tell, nothing else happens.
    core.scripts.reset();
    // The check for a script in front doesn't need a host, so the message is the same with the
    // slot empty. An answer has nobody to go to then and gives no effects at all.
    EXPECT_EQ(failures(run(C::RunScript{})),
              std::vector<std::string>{"Open a script first: a Python file (.py) of the vault."});
    EXPECT_TRUE(run(C::AnswerScript{Path("run.py"), "x"}).empty());
}

}  // namespace run_test
