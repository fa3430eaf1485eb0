// The left sidebar end to end: the file tree, the search and the bookmarks navigated with keys, each
// opening files into the main pane (the path line names the file shown).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace side_lists_test {

// A home of its own and a vault with a folder: plans/beta and plans/gamma mention the river.
struct SideVault : e2e::TempVault {
    SideVault() : TempVault("side") {
        write("alpha.md", "# Alpha\n\nfirst\n");
        write("plans/beta.md", "# Beta\n\nthe river runs\n");
        write("plans/gamma.md", "# Gamma\n\nriver two\n");
        write("zeta.md", "# Zeta\n");
    }
    std::unique_ptr<e2e::PtyApp> start() const {
        auto app = e2e::PtyApp::start(launch());
        if (app && !app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
        if (app) app->settle();
        return app;
    }
};

// Waits for the path line to name the file shown.
void shows(e2e::PtyApp& app, std::string_view path_line) {
    EXPECT_TRUE(app.wait_for([&](const e2e::Screen& s) {
        return s.row(1).find(path_line) != std::string::npos;
    })) << app.screen().text();
}

void quits(e2e::PtyApp& app) {
    app.type("q");
    const auto exit = app.wait_exit();
    ASSERT_TRUE(exit) << app.screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

TEST(SideLists, TheTreeOpensFilesAndFolds) {
    SideVault setup;
    auto app = setup.start();
    ASSERT_TRUE(app);
    app->type("\t");   // the file tree takes the focus: plans, its two notes, alpha, zeta
    app->type("j\r");  // plans/beta
    shows(*app, "plans / beta");
    app->type("\t");
    app->type("G\r");  // the last row: zeta
    shows(*app, "zeta");
    app->type("\t");
    app->type("gg");  // plans, open: h closes it and gamma goes out of sight
    app->type("h");
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return !s.shows("gamma") && s.shows("▸ plans"); }))
        << app->screen().text();
    app->type("l");  // and l opens it again
    EXPECT_TRUE(app->wait_text("gamma")) << app->screen().text();
    quits(*app);
}

TEST(SideLists, TheSearchFindsLinesAndOpensThem) {
    SideVault setup;
    auto app = setup.start();
    ASSERT_TRUE(app);
    app->type("Sriver");  // S: the search, ready for typing
    ASSERT_TRUE(app->wait_text("Results  2")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("the river runs")) << app->screen().text();
    // Enter goes to the results (beta); down past its line to gamma, and Enter opens it.
    app->type("\rjj\r");
    shows(*app, "plans / gamma");
    // Back to the results: the matching line of beta opens beta.
    app->type("\t");
    app->type("gg");
    app->type("j\r");
    shows(*app, "plans / beta");
    quits(*app);
}

TEST(SideLists, BookmarksListAndOpen) {
    SideVault setup;
    auto app = setup.start();
    ASSERT_TRUE(app);
    app->type("M");  // no bookmarks yet
    ASSERT_TRUE(app->wait_text("No bookmarks yet.")) << app->screen().text();
    app->type("\t");
    app->type("b");  // alpha, the file shown
    app->type("F");  // the tree: bookmark zeta from its selected row
    app->type("G");
    app->type("b");
    app->type("M");
    ASSERT_TRUE(app->wait_text("zeta")) << app->screen().text();
    app->type("j\r");
    shows(*app, "zeta");
    app->type("\t");  // the bookmarks again: the first one is alpha
    app->type("gg\r");
    shows(*app, "alpha");
    quits(*app);
}

// The text of the selected row of the left sidebar (drawn reversed while it has the focus); empty when no
// row is.
std::string selected_row(const e2e::Screen& s) {
    for (std::uint16_t y = 3; y < s.rows(); ++y) {
        for (std::uint16_t x = 0; x < 20; ++x) {
            if (s.cell(x, y).reverse) return s.row(y);
        }
    }
    return {};
}

// Waits until the selected row of the left sidebar names `name`.
bool selects(e2e::PtyApp& app, const char* name) {
    return app.wait_for(
        [&](const e2e::Screen& s) { return selected_row(s).find(name) != std::string::npos; });
}

// A bookmark to a file that another program renamed or deleted opens no empty page under the old name: the
// note shown stays, and the message line says the file is gone, as going back to it would.
TEST(SideLists, ABookmarkToAFileGoneOutsideSaysSo) {
    SideVault setup;
    auto app = e2e::PtyApp::start(setup.launch(170, 30));  // the message line holds the whole sentence
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("alpha")) << app->screen().text() << app->err_text();
    app->settle();
    // The tree: bookmark zeta (its last row) and plans/gamma (its third) from their rows.
    app->type("\t");
    app->type("G");
    ASSERT_TRUE(selects(*app, "zeta")) << app->screen().text();
    app->type("b");
    app->type("ggjj");
    ASSERT_TRUE(selects(*app, "gamma")) << app->screen().text();
    app->type("b");
    app->type("M");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows("zeta") && s.shows("gamma"); }))
        << app->screen().text();
    std::filesystem::rename(setup.vault / "zeta.md", setup.vault / "omega.md");
    std::filesystem::remove(setup.vault / "plans/gamma.md");
    // The vault took in both changes: the tree shows the new name.
    app->type("F");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return s.shows("omega") && !s.shows("gamma"); }))
        << app->screen().text();
    app->type("M");
    app->settle();
    struct Case {
        const char* name;
        const char* said;
    };
    const Case cases[] = {
        {"zeta", "“zeta.md” is no longer in the vault: it was moved to the trash or deleted."},
        {"gamma", "“plans/gamma.md” is no longer in the vault: it was moved to the trash or deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->type("gg");
        app->settle();
        for (int i = 0; i < 3 && !selected_row(app->screen()).contains(c.name); ++i) {
            app->type("j");
            app->settle();
        }
        ASSERT_TRUE(selects(*app, c.name)) << app->screen().text();
        app->type("\r");
        EXPECT_TRUE(app->wait_text(c.said)) << app->screen().text();
        // No page under the old name: alpha is still shown, in its one tab.
        app->settle();
        EXPECT_TRUE(app->screen().row(1).contains("alpha")) << app->screen().text();
        EXPECT_FALSE(app->screen().row(0).contains(c.name)) << app->screen().text();
        app->type("M");  // the bookmarks hidden, and shown with the focus again
        app->settle();
        app->type("M");
        app->settle();
    }
    quits(*app);
}

