/*
 * Checks how a Workspace keeps its list of tabs and the index of the current one consistent, and
 * how it is saved as text and restored. take, move_tab and moved change the tabs in memory; ids
 * show that the same tab stays current. session writes the index, one line per tab and one per
 * collapsed folder. read_session and read_collapsed each parse that same text on their own and
 * check its paths against a folder on disk, so those tests need real files.
 */
#include "ostrel_core/workspace/workspace.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel_core/paths/relations.hpp"
#include "support/temp_folder.hpp"

namespace workspace_test {

using ostrel_core::paths::Path;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using ostrel_core::workspace::Workspace;

Tab note(std::string_view p) {
    return Tab::of_file(Path(p));
}

// A workspace with one note tab per name, `current` as given.
Workspace with_tabs(std::initializer_list<std::string_view> names, std::size_t current) {
    // A new Workspace starts without tabs, so the list holds exactly the names given.
    Workspace w;
    for (std::string_view n : names) w.tabs.push_back(TabS::make(note(n), Mode::Live));
    w.current = current;
    return w;
}

std::vector<std::string> names_of(const Workspace& w) {
    std::vector<std::string> out;
    for (const TabS& t : w.tabs) out.push_back(t.tab.path.bytes());
    return out;
}

TEST(Workspace, TakeKeepsTheRightTabCurrent) {
    struct Case {
        std::size_t current;
        std::size_t index;
        std::vector<std::string> left;
        std::size_t now;
    };
    // All rows follow one rule: current drops by one when the index taken is at or before it, but
    // not below 0. Taking 0 with current 2 gives 1; taking 0 with current 0 stays at 0, where the
    // next tab now sits.
    const Case cases[] = {
        {0, 0, {"b.md", "c.md"}, 0},  // closing the first, current tab: the next one
        {2, 2, {"a.md", "b.md"}, 1},  // closing the last, current tab: the one before
        {1, 1, {"a.md", "c.md"}, 0},  // closing a middle current tab: the one before
        {2, 0, {"b.md", "c.md"}, 1},  // closing a tab before the current one keeps it
        {0, 2, {"a.md", "b.md"}, 0},  // closing a tab after it too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.index);
        Workspace w = with_tabs({"a.md", "b.md", "c.md"}, c.current);
        const std::uint64_t kept = w.tabs[c.current].id;
        auto taken = w.take(c.index);
        ASSERT_TRUE(taken);
        EXPECT_EQ(names_of(w), c.left);
        EXPECT_EQ(w.current, c.now);
        // When the current tab itself was taken there is no id left to find again.
        if (c.current != c.index) {
            EXPECT_EQ(w.tabs[w.current].id, kept);
        }
    }
}

TEST(Workspace, TakingTheLastTabLeavesAFreshEmptyTabInSourceOrLiveMode) {
    for (bool source : {false, true}) {
        SCOPED_TRACE(source);
        Workspace w = with_tabs({"a.md"}, 0);
        w.reading = true;  // ignored for the replacement tab
        w.source = source;
        const std::uint64_t old = w.tabs[0].id;
        ASSERT_TRUE(w.take(0));
        ASSERT_EQ(w.tabs.size(), 1u);
        EXPECT_EQ(w.tabs[0].tab, Tab{});
        // A larger id shows that the replacement is a new tab and not the old one emptied.
        EXPECT_GT(w.tabs[0].id, old);
        EXPECT_EQ(w.tabs[0].mode, source ? Mode::Source : Mode::Live);
        EXPECT_EQ(w.current, 0u);
    }
    Workspace w = with_tabs({"a.md"}, 0);
    // The index is past the end: nothing is taken and no replacement tab is made.
    EXPECT_FALSE(w.take(1));
    EXPECT_EQ(names_of(w), std::vector<std::string>{"a.md"});
}

TEST(Workspace, MoveTabInsertsBeforeTheTargetAndFollowsTheCurrentTab) {
    struct Case {
        std::size_t from;
        // A gap in the list as it was before the move, from 0 to the number of tabs. Moving right,
        // the removal shifts the gap down by one: 0 to 2 takes out "a.md" and inserts it at 1,
        // between "b.md" and "c.md".
        std::size_t to;
        std::size_t current;
        std::vector<std::string> order;
        std::size_t now;
    };
    const std::vector<std::string> same{"a.md", "b.md", "c.md"};
    const Case cases[] = {
        {1, 2, 1, same, 1},                      // before itself's successor: nothing
        {1, 1, 1, same, 1},                      // onto itself: nothing
        {0, 3, 0, {"b.md", "c.md", "a.md"}, 2},  // first to last, current follows
        {0, 3, 1, {"b.md", "c.md", "a.md"}, 0},  // a tab before the current one leaves
        {2, 0, 0, {"c.md", "a.md", "b.md"}, 1},  // a tab lands before the current one
        {2, 0, 2, {"c.md", "a.md", "b.md"}, 0},  // the current tab itself
        {0, 2, 2, {"b.md", "a.md", "c.md"}, 2},  // current after both stays
        {3, 0, 0, same, 0},                      // from past the end: nothing
        {0, 4, 0, same, 0},                      // to past the end: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "->" << c.to << " current " << c.current);
        Workspace w = with_tabs({"a.md", "b.md", "c.md"}, c.current);
        const std::uint64_t id = w.tabs[c.current].id;
        w.move_tab(c.from, c.to);
        EXPECT_EQ(names_of(w), c.order);
        EXPECT_EQ(w.current, c.now);
        // Holds for every row, also those where nothing moves: the index may change, the current
        // tab may not.
        EXPECT_EQ(w.tabs[w.current].id, id);
    }
}

TEST(Workspace, MovedFollowsFilesAndFoldersButNotChangesAtARev) {
    Workspace w;
    const Path from("old"), to("new/place");
    auto map = [&](const Path& p) { return ostrel_core::paths::moved(p, from, to); };
    w.tabs.push_back(TabS::make(note("old/a.md"), Mode::Live));
    // A rev ties the tab to the old path, so this one stays while the next, without a rev, follows
    // the move.
    w.tabs.push_back(TabS::make(Tab{Tab::Changes, Path("old/a.md"), "abc1234", {}}, Mode::Live));
    w.tabs.push_back(TabS::make(Tab{Tab::Changes, Path("old/a.md"), std::nullopt, {}}, Mode::Live));
    w.tabs.push_back(TabS::make(Tab{Tab::Output, Path("old/r.py"), std::nullopt, {}}, Mode::Live));
    // "older" shares its first letters with "old" but is another component, so it must not be
    // moved.
    w.tabs.push_back(TabS::make(note("older/b.md"), Mode::Live));
    // The history and the collapsed folders go through the same mapping as the tabs; entries
    // outside "old" stay as they are.
    w.history = {note("old/a.md"), note("x.md")};
    w.collapsed = {Path("old/sub"), Path("other")};
    w.moved(map);
    EXPECT_EQ(w.tabs[0].tab.path, Path("new/place/a.md"));
    EXPECT_EQ(w.tabs[1].tab.path, Path("old/a.md"));
    EXPECT_EQ(w.tabs[2].tab.path, Path("new/place/a.md"));
    EXPECT_EQ(w.tabs[3].tab.path, Path("new/place/r.py"));
    EXPECT_EQ(w.tabs[4].tab.path, Path("older/b.md"));
    EXPECT_EQ(w.history[0], note("new/place/a.md"));
    EXPECT_EQ(w.history[1], note("x.md"));
    EXPECT_EQ(w.collapsed, (std::set<Path>{Path("new/place/sub"), Path("other")}));
}

TEST(WorkspaceSession, WritesMarkersModesCodedPathsAndClosedLinesWithoutAFinalLineEnd) {
    Workspace w;
    w.tabs.push_back(TabS::make(note("a.md"), Mode::Live));
    EXPECT_EQ(w.session(), "0\nlive\ta.md");

    w.tabs.push_back(TabS::make(Tab{}, Mode::Source));
    w.tabs.push_back(TabS::make(Tab{Tab::Graph, {}, std::nullopt, {}}, Mode::Reading));
    w.tabs.push_back(TabS::make(Tab{Tab::Web, {}, std::nullopt, "https://x.org"}, Mode::Live));
    w.tabs.push_back(TabS::make(Tab{Tab::Agent, {}, std::nullopt, {}}, Mode::Live));
    // Changes, Output and Agent tabs are all written as the same output marker, which read_session
    // drops. They keep a line of their own so that the current index still counts correctly.
    w.tabs.push_back(TabS::make(Tab{Tab::Changes, Path("a.md"), "r", {}}, Mode::Live));
    w.tabs.push_back(TabS::make(Tab{Tab::Output, Path("r.py"), std::nullopt, {}}, Mode::Live));
    // A tab character separates mode and path, so a name containing one is written in coded form
    // behind the path marker, with %09 in its place.
    w.tabs.push_back(TabS::make(note(std::string_view("tab\there.md")), Mode::Live));
    w.current = 3;
    w.collapsed = {Path("z"), Path("d/e")};
    // The byte \x01 marks a line that does not hold a plain path. The literal is broken before
    // "empty" because its "e" would otherwise be read as another hex digit of the escape. Closed
    // folders come in the order of the set, "d/e" before "z".
    EXPECT_EQ(w.session(),
              "3\nlive\ta.md\nsource\t\x01"
              "empty\nreading\t\x01graph\nlive\t\x01web:https://x.org\n"
              "live\t\x01output\nlive\t\x01output\nlive\t\x01output\nlive\t\x01path:tab%09here.md\n"
              "closed\td/e\nclosed\tz");
}

class WorkspaceRead : public testing::Test {
  protected:
    void SetUp() override {
        // Reading drops tabs whose file does not exist, so each name the tests expect back is
        // created here.
        for (const char* f : {"a.md", "b.canvas", "c.py", "tab\there.md", "d/e.md"}) {
            std::filesystem::create_directories((dir.root() / f).parent_path());
            ostrel_test::put_file(dir.path(f), "x");
        }
        // An empty folder inside "d", for the collapsed folders.
        std::filesystem::create_directories(dir.root() / "d" / "f");
    }
    ostrel_test::TempFolder dir;
};

TEST_F(WorkspaceRead, ReadsBackWhatItWrote) {
    Workspace w;
    w.tabs.push_back(TabS::make(note("a.md"), Mode::Reading));
    w.tabs.push_back(TabS::make(Tab::of_file(Path("b.canvas")), Mode::Source));
    w.tabs.push_back(TabS::make(note(std::string_view("tab\there.md")), Mode::Live));
    // A web tab with an empty address must survive too and not be taken for a damaged line.
    w.tabs.push_back(TabS::make(Tab{Tab::Web, {}, std::nullopt, ""}, Mode::Live));
    w.current = 2;
    w.collapsed = {Path("d"), Path("d/f")};
    auto back = Workspace::read_session(w.session(), dir.path());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->first.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back->first[i].first, w.tabs[i].tab);
        EXPECT_EQ(back->first[i].second, w.tabs[i].mode);
    }
    // All four tabs can be restored, so the index comes back unchanged.
    EXPECT_EQ(back->second, 2u);
    EXPECT_EQ(Workspace::read_collapsed(w.session(), dir.path()), w.collapsed);
}

