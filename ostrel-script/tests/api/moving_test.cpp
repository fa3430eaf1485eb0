// Renaming, moving, trashing and merging through script calls on a real temporary vault: the new paths,
// the links that follow, the open tab that follows, and the refusals before anything moves.
#include "ostrel_script/api/moving.hpp"

#include <gtest/gtest.h>

#include "api/vault_setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/note/note.hpp"

namespace moving_test {

using nlohmann::json;
using ostrel_core::command::Command;
using ostrel_core::paths::Path;

// Tables of calls run in order on one vault per test, and many cases start from the path that the
// case before returned. A returned value is compared as JSON and a refusal as the error's kind and
// message. After a table, the tests check what the calls should have carried along: file contents,
// the text of links in links.md, backlinks, and the file shown in the workspace.
struct MoveCase {
    const char* name;
    json args;
    std::string want;
};

// links.md names a and c without their folder, so a pure move need not touch it, while a rename
// must.
struct Moving : ostrel_script::testing::VaultSetup {
    Moving()
        : VaultSetup({{"Notes/a.md", "A"},
                      {"Notes/c.md", "C"},
                      {"links.md", "[[a]] and [[c]]\n"},
                      {"Box/in.md", "in"},
                      {"Other/o.md", "o"},
                      {"m.md", "M body"},
                      {"keep.md", "keep"},
                      {"pic.png", "png"}}) {}
    void run(std::span<const MoveCase> cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
            EXPECT_EQ(call(c.name, c.args), c.want);
        }
    }
};

TEST(ScriptMoving, RenameAndMoveFollowLinksAndTabs) {
    Moving m;
    // Opens the note first, so there is a tab whose path has to follow each step below.
    m.core.run(Command{Command::Open{Path("Notes/a.md")}}, m.docs);
    ASSERT_EQ(m.core.workspace.current_file(), Path("Notes/a.md"));
    // The open note travels from Notes/a.md to Notes/b.md, b.md, Notes/b.md and back to b.md; both
    // "" and "/" mean the top of the vault. Renaming c.md to c.MD returns the old spelling, so a
    // typed extension does not replace the real one. Folders are renamed and moved with their
    // content.
    const MoveCase cases[] = {
        {"rename",
         {"Notes/nope.md", "b.md"},
         "FileNotFoundError: no such file in the vault: 'Notes/nope.md'"},
        {"rename", {"Notes/a.md"}, "TypeError: rename() missing required argument 'name'"},
        {"rename", {"Notes/a.md", "b.md"}, R"("Notes/b.md")"},
        {"move", {"Notes/b.md", "Nowhere"}, "FileNotFoundError: no such file in the vault: 'Nowhere'"},
        {"move", {"Notes/b.md", ""}, R"("b.md")"},
        {"move", {"b.md", "Notes"}, R"("Notes/b.md")"},
        {"move", {"Notes/b.md", "/"}, R"("b.md")"},
        {"rename", {"Notes/c.md", "c.MD"}, R"("Notes/c.md")"},
        {"rename", {"Box", "Crate"}, R"("Crate")"},
        {"move", {"Crate", "Other"}, R"("Other/Crate")"},
        {"move", {"Notes/c.md", "../x"}, "ValueError: '../x' is no path in the vault"},
    };
    m.run(cases);
    EXPECT_EQ(m.disk("b.md"), "A");
    EXPECT_EQ(m.disk("Other/Crate/in.md"), "in");
    // Only the rename shows in the link text: b is still found by its bare name after the moves.
    EXPECT_EQ(m.disk("links.md"), "[[b]] and [[c]]\n");
    EXPECT_EQ(m.core.workspace.current_file(), Path("b.md"));
}

// A name that a wiki link cannot hold ("#" starts a heading, "|" a shown text, "]]" ends the link): the
// links follow as exact links, still lead to the note, and follow the next rename too.
TEST(ScriptMoving, RenameToANameALinkCannotHoldKeepsTheLinks) {
    Moving m;
    const MoveCase cases[] = {
        {"rename", {"Notes/a.md", "C# basics"}, R"("Notes/C# basics.md")"},
        {"rename", {"Notes/c.md", "Trap #1 [x]|y^z"}, R"("Notes/Trap #1 [x]|y^z.md")"},
    };
    m.run(cases);
    // The link is written as a full path from the top with the special characters escaped: #
    // becomes %23, [ and ] become %5B and %5D, | becomes %7C and ^ becomes %5E. Blanks stay as
    // they are.
    EXPECT_EQ(m.disk("links.md"), "[[/Notes/C%23 basics.md]] and [[/Notes/Trap %231 %5Bx%5D%7Cy%5Ez.md]]\n");
    for (const char* note : {"Notes/C# basics.md", "Notes/Trap #1 [x]|y^z.md"}) {
        SCOPED_TRACE(note);
        // Stops the test when the count is wrong, since front() on an empty list is undefined.
        ASSERT_EQ(m.core.vault.backlinks(Path(note)).size(), 1u);
        EXPECT_EQ(m.core.vault.backlinks(Path(note)).front()->path, Path("links.md"));
    }
    // Going back to a plain name does not restore the short form: the link stays an exact one,
    // [[/Notes/a.md]].
    const MoveCase back[] = {{"rename", {"Notes/C# basics.md", "a"}, R"("Notes/a.md")"}};
    m.run(back);
    EXPECT_EQ(m.disk("links.md"), "[[/Notes/a.md]] and [[/Notes/Trap %231 %5Bx%5D%7Cy%5Ez.md]]\n");
}

TEST(ScriptMoving, TrashAndMerge) {
    Moving m;
    // .trash/c.md is refused although the case before has just put that file there, so scripts
    // cannot reach into the trash. For merge, both sides must be notes, and the first is the one
    // that disappears, which is why merging a note into itself is refused.
    const MoveCase cases[] = {
        {"trash", {"gone.md"}, "FileNotFoundError: no such file in the vault: 'gone.md'"},
        {"trash", {"Notes/c.md"}, "null"},
        {"trash", {".trash/c.md"}, "ValueError: '.trash/c.md' is no path in the vault"},
        {"merge", {"m.md", "m.md"}, "ValueError: merge(): a note is not merged into itself"},
        {"merge", {"m.md", "pic.png"}, "ValueError: 'pic.png' is no note"},
        {"merge", {"pic.png", "m.md"}, "ValueError: 'pic.png' is no note"},
        {"merge", {"m.md", "nope.md"}, "FileNotFoundError: no such file in the vault: 'nope.md'"},
        {"merge", {"m.md", "keep.md"}, R"("keep.md")"},
    };
    m.run(cases);
    EXPECT_EQ(m.disk("Notes/c.md"), "<none>");
    // Only the file name is kept in the trash; the folder Notes is dropped.
    EXPECT_EQ(m.disk(".trash/c.md"), "C");
    EXPECT_EQ(m.disk("m.md"), "<none>");
    EXPECT_NE(m.disk("keep.md").find("M body"), std::string::npos) << m.disk("keep.md");
    // The vault must forget the merged note as well, not only lose the file.
    EXPECT_EQ(m.vault().note(Path("m.md")), nullptr);
}

}  // namespace moving_test
