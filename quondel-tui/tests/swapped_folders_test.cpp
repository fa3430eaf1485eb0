// Folders of the vault that another program exchanges while the program runs, end to end: a folder swapped
// for a link to another folder of the vault is refused and its notes drop out of the file tree and the quick
// switcher; a link the user has to a folder the vault walks anyway gives its notes no second name; a folder
// replaced by another real folder right after a save asks, as a note changed then does, and loses nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace swapped_folders_test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How often `text` stands in `all` (a screen's text).
std::size_t count(std::string_view all, std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++n;
    return n;
}

// The note `query` finds first opened through the quick switcher once the path line names `path_line`, its
// editor open at the end of its first line.
void edit(e2e::PtyApp& app, std::string_view query, std::string_view path_line) {
    app.type("\x0f");
    ASSERT_TRUE(app.wait_text("Quick switcher")) << app.screen().text();
    app.settle();
    app.type(query);
    app.settle();
    app.type("\r");
    ASSERT_TRUE(app.wait_for([&](const e2e::Screen& s) {
        return s.row(1).find(path_line) != std::string::npos;
    })) << app.screen().text();
    app.settle();
    app.type("e");
    app.settle();
    app.type("ggA");
}

// What the quick switcher lists for `query`, as the screen shows it; the switcher closed again.
std::string switcher(e2e::PtyApp& app, std::string_view query, std::string_view shown) {
    app.type("\x0f");
    if (!app.wait_text("Quick switcher")) return "<no switcher>";
    app.settle();
    app.type(query);
    if (!app.wait_text(shown)) return "<not shown: " + app.screen().text() + ">";
    app.settle();
    const std::string text = app.screen().text();
    app.type("\x1b");
    if (!app.wait_for([](const e2e::Screen& s) { return !s.shows("Quick switcher"); }))
        return "<still open: " + app.screen().text() + ">";
    return text;
}

// A file every test reads back: its text, or "<none>".
std::string file(const fs::path& at) {
    return fs::exists(at) ? e2e::slurp(at) : std::string("<none>");
}