TEST_F(WorkspaceRead, RestoresWhatItCanOfDamagedText) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<Tab> tabs;
        std::vector<Mode> modes;
        // Index among the restored tabs, not among the lines of the text.
        std::size_t current;
    };
    const Tab a = note("a.md"), c = Tab::of_file(Path("c.py")), e = note("d/e.md");
    const Case cases[] = {
        {"current on an output tab: the one before",
         "2\nlive\ta.md\nlive\t\x01output\nlive\t\x01output\n"
         "source\tc.py",
         {a, c},
         {Mode::Live, Mode::Source},
         0},
        {"current on the first, dropped tab: the first restored",
         "0\nlive\t\x01output\nlive\ta.md\nlive\tc.py",
         {a, c},
         {Mode::Live, Mode::Live},
         0},
        {"skipped lines still count",
         "3\nno tab here\nlive\tgone.md\nreading\ta.md\nlive\td/e.md\nlive\tc.py",
         {a, e, c},
         {Mode::Reading, Mode::Live, Mode::Live},
         1},
        {"words: only exact reading/source",
         "0\nReading\ta.md\nSOURCE\tc.py\n\td/e.md",
         {a, c, e},
         {Mode::Live, Mode::Live, Mode::Live},
         0},
        {"hostile paths are skipped",
         "1\nlive\t../a.md\nlive\t/etc/passwd\nlive\t./a.md\nlive\td/../a.md\n"
         "live\t\x01path:a%ZZ.md\nlive\t\nlive\td\nlive\ta.md",
         {a},
         {Mode::Live},
         0},
        {"index with plus, CRLF ends",
         "+1\r\nlive\ta.md\r\nsource\tc.py\r\n",
         {a, c},
         {Mode::Live, Mode::Source},
         1},
        {"index overflow reads as 0",
         "99999999999999999999\nlive\ta.md\nlive\tc.py",
         {a, c},
         {Mode::Live, Mode::Live},
         0},
        {"index with sign alone or junk", "-1\nlive\ta.md\nlive\tc.py", {a, c}, {Mode::Live, Mode::Live}, 0},
        {"a large index takes the last", "40\nlive\ta.md\nlive\tc.py", {a, c}, {Mode::Live, Mode::Live}, 1},
        {"markers",
         "0\nlive\t\x01graph\nlive\t\x01web:\nlive\t\x01"
         "empty\nclosed\ta.md\nlive\t\x01graphs",
         {Tab{Tab::Graph, {}, std::nullopt, {}}, Tab{Tab::Web, {}, std::nullopt, {}}, Tab{}},
         {Mode::Live, Mode::Live, Mode::Live},
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto back = Workspace::read_session(k.text, dir.path());
        ASSERT_TRUE(back);
        // The sizes must match before the loop below indexes the restored list.
        ASSERT_EQ(back->first.size(), k.tabs.size());
        for (std::size_t i = 0; i < k.tabs.size(); ++i) {
            EXPECT_EQ(back->first[i].first, k.tabs[i]) << i;
            EXPECT_EQ(back->first[i].second, k.modes[i]) << i;
        }
        EXPECT_EQ(back->second, k.current);
    }
}

