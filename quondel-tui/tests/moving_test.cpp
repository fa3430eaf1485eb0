// Renaming and merging end to end, in a vault that holds a note which is a link to nothing: such a note
// has no file and so no links, and blocks no move; the links of the other notes follow. A new name that a
// wiki link cannot hold leaves no link behind either.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace moving_test {

namespace fsys = std::filesystem;

TEST(Moving, ALinkToNothingBlocksNoRenameAndNoMerge) {
    e2e::TempVault v("moving");
    v.write("a.md", "# A\n");
    v.write("b.md", "See [[a]].\n");
    fsys::create_symlink("missing.md", v.vault / "outlink.md");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("outlink")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("‹ ›  a")) << app->screen().text();
    app->settle();

    ASSERT_TRUE(e2e::palette_command(*app, "Rename file", "Rename file", "Enter done"));
    app->type("Beet\r");
    ASSERT_TRUE(v.file_becomes("b.md", "See [[Beet]].\n")) << v.read("b.md") << "\n" << app->screen().text();
    EXPECT_EQ(v.read("Beet.md"), "# A\n");
    EXPECT_FALSE(app->screen().shows("could not")) << app->screen().text();

    ASSERT_TRUE(e2e::palette_command(*app, "Merge current",
                                     "Note composer: Merge current file with another file…",
                                     "Merge the current file into…"));
    app->type("b");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(v.file_becomes("b.md", "See [[b]].\n\n# A\n")) << v.read("b.md") << "\n"
                                                               << app->screen().text();
    EXPECT_FALSE(fsys::exists(v.vault / "Beet.md"));
    EXPECT_FALSE(app->screen().shows("could not")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// A rename that changes only letter case: the note is found by any case, so every link still finds it, but
// a link whose text spells the old name names a file no longer on the disk. Each such link (a Markdown link,
// a wiki link written as a path, an embed) gets the new spelling; one written in another case stays.
TEST(Moving, ACaseOnlyRenameLeavesNoLinkToAMissingFile) {
    e2e::TempVault v("moving");
    v.write("sub/Target.md", "# T\n");
    v.write("n.md", "[md](sub/Target.md) [[sub/Target]] ![[Target]] [[TARGET]]\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("sub/Target");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("‹ ›  sub / Target")) << app->screen().text();
    app->settle();

    ASSERT_TRUE(e2e::palette_command(*app, "Rename file", "Rename file", "Enter done"));
    app->type("target\r");
    ASSERT_TRUE(v.file_becomes("n.md", "[md](sub/target.md) [[sub/target]] ![[target]] [[TARGET]]\n"))
        << v.read("n.md") << "\n"
        << app->screen().text();
    EXPECT_EQ(v.read("sub/target.md"), "# T\n");
    EXPECT_FALSE(fsys::exists(v.vault / "sub" / "Target.md"));
    EXPECT_FALSE(app->screen().shows("could not")) << app->screen().text();
    e2e::quit_cleanly(*app);
}

// F2 on a note, renamed to "C# basics": a link written [[C# basics]] would be read as the note C with the
// heading basics. The links are written as exact links that lead to the note, it keeps its backlink, and
// the next rename still finds them.
TEST(Moving, ANameALinkCannotHoldKeepsEveryLink) {
    e2e::TempVault v("moving");
    v.write("a.md", "# A\n");
    v.write("b.md", "See [[a]] and [[a#A|the start]].\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("‹ ›  a")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("1 backlink")) << app->screen().text();
    app->settle();

    app->type("\x1bOQ");
    ASSERT_TRUE(app->wait_text("Rename file")) << app->screen().text();
    app->settle();
    app->type("C# basics\r");
    ASSERT_TRUE(v.file_becomes("b.md", "See [[/C%23 basics.md]] and [[/C%23 basics.md#A|the start]].\n"))
        << v.read("b.md") << "\n"
        << app->screen().text();
    EXPECT_EQ(v.read("C# basics.md"), "# A\n");
    ASSERT_TRUE(app->wait_text("‹ ›  C# basics")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("1 backlink")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("could not")) << app->screen().text();

    app->type("\x1bOQ");
    ASSERT_TRUE(app->wait_text("Rename file")) << app->screen().text();
    app->settle();
    app->type("Basics\r");
    ASSERT_TRUE(v.file_becomes("b.md", "See [[/Basics.md]] and [[/Basics.md#A|the start]].\n"))
        << v.read("b.md") << "\n"
        << app->screen().text();
    EXPECT_FALSE(fsys::exists(v.vault / "C.md"));
    e2e::quit_cleanly(*app);
}

// F2 with the extension typed along: "New.md" names the note New.md (not New.md.md), and every link
// leads to it. The name of another note ("Other.md") is refused and every link stays.
TEST(Moving, ANameTypedWithItsExtensionNamesTheNote) {
    e2e::TempVault v("moving");
    v.write("a.md", "# A\n");
    v.write("Other.md", "# Other\n");
    v.write("b.md", "See [[a]], [[a.md]] and [m](a.md).\n");
    auto app = e2e::PtyApp::start(v.launch(110, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("a");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("‹ ›  a")) << app->screen().text();
    app->settle();

    app->type("\x1bOQ");
    ASSERT_TRUE(app->wait_text("Rename file")) << app->screen().text();
    app->settle();
    app->type("New.md\r");
    ASSERT_TRUE(v.file_becomes("b.md", "See [[New]], [[New.md]] and [m](New.md).\n"))
        << v.read("b.md") << "\n"
        << app->screen().text();
    EXPECT_EQ(v.read("New.md"), "# A\n");
    EXPECT_FALSE(fsys::exists(v.vault / "New.md.md"));
    ASSERT_TRUE(app->wait_text("‹ ›  New")) << app->screen().text();

    app->type("\x1bOQ");
    ASSERT_TRUE(app->wait_text("Rename file")) << app->screen().text();
    app->settle();
    app->type("Other.md\r");
    ASSERT_TRUE(app->wait_text("could not be moved")) << app->screen().text();
    EXPECT_EQ(v.read("b.md"), "See [[New]], [[New.md]] and [m](New.md).\n");
    EXPECT_EQ(v.read("New.md"), "# A\n");
    EXPECT_EQ(v.read("Other.md"), "# Other\n");
    EXPECT_FALSE(fsys::exists(v.vault / "Other.md.md"));
    // The refused name stays in the prompt; Esc leaves it.
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("Rename file"); }))
        << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace moving_test
