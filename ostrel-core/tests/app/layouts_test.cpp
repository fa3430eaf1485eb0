// Layouts loaded into the workspace, and where the entries of the recent list live.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/core_setup.hpp"

namespace layouts_test {

using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;

// Loads saved layouts into a workspace with open tabs and checks which parts they replace, then
// looks up which vault an entry of the recent list belongs to. Setting up opens a vault and two
// notes in tabs of their own, the second being current, so that a session taken from the workspace
// holds two tabs. A layout is one line for the sidebars followed by such a session.
class CoreLayouts : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        dir = folder("v", {"a.md", "b.md", "d/e.md"});
        core.start_on(dir, docs);
        ASSERT_TRUE(core.vault.root);
        Effects out;
        core.open_into(Path("a.md"), false, docs, out);
        core.open_into(Path("d/e.md"), true, docs, out);
    }
    std::string current() const { return core.workspace.tabs.at(core.workspace.current).tab.path.bytes(); }
    Path dir;
};

TEST_F(CoreLayouts, TheFirstLineGivesTheSidebarsAndTheRestTheTabs) {
    const std::string session = core.workspace.session();
    struct Case {
        std::string name;
        std::string text;
        std::pair<bool, bool> sides;
        std::size_t tabs;
    };
    // The first word is the left sidebar, the second the right one. "true\r" is not "true", so
    // that sidebar stays hidden. Without a tab the word is not looked at: "false" still shows the
    // left one. Without a line feed there is no session, and the single tab open before remains.
    const Case cases[] = {
        {"right only", "false\ttrue\n" + session, {false, true}, 2},
        {"both", "true\ttrue\n" + session, {true, true}, 2},
        {"a carriage return stays in the second word", "true\ttrue\r\n" + session, {true, false}, 2},
        {"no tab: left shown, right hidden", "false\n" + session, {true, false}, 2},
        {"no line feed: all first line, no tabs read", "false\ttrue", {false, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effects out;
        core.open_into(Path("b.md"), false, docs, out);
        while (core.workspace.tabs.size() > 1) core.run({ostrel_core::command::Command::CloseTab{}}, docs);
        const std::vector<Path> recent = core.workspace.recent;
        core.layouts[c.name] = c.text;

        EXPECT_EQ(core.layout_into(c.name, docs, out), c.sides);
        EXPECT_EQ(core.layout, c.name);
        EXPECT_EQ(core.workspace.tabs.size(), c.tabs);
        if (c.tabs == 2) {
            EXPECT_EQ(current(), "d/e.md");  // the current tab of the session
        }
        // Restoring tabs does not reorder the recent files.
        EXPECT_EQ(core.workspace.recent, recent);
    }
    Effects out;
    EXPECT_EQ(core.layout_into("missing", docs, out), std::nullopt);
    // A name that is not known changes nothing: the layout loaded last stays the current one.
    EXPECT_EQ(core.layout, cases[std::size(cases) - 1].name);
}

TEST_F(CoreLayouts, ASessionOfDeletedFilesKeepsTheTabsButStillLoadsTheRest) {
    // Closes a.md, so that the session names only the file that is deleted next.
    core.run({ostrel_core::command::Command::CloseTab{0}}, docs);
    const std::string session = core.workspace.session();  // d/e.md only
    std::filesystem::remove_all((dir / "d").bytes());
    (void)core.rescan(docs);
    // The session was taken before this was added, so its disappearance shows that the layout's
    // folded folders were loaded although its tabs were not.
    core.workspace.collapsed.insert(Path("gone"));
    core.layouts["old"] = "false\tfalse\n" + session;
    const std::size_t tabs = core.workspace.tabs.size();
    const std::string shown = current();

    Effects out;
    EXPECT_EQ(core.layout_into("old", docs, out), (std::pair{false, false}));
    EXPECT_EQ(core.layout, "old");
    EXPECT_FALSE(core.workspace.collapsed.contains(Path("gone")));
    EXPECT_EQ(core.workspace.tabs.size(), tabs);
    EXPECT_EQ(current(), shown);
}

TEST_F(CoreLayouts, ARecentEntryBelongsToTheDeepestVaultThatHoldsIt) {
    const Path outer = folder("o", {"x.md", "in/y.md"});
    const Path inner = outer / "in";
    // The outer vault is listed first, so the inner one has to win by depth and not by its place
    // in the list.
    core.vaults = {outer, inner};
    struct Case {
        std::string name;
        Path entry;
        std::optional<std::pair<Path, Path>> place;
    };
    const Case cases[] = {
        {"inner vault wins", inner / "y.md", std::pair{inner, Path("y.md")}},
        {"outer vault", outer / "x.md", std::pair{outer, Path("x.md")}},
        {"the open vault", dir / "a.md", std::pair{dir, Path("a.md")}},
        {"under no vault", dirs.path("elsewhere/z.md"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core.recent_place(c.entry), c.place);
        // Joining the vault and the path within it gives the file. An entry under no vault comes
        // back as it is.
        EXPECT_EQ(core.recent_file(c.entry), c.place ? c.place->first / c.place->second : c.entry);
    }
}

TEST(CoreLayoutsLinked, AnEntryOfTheOpenVaultGivesTheFolderAsOpened) {
    ostrel_test::CoreSetup s;
    s.folder("real", {"a.md"});
    const Path linked = s.link("shortcut", "real");
    s.core.start_on(linked, s.docs);
    ASSERT_TRUE(s.core.vault.root);
    // The entry starts from the root the core holds, but its place must name the link the vault
    // was opened by.
    const Path entry = *s.core.vault.root / "a.md";
    const auto place = s.core.recent_place(entry);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->first, linked);
    EXPECT_EQ(place->second, Path("a.md"));
}

}  // namespace layouts_test