// Another program swaps the note's folder F for a link to G, another folder of the vault, while the user
// types in F/n. The tab never shows or takes G's text, nothing typed reaches G, the message says that F is
// now a link, and F's notes drop out of the file tree and the quick switcher, which list G's once.
TEST(SwappedFolders, AFolderSwappedForALinkToAnotherFolderOfTheVaultIsRefused) {
    e2e::TempVault v("swapped-inside");
    v.write("F/n.md", "# N\n\nin F\n");
    v.write("F/onlyf.md", "# Onlyf\n");
    v.write("G/n.md", "# N\n\nin G\n");
    v.write("G/onlyg.md", "# Onlyg\n");
    v.write("b.md", "# B\n");
    // Wide enough for the whole message.
    auto app = e2e::PtyApp::start(v.launch(240, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("onlyg")) << app->screen().text() << app->err_text();
    EXPECT_EQ(count(app->screen().text(), "onlyf"), 1u) << app->screen().text();
    ASSERT_NO_FATAL_FAILURE(edit(*app, "F/n", "F / n"));
    app->type("#one");
    ASSERT_TRUE(v.file_becomes("F/n.md", "# N#one\n\nin F\n")) << v.read("F/n.md");
    // Exchanged in one step, as a sync tool does it: no scan finds the name empty (a link made where nothing
    // was would be the user's). The folder goes out of the vault afterwards.
    fs::create_directory_symlink("G", v.vault / "F.swap");
    ASSERT_EQ(::renameat2(AT_FDCWD, (v.vault / "F.swap").c_str(), AT_FDCWD, (v.vault / "F").c_str(),
                          RENAME_EXCHANGE),
              0);
    fs::rename(v.vault / "F.swap", v.dir / "taken");
    // A note made at the same moment shows that the change was taken up.
    v.write("zz.md", "# Z\n");
    ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
    app->settle();
    app->type(" two");
    ASSERT_TRUE(app->wait_text("“F” is now a link")) << app->screen().text();
    app->type(" three");
    ASSERT_TRUE(app->wait_text("# N#one two three")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("in G")) << app->screen().text();
    EXPECT_EQ(count(app->screen().text(), "onlyf"), 0u) << app->screen().text();
    EXPECT_EQ(count(app->screen().text(), "onlyg"), 1u) << app->screen().text();
    ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
    const std::string listed = switcher(*app, "only", "onlyg");
    ASSERT_FALSE(listed.starts_with("<")) << listed;
    // G's note once in the tree and once among the switcher's finds; none of F's.
    EXPECT_EQ(count(listed, "onlyg"), 2u) << listed;
    EXPECT_EQ(count(listed, "onlyf"), 0u) << listed;
    ::kill(app->pid(), SIGKILL);
    ASSERT_TRUE(app->wait_exit(5s));
    app.reset();
    EXPECT_EQ(file(v.vault / "G/n.md"), "# N\n\nin G\n");
    EXPECT_EQ(file(v.vault / "G/onlyg.md"), "# Onlyg\n");
    EXPECT_EQ(file(v.dir / "taken/n.md"), "# N#one\n\nin F\n");
    EXPECT_EQ(fs::read_symlink(v.vault / "F"), "G");
}

// The user's own link to a folder the vault walks anyway (there when the vault opened) gives its notes no
// second name: the tree, the quick switcher and the search list the note once, and a save through the one
// name is never taken for another program's change of the other.
TEST(SwappedFolders, ALinkToAFolderTheVaultWalksGivesNoSecondName) {
    e2e::TempVault v("inside-link");
    v.write("sub/dnote.md", "# D\n\nriverbank\n");
    v.write("b.md", "# B\n");
    fs::create_directory_symlink("sub", v.vault / "insideln");
    auto app = e2e::PtyApp::start(v.launch(120, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("dnote")) << app->screen().text() << app->err_text();
    app->settle();
    EXPECT_EQ(count(app->screen().text(), "dnote"), 1u) << app->screen().text();
    const std::string listed = switcher(*app, "dnote", "dnote");
    ASSERT_FALSE(listed.starts_with("<")) << listed;
    // The note once in the tree, once in the query and once among the switcher's finds.
    EXPECT_EQ(count(listed, "dnote"), 3u) << listed;
    EXPECT_EQ(count(listed, "insideln"), 0u) << listed;
    ASSERT_NO_FATAL_FAILURE(edit(*app, "dnote", "sub / dnote"));
    app->type("#one");
    ASSERT_TRUE(v.file_becomes("sub/dnote.md", "# D#one\n\nriverbank\n")) << v.read("sub/dnote.md");
    // A rescan after the save: a second name would now hold a text the vault did not read from it.
    v.write("zz.md", "# Z\n");
    ASSERT_TRUE(app->wait_text("zz")) << app->screen().text();
    app->type(" two");
    ASSERT_TRUE(v.file_becomes("sub/dnote.md", "# D#one two\n\nriverbank\n")) << v.read("sub/dnote.md");
    v.write("zz2.md", "# Z2\n");
    ASSERT_TRUE(app->wait_text("zz2")) << app->screen().text();
    app->settle();
    EXPECT_FALSE(app->screen().shows("File changed on disk")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("changed by another program")) << app->screen().text();
    ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
    app->type("Sriverbank");
    ASSERT_TRUE(app->wait_text("Results  1")) << app->screen().text();
    app->settle();
    EXPECT_FALSE(app->screen().shows("insideln")) << app->screen().text();
    ::kill(app->pid(), SIGKILL);
    ASSERT_TRUE(app->wait_exit(5s));
    app.reset();
    EXPECT_EQ(file(v.vault / "sub/dnote.md"), "# D#one two\n\nriverbank\n");
}

// Another program replaces the note's folder with another real folder the moment the program's save put the
// note in place (QUONDEL_FAULTS=swapfolder: the swap falls inside the save, so always within the time after
// a save in which a change asks, however slow the machine): the program asks the changed-on-disk question;
// the tab keeps the text typed here and takes the keys typed on, the other text is not written over before
// the answer, and after either answer both texts are on disk.
TEST(SwappedFolders, AFolderReplacedRightAfterASaveAsks) {
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {{"overwrite", "o"}, {"reload", "r"}};
    const std::string theirs = "# Theirs\n\nanother program's text\n";
    const std::string mine = "# N#one two\n\nhello\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempVault v("renewed");
        v.write("F/n.md", "# N\n\nhello\n");
        v.write("b.md", "# B\n");
        e2e::Launch launch = v.launch(120, 30);
        launch.env.emplace_back("QUONDEL_FAULTS", "swapfolder=F");
        auto app = e2e::PtyApp::start(launch);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
        ASSERT_NO_FATAL_FAILURE(edit(*app, "n", "F / n"));
        app->type("#one");
        ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
        EXPECT_TRUE(file(v.vault / "Fold/n.md").starts_with("# N#")) << file(v.vault / "Fold/n.md");
        EXPECT_EQ(file(v.vault / "F/n.md"), theirs);
        EXPECT_FALSE(app->screen().shows("another program's text")) << app->screen().text();
        app->type(" two");
        ASSERT_TRUE(app->wait_text("# N#one two")) << app->screen().text();
        EXPECT_EQ(file(v.vault / "F/n.md"), theirs);
        app->type("\x1b");
        ASSERT_TRUE(e2e::answer(*app, c.key, [&] { return !app->screen().shows("File changed on disk"); }))
            << app->screen().text();
        if (*c.key == 'o') {
            EXPECT_TRUE(v.file_becomes("F/n.md", mine)) << v.read("F/n.md");
        } else {
            EXPECT_TRUE(app->wait_text("another program's text")) << app->screen().text();
            EXPECT_EQ(file(v.vault / "F/n.md"), theirs);
        }
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(app->wait_exit(5s));
        app.reset();
        // Neither text is lost: the one the answer dropped is kept (in the vault or as a snapshot).
        for (const std::string& text : {mine, theirs}) {
            bool kept = false;
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(v.dir, ec); !ec && it != fs::end(it);
                 it.increment(ec)) {
                if (!it->is_symlink(ec) && it->is_regular_file(ec) && e2e::slurp(it->path()) == text)
                    kept = true;
            }
            EXPECT_TRUE(kept) << text;
        }
    }
}