// A tag is found in the notes that carry it, in their front matter too, where no line holds the "#": from
// the search line and from the Tags view of the right sidebar.
TEST(SideLists, ATagSearchFindsTheNotesTaggedWithIt) {
    SideVault setup;
    setup.write("tagged/listed.md", "---\ntags:\n  - daily\n---\n# Listed\n");
    setup.write("tagged/inline.md", "# Inline\n\nwritten today #Daily\n");
    setup.write("tagged/nested.md", "---\ntags: [daily/work]\n---\n# Nested\n");
    setup.write("tagged/other.md", "---\ntags: [dailyish]\n---\n# Other\n");
    auto app = setup.start();
    ASSERT_TRUE(app);
    app->type("S#daily");
    ASSERT_TRUE(app->wait_text("Results  3")) << app->screen().text();
    for (const char* name : {"listed", "inline", "nested", "#Daily"})
        EXPECT_TRUE(app->screen().shows(name)) << name << "\n" << app->screen().text();
    EXPECT_FALSE(app->screen().shows("other")) << app->screen().text();
    // The Tags view of the right sidebar (B, then two views on): its first entry, #daily, searches for it.
    app->type("\x1b");
    app->settle(std::chrono::milliseconds(150));  // Esc alone, not Alt with the next key
    app->type("B");
    app->type("ll");
    ASSERT_TRUE(app->wait_text("#daily/work")) << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("Results  3")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("#daily")) << app->screen().text();
    quits(*app);
}

// A bracketed paste into the search line types its text there, line breaks as blanks.
TEST(SideLists, APasteIntoTheSearchLineSearchesForIt) {
    SideVault setup;
    auto app = setup.start();
    ASSERT_TRUE(app);
    app->type("S");
    app->type("\x1b[200~the\nriver\x1b[201~");
    ASSERT_TRUE(app->wait_text("Results  1")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("the river runs")) << app->screen().text();
    app->type("\x1b");
    app->settle(std::chrono::milliseconds(150));
    quits(*app);
}

// A tree far taller than the screen: the frames make only the rows in view, so going to its end, back
// to its top and into its middle shows the rows there, with the selection on the right one.
TEST(SideLists, ATallTreeShowsTheRowsItMovesTo) {
    SideVault setup;
    for (int i = 100; i < 400; ++i) setup.write("many/n" + std::to_string(i) + ".md", "# N\n");
    auto app = setup.start();
    ASSERT_TRUE(app);
    // The rows: many, n100 to n399, plans, beta, gamma, alpha, zeta.
    app->type("\t");
    app->type("G");
    ASSERT_TRUE(selects(*app, "zeta")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("n399")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("n100")) << app->screen().text();
    app->type("gg");
    ASSERT_TRUE(selects(*app, "many")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("n100")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("n399")) << app->screen().text();
    app->type(std::string(150, 'j'));
    ASSERT_TRUE(selects(*app, "n249")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("n248")) << app->screen().text();
    quits(*app);
}

// Deleting the selected file keeps the selection where it was: on the row that took the file's place, or
// on the last row when the file was the last, and in view however far down the tree it is.
TEST(SideLists, DeletingAFileKeepsTheSelectionInPlace) {
    SideVault setup;
    for (int i = 10; i < 40; ++i) setup.write("deep/down/n" + std::to_string(i) + ".md", "# N\n");
    auto app = setup.start();
    ASSERT_TRUE(app);
    // The rows: deep, down, n10 to n39, plans, beta, gamma, alpha, zeta.
    app->type("\t");
    app->type("gg");
    for (int i = 0; i < 29; ++i) app->type("j");
    ASSERT_TRUE(selects(*app, "n37")) << app->screen().text();
    app->type("d");
    ASSERT_TRUE(app->wait_text("y Delete")) << app->screen().text();
    e2e::keep_still(*app);  // a delete is an answer that drops: typed alone once it was on screen a moment
    app->type("y");
    EXPECT_TRUE(selects(*app, "n38")) << app->screen().text();
    EXPECT_FALSE(std::filesystem::exists(setup.vault / "deep/down/n37.md"));
    app->type("G");  // the last row goes: the one before it is selected
    ASSERT_TRUE(selects(*app, "zeta")) << app->screen().text();
    app->type("d");
    ASSERT_TRUE(app->wait_text("y Delete")) << app->screen().text();
    e2e::keep_still(*app);  // a delete is an answer that drops: typed alone once it was on screen a moment
    app->type("y");
    EXPECT_TRUE(selects(*app, "alpha")) << app->screen().text();
    quits(*app);
}

}  // namespace side_lists_test
