/*
 * Checks how a core keeps its workspace in line with the effects it is given and with the files on
 * disk. The fixture opens a small vault; the tests then change files, tabs or the vault's state
 * directly, pass effects to settle or call steps such as open_into and goto_section, and look at
 * tabs, history, recent files, bookmarks and hosts afterwards. Files removed behind the core's
 * back stay in its tabs until a rescan effect is settled. The steps put their own effects into a
 * list the test hands them, so checks on an exact list start with a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ostrel_core/i18n/tr.hpp"
#include "support/core_setup.hpp"
#include "support/failures.hpp"
#include "support/fake_git_host.hpp"
#include "support/host_doubles.hpp"

namespace settle_test {

using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;

// Gives paths only, without the mode or the current tab, which the tests check apart where they
// matter. A tab that isn't a file tab, such as one of kind Changes, shows up under its path like
// any other.
std::vector<std::string> tab_paths(const ostrel_core::app::Core& c) {
    std::vector<std::string> out;
    for (const auto& t : c.workspace.tabs) out.push_back(t.tab.kind == Tab::Empty ? "-" : t.tab.path.bytes());
    return out;
}

// Unlike a fixture that clears the workspace, this one keeps the tab that starting opens. It shows
// a.md, which is why a.md comes first in many of the expected lists.
class CoreSettle : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        dir = folder("v", {"a.md", "b.md", "c.md", "d/e.md", "d/f/g.md", "run.py"});
        core.start_on(dir, docs);
        ASSERT_TRUE(core.vault.root);
    }
    // Takes the list by value, so a test can still compare the result with the list it passed in.
    Effects settle(Effects in) { return core.settle(std::move(in), docs); }
    Path dir;
};

TEST_F(CoreSettle, EveryEffectIsPassedOnInOrderAndAnEmptyListGivesNothing) {
    EXPECT_TRUE(settle({}).empty());
    Effects in{Effect::notice("one"), Effect::failed(Path("a.md"), "two"),
               Effect::wake(std::chrono::seconds(1))};
    EXPECT_EQ(settle(in), in);
}

TEST_F(CoreSettle, AMoveFollowsTabsHistoryCollapsedFoldersBookmarksAndTheScriptHost) {
    ostrel_test::HostLog log;
    auto host = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    // A plain pointer kept for the checks at the end, because the unique_ptr gives the double away
    // to the core below.
    auto* script = host.get();
    // One path inside the folder that moves and one outside it. The double records the answer for
    // each: d/e.md becomes n/e.md, and a.md, which the move doesn't touch, gives no path.
    script->watched = {Path("d/e.md"), Path("a.md")};
    core.scripts = std::move(host);
    Effects out;
    core.open_into(Path("d/e.md"), true, docs, out);
    core.open_into(Path("d/f/g.md"), true, docs, out);
    // A tab of kind Changes that carries "abc" is the counterexample: it has the same path as the
    // file tab but keeps d/e.md after the move.
    core.workspace.tabs.push_back(TabS::make(Tab{Tab::Changes, Path("d/e.md"), "abc", {}}, Mode::Live));
    core.workspace.collapsed = {Path("d/f"), Path("x")};
    const Path other = dirs.path("elsewhere");
    // The first entry becomes n/e.md by the move and then equals the third, so three entries end
    // as two. The second has the same file path but belongs to another vault and must not change.
    core.workspace.bookmarks = {{dir, Path("d/e.md")}, {other, Path("d/e.md")}, {dir, Path("n/e.md")}};

    // Only the effect is given; the folder on disk stays where it is. The paths below d are
    // rewritten by their leading part, so d/f/g.md becomes n/f/g.md.
    settle({Effect::moved(Path("d"), Path("n"))});

    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "n/e.md", "n/f/g.md", "d/e.md"}));
    EXPECT_TRUE(std::any_of(core.workspace.history.begin(), core.workspace.history.end(),
                            [](const Tab& t) { return t == Tab::of_file(Path("n/e.md")); }));
    EXPECT_EQ(core.workspace.collapsed, (std::set<Path>{Path("n/f"), Path("x")}));
    // The moved bookmark repeats an earlier one of the vault and goes; another vault's stays.
    EXPECT_EQ(core.workspace.bookmarks.size(), 2u);
    EXPECT_EQ(core.workspace.bookmarks[0].file, Path("n/e.md"));
    EXPECT_EQ(core.workspace.bookmarks[1].vault, other);
    EXPECT_EQ(core.workspace.bookmarks[1].file, Path("d/e.md"));
    EXPECT_EQ(script->moved_to, (std::vector<std::optional<Path>>{Path("n/e.md"), std::nullopt}));
    EXPECT_TRUE(core.workspace.recent.front() == dir / "d/f/g.md");  // the recent list is not rewritten
}

// The tab count tells the two cases apart. With an empty tab in front the new file goes into it,
// and the tab keeps its id, so it is reused and not closed and made again. With c.md in front a
// second tab is added, made current, and the first is left as it was.
TEST_F(CoreSettle, ACreatedFileReplacesAnEmptyTabElseOpensANewOne) {
    struct Case {
        Tab current;
        std::vector<std::string> tabs;
    };
    const Case cases[] = {{Tab{}, {"b.md"}}, {Tab::of_file(Path("c.md")), {"c.md", "b.md"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabs.size());
        core.workspace.tabs = {TabS::make(c.current, Mode::Live)};
        core.workspace.current = 0;
        const std::uint64_t id = core.workspace.tabs[0].id;
        settle({Effect::created(Path("b.md"))});
        EXPECT_EQ(tab_paths(core), c.tabs);
        EXPECT_EQ(core.workspace.tab(), Tab::of_file(Path("b.md")));
        EXPECT_EQ(core.workspace.tabs[0].id, id);
    }
}

// The byte 0 asks for the current tab and 1 for a new one. The third request comes with b.md in
// front: byte 0 would put a.md in its place, but since a.md has a tab already, that tab comes to
// the front and b.md keeps its own.
TEST_F(CoreSettle, OpenRequestsPlaceByTheirByte) {
    settle({Effect::open_file(0, Path("a.md"))});
    EXPECT_EQ(tab_paths(core), std::vector<std::string>{"a.md"});
    settle({Effect::open_file(1, Path("b.md"))});
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "b.md"}));
    settle({Effect::open_file(0, Path("a.md"))});  // an open tab is made current, not opened twice
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "b.md"}));
    EXPECT_EQ(core.workspace.current, 0u);
}

TEST_F(CoreSettle, ARescanClosesTabsOfLostFilesAndDropsGoneFolders) {
    Effects out;
    core.open_into(Path("c.md"), true, docs, out);
    core.open_into(Path("d/e.md"), true, docs, out);
    core.workspace.collapsed = {Path("d"), Path("d/f")};
    // The current tab, d/e.md, stands at index 2 behind the tab that is about to close. Afterwards
    // it must be at index 1 with the same id and still be current, so the position has to move
    // along with the tabs.
    const std::uint64_t id = core.workspace.tabs[2].id;
    std::filesystem::remove(dirs.root() / "v" / "c.md");
    std::filesystem::remove_all(dirs.root() / "v" / "d" / "f");
    Effects got = settle({Effect::rescan()});
    EXPECT_TRUE(
        std::any_of(got.begin(), got.end(), [](const Effect& e) { return e.kind() == Effect::Rescanned; }));
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "d/e.md"}));
    EXPECT_EQ(core.workspace.tabs[1].id, id);
    EXPECT_EQ(core.workspace.current, 1u);
    EXPECT_EQ(core.workspace.collapsed, std::set<Path>{Path("d")});
    // The last tab closed leaves an empty one.
    std::filesystem::remove(dirs.root() / "v" / "a.md");
    std::filesystem::remove(dirs.root() / "v" / "d" / "e.md");
    settle({Effect::rescan()});
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"-"}));
}

// A file git writes anew during a pull or merge can be missing for a moment: its tab stays while the
// operation runs, and the rescan after it decides by what is there.
TEST_F(CoreSettle, TabsStayWhileGitRewritesTheWorkTree) {
    Effects out;
    core.open_into(Path("c.md"), true, docs, out);
    core.open_into(Path("d/e.md"), true, docs, out);
    ostrel_test::HostLog log;
    auto git = std::make_unique<ostrel_test::FakeGitHost>("git", log);
    // A reference taken before the host moves into the core, so that the test can switch the
    // running operation on and off later.
    ostrel_test::FakeGitHost& host = *git;
    core.git = std::move(git);
    host.busy_with = ostrel_core::git::op::pull;
    const std::filesystem::path c = dirs.root() / "v" / "c.md";
    std::filesystem::remove(c);
    std::filesystem::remove(dirs.root() / "v" / "d" / "e.md");
    settle({Effect::rescan()});
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "c.md", "d/e.md"}));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the rescan. d/e.md isn't written again, and its tab must go as soon as no operation runs.
    std::ofstream(c) << "<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> origin/main\n";
    host.busy_with = ostrel_core::git::op::none;
    settle({Effect::rescan()});
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md", "c.md"}));
}

TEST_F(CoreSettle, AnUnsavedEditKeepsItsTabWhenTheFileVanishes) {
    Effects out;
    core.open_into(Path("c.md"), true, docs, out);
    // The text is set but not flushed, so the vault holds the only copy of "mine" once the file is
    // gone. Closing the tab would take that edit out of the user's sight.
    core.vault.set_text(Path("c.md"), "mine");
    std::filesystem::remove(dirs.root() / "v" / "c.md");
    settle({Effect::rescanned()});
    EXPECT_EQ(core.workspace.tab(), Tab::of_file(Path("c.md")));
}

// The tab of the note the user types in stays while the user types in it, every edit saved; once left, the
// next scan closes it.
TEST_F(CoreSettle, TheTabTypedInStaysWhenItsFileVanishesUntilLeft) {
    Effects out;
    core.open_into(Path("c.md"), true, docs, out);
    // Set directly to stand for a user at work in the note. There is no unsaved text as in the
    // test before, so the typing alone has to keep the tab.
    core.vault.typing = Path("c.md");
    std::filesystem::remove(dirs.root() / "v" / "c.md");
    settle({Effect::rescan()});
    EXPECT_EQ(core.workspace.tab(), Tab::of_file(Path("c.md")));
    // The note itself must outlast the rescan as well, not only its tab, or the tab would show a
    // note that the vault no longer has.
    ASSERT_NE(core.vault.note(Path("c.md")), nullptr);
    core.vault.typing.reset();
    settle({Effect::rescan()});
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"a.md"}));
}

// The hosts stay in place over all the cases, and each opened notice must clear them in the order
// scripts, agent, git. The old tabs give way to the start file, or to one empty tab when there is
// none, and only a start file makes a history entry. The source preference sets the mode, also for
// the empty tab.
TEST_F(CoreSettle, AVaultOpenedNoticeClearsHostsThenTabsAndHistory) {
    ostrel_test::HostLog log;
    core.git = std::make_unique<ostrel_test::GitHostDouble>("git", log);
    core.agent = std::make_unique<ostrel_test::AgentHostDouble>("agent", log);
    core.scripts = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    Effects out;
    core.open_into(Path("a.md"), true, docs, out);
    const auto recent = core.workspace.recent;
    struct Case {
        std::optional<Path> path;
        bool source;
        std::vector<std::string> tabs;
        Mode mode;
    };
    const Case cases[] = {{Path("b.md"), false, {"b.md"}, Mode::Live},
                          {std::nullopt, true, {"-"}, Mode::Source},
                          {std::nullopt, false, {"-"}, Mode::Live}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabs[0]);
        log.clear();
        core.workspace.source = c.source;
        Effects in{Effect::opened(c.path)};
        // The inner step is called by itself here because it leaves busy set where the test can
        // see it. The full settle at the end of the case, given an empty list, puts it down again.
        core.settle_into(in, docs, out);
        EXPECT_TRUE(core.busy);
        EXPECT_EQ(log, (ostrel_test::HostLog{"script clear", "agent clear", "git clear"}));
        EXPECT_EQ(tab_paths(core), c.tabs);
        EXPECT_EQ(core.workspace.tabs[0].mode, c.mode);
        EXPECT_EQ(core.workspace.current, 0u);
        EXPECT_EQ(core.workspace.recent, recent);  // the start file stays out of the recent list
        EXPECT_EQ(core.workspace.history.size(), c.path ? 1u : 0u);
        core.settle({}, docs);
        EXPECT_FALSE(core.busy);
    }
}

TEST_F(CoreSettle, OpenIntoRefusesPathsThatAreNoPlainNames) {
    // The messages are compared word for word, so the language is fixed first and doesn't depend
    // on an earlier setting.
    ostrel_core::i18n::set_lang(0);
    // The parts of the path are judged as written: "d/../a.md" is refused although it leads to the
    // existing a.md. Each refusal must give exactly one failed effect and leave the tabs alone.
    for (std::string_view bad : {"", "/etc/passwd", "../x.md", "./a.md", "d/../a.md", "..", "/"}) {
        SCOPED_TRACE(bad);
        const auto before = tab_paths(core);
        Effects out;
        core.open_into(Path(bad), true, docs, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind(), Effect::Failed);
        EXPECT_EQ(ostrel_test::text_of(out[0]),
                  "“" + std::string(bad) + "” is not a file in the vault. It was not opened.");
        EXPECT_EQ(tab_paths(core), before);
    }
    Effects out;
    core.open_into(Path("d//f/./g.md"), false, docs, out);  // folded separators and later "." are fine
    EXPECT_EQ(core.workspace.tab(), Tab::of_file(Path("d/f/g.md")));
}

TEST_F(CoreSettle, PlaceKeepsTenRecentFilesOneEntryPerFileAndHistoryWithoutRepeats) {
    for (int i = 0; i < 12; ++i) file("v", "n" + std::to_string(i) + ".md");
    core.rescan(docs);
    // The alias is a second path of the same vault. So alias/n0.md and the n0.md about to be
    // opened are one file and must share one entry, while elsewhere/n0.md only has the same name
    // and stays.
    core.vault.other_paths = {dirs.path("alias")};
    core.workspace.recent = {dirs.path("alias/n0.md"), dirs.path("elsewhere/n0.md")};
    Effects out;
    core.open_into(Path("n0.md"), false, docs, out);
    EXPECT_EQ(core.workspace.recent, (std::vector<Path>{dir / "n0.md", dirs.path("elsewhere/n0.md")}));
    for (int i = 1; i <= 11; ++i) core.open_into(Path("n" + std::to_string(i) + ".md"), false, docs, out);
    // Twelve files were opened and one foreign entry was there before, thirteen in all. The newest
    // ten are n11 down to n2, so n1, n0 and the foreign entry have dropped off the end.
    ASSERT_EQ(core.workspace.recent.size(), 10u);
    EXPECT_EQ(core.workspace.recent.front(), dir / "n11.md");
    EXPECT_EQ(core.workspace.recent.back(), dir / "n2.md");

    const std::size_t length = core.workspace.history.size();
    core.show_into(Tab::of_file(Path("n11.md")), false, true, docs, out);
    EXPECT_EQ(core.workspace.history.size(), length);
    // Going back and showing another file drops the forward history.
    core.workspace.history_at = length - 3;
    core.show_into(Tab::of_file(Path("a.md")), false, true, docs, out);
    EXPECT_EQ(core.workspace.history.size(), length - 1);
    EXPECT_EQ(core.workspace.history.back(), Tab::of_file(Path("a.md")));
    EXPECT_EQ(core.workspace.history_at, length - 2);
}

TEST_F(CoreSettle, PlaceSavesPendingEditsFirstAndOpensScriptDocuments) {
    // The edit is left pending on purpose. Opening another file has to write it out, as the disk
    // is read right after the call with no flush in between.
    core.vault.set_text(Path("a.md"), "changed");
    Effects out;
    core.open_into(Path("run.py"), true, docs, out);
    EXPECT_EQ(ostrel_test::file_bytes(dir / "a.md"), "changed");
    EXPECT_TRUE(core.vault.pending.empty());
    EXPECT_EQ(docs.scripts.at(Path("run.py")), "run.py");
    EXPECT_TRUE(
        std::any_of(out.begin(), out.end(), [](const Effect& e) { return e.kind() == Effect::Saved; }));
    EXPECT_TRUE(
        std::any_of(out.begin(), out.end(), [](const Effect& e) { return e.kind() == Effect::Edited; }));
    // Leaving the script's tab lets its document go.
    core.open_into(Path("b.md"), false, docs, out);
    EXPECT_FALSE(docs.scripts.contains(Path("run.py")));
}

TEST_F(CoreSettle, ShowingALineOrSectionLeavesSourceMode) {
    file("v", "h.md");
    ostrel_test::put_file(dir / "h.md", "intro\n# One\ntext\n## Two\nmore ^blk\n");
    core.rescan(docs);
    Effects out;
    core.open_into(Path("h.md"), false, docs, out);
    struct Case {
        std::string anchor;
        std::optional<std::uint64_t> line;
    };
    const Case cases[] = {{"Two", 3}, {"one", 1}, {"^blk", 4}, {"Three", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        // Set anew for each case, because a section that is found switches the tab to live. For
        // "Three", which isn't there, the mode must stay source and no effect may come.
        core.workspace.tabs[core.workspace.current].mode = Mode::Source;
        Effects got;
        core.goto_section(Path("h.md"), c.anchor, got);
        if (c.line) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], Effect::show_line(*c.line, Path("h.md")));
            EXPECT_EQ(core.workspace.tabs[core.workspace.current].mode, Mode::Live);
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(core.workspace.tabs[core.workspace.current].mode, Mode::Source);
        }
    }
    core.workspace.tabs[core.workspace.current].mode = Mode::Reading;
    Effects got;
    // Reading can show a line, so it is kept; only source is left. The 7 is passed on as it is,
    // although the note ends before that line.
    core.line_into(Path("h.md"), 7, got);
    EXPECT_EQ(got, Effects{Effect::show_line(7, Path("h.md"))});
    EXPECT_EQ(core.workspace.tabs[core.workspace.current].mode, Mode::Reading);
}

// Entries under the vault's own path and under its alias both count, and those of another vault
// don't. a.md is marked under both spellings but is listed once, at its first place.
TEST_F(CoreSettle, MarksAreTheOpenVaultsBookmarksUnderAnyOfItsSpellings) {
    core.vault.other_paths = {dirs.path("alias")};
    core.workspace.bookmarks = {{dir, Path("a.md")},
                                {dirs.path("other"), Path("b.md")},
                                {dirs.path("alias"), Path("c.md")},
                                {dirs.path("alias"), Path("a.md")}};
    EXPECT_EQ(core.marks(), (std::vector<Path>{Path("a.md"), Path("c.md")}));
    EXPECT_TRUE(core.bookmarked(Path("c.md")));
    EXPECT_FALSE(core.bookmarked(Path("b.md")));
}

TEST_F(CoreSettle, ASessionOfDeletedFilesKeepsTheTabsButTakesTheCollapsedFolders) {
    Effects out;
    core.open_into(Path("a.md"), true, docs, out);
    const auto before = tab_paths(core);
    const auto recent = core.workspace.recent;
    // The session text starts with the index of the current tab, followed by one line for each tab
    // with its mode and path, and "closed" lines for collapsed folders. gone.md is the only file
    // in it and doesn't exist, so the open tabs stay, yet the folder d is taken over.
    core.session_into("0\nlive\tgone.md\nclosed\td", docs, out);
    EXPECT_EQ(tab_paths(core), before);
    EXPECT_EQ(core.workspace.collapsed, std::set<Path>{Path("d")});
    // Both files exist, so this session replaces the tabs, and index 1 makes b.md current and the
    // newest history entry. It has no "closed" line, and the folder collapsed before must not
    // remain. The recent list is left alone by both sessions.
    core.session_into("1\nlive\tc.md\nlive\tb.md", docs, out);
    EXPECT_EQ(tab_paths(core), (std::vector<std::string>{"c.md", "b.md"}));
    EXPECT_EQ(core.workspace.recent, recent);
    EXPECT_TRUE(core.workspace.collapsed.empty());
    EXPECT_EQ(core.workspace.history.back(), Tab::of_file(Path("b.md")));
}

}  // namespace settle_test