// The same with an empty folder put in place: Reload finds no file to read. It does not act as if it had
// read one: the tab keeps the text typed here, the question is asked again, and nothing is written into
// the new folder before an answer that keeps this version.
TEST(SwappedFolders, ReloadWithNoFileInAFolderReplacedRightAfterASaveAsksAgain) {
    e2e::TempVault v("emptied");
    v.write("F/n.md", "# N\n\nhello\n");
    v.write("b.md", "# B\n");
    e2e::Launch launch = v.launch(120, 30);
    launch.env.emplace_back("QUONDEL_FAULTS", "emptyfolder=F");
    auto app = e2e::PtyApp::start(launch);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("garden")) << app->screen().text() << app->err_text();
    ASSERT_NO_FATAL_FAILURE(edit(*app, "n", "F / n"));
    app->type("#one");
    ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
    app->type(" two");
    ASSERT_TRUE(app->wait_text("# N#one two")) << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(e2e::answer(*app, "r", [&] { return app->screen().shows("could not be read"); }))
        << app->screen().text();
    EXPECT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("# N#one two")) << app->screen().text();
    EXPECT_EQ(file(v.vault / "F/n.md"), "<none>");
    app->type("\x1b");
    ASSERT_TRUE(e2e::answer(*app, "o", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text();
    EXPECT_TRUE(v.file_becomes("F/n.md", "# N#one two\n\nhello\n")) << v.read("F/n.md");
    ::kill(app->pid(), SIGKILL);
    ASSERT_TRUE(app->wait_exit(5s));
}

}  // namespace swapped_folders_test