TEST_F(WorkspaceRead, NothingRestorableReadsAsNone) {
    // None of these yields a tab: a missing file, an output marker, lines without a tab character,
    // or a closed folder, which does not count as one.
    for (std::string text :
         {"", "0", "0\nlive\tgone.md\nlive\t\x01output", "garbage\n\n\n", "0\nclosed\td"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Workspace::read_session(text, dir.path()));
    }
    // About 320,000 bytes of lines that all name a file that does not exist: a long text must also
    // end in no result.
    std::string huge = "0\n";
    for (int i = 0; i < 20000; ++i) huge += "live\tmissing.md\n";
    EXPECT_FALSE(Workspace::read_session(huge, dir.path()));
}

TEST_F(WorkspaceRead, CollapsedKeepsOnlyExistingFoldersWithPlainNames) {
    // Only "d" and "d/f" qualify. "a.md" exists but is a file, "gone" does not exist, ".." and
    // "/tmp" are refused for their form even where such a folder exists, and the last line has no
    // name. The carriage return after the first "d" is not part of the name.
    const std::string text =
        "0\nclosed\td\r\nclosed\td/f\nclosed\ta.md\nclosed\tgone\nclosed\t..\nclosed\t/tmp\n"
        "Closed\td\nlive\ta.md\nclosed\t";
    EXPECT_EQ(Workspace::read_collapsed(text, dir.path()), (std::set<Path>{Path("d"), Path("d/f")}));
}

}  // namespace workspace_test
