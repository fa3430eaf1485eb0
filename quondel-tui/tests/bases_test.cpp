// A base tab end to end: the table of the vault's notes, j and Enter to a row's note, n and Enter to its
// property, the prompt's answer saved, and the table showing the new value. The note's file changes in
// exactly that line; every other byte stays.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace bases_test {

using namespace std::chrono_literals;

// A note with bytes an editor might be tempted to tidy: CR LF line ends, a trailing blank, a tab and no
// line end after the last line.
constexpr const char* kBeta =
    "---\r\nstatus: open\r\nowner: Ann \r\n---\r\n# Beta\r\n\r\n\tindented\r\nlast line";

struct BaseVault : e2e::TempVault {
    BaseVault() : TempVault("bases") {
        write("alpha.md", "---\nstatus: done\n---\n# Alpha\n");
        write("beta.md", kBeta);
        write("tasks.base",
              "views:\n  - type: table\n    name: Tasks\n"
              "    order: [file.name, status]\n");
    }
    std::string beta() const { return read("beta.md"); }
    bool beta_becomes(const std::string& want, std::chrono::milliseconds limit = 10s) const {
        return file_becomes("beta.md", want, limit);
    }
};

TEST(Bases, APropertyEditedFromABaseChangesExactlyThatLine) {
    BaseVault v;
    auto app = e2e::PtyApp::start(v.launch());
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("tasks BASE")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");  // the switcher
    app->settle();
    app->type("tasks");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("3 results")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("beta")) << app->screen().text();
    // The second row is beta's; Enter opens it.
    app->type("j");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("Ann")) << app->screen().text();
    app->settle();
    // n selects the first property, Enter opens its prompt with the value.
    app->type("n");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("Edit property")) << app->screen().text();
    app->settle();
    app->type("\x15");  // Ctrl-u empties the field
    app->type("waiting");
    app->settle();
    app->type("\r");
    std::string want = kBeta;
    want.replace(want.find("open"), 4, "waiting");
    EXPECT_TRUE(v.beta_becomes(want)) << v.beta() << "\n" << app->screen().text();
    // Back on the base tab the table shows the new value.
    app->type("H");
    ASSERT_TRUE(app->wait_text("3 results")) << app->screen().text();
    ASSERT_TRUE(app->wait_text("waiting")) << app->screen().text();
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    EXPECT_EQ(v.beta(), want);
}

// The display names of a base's properties head its table's columns, whichever way a column names the
// property (status or note.status), in the base tab and in a base embedded in a note.
TEST(Bases, DisplayNamesHeadTheColumns) {
    e2e::TempVault v("bases");
    v.write("alpha.md", "---\nstatus: done\nyear: 1999\n---\n# Alpha\n");
    v.write("books.base",
            "properties:\n  note.status:\n    displayName: Standing\n  year:\n    displayName: Published\n"
            "views:\n  - type: table\n    name: Books\n    order: [file.name, status, note.year]\n");
    v.write("shelf.md", "# Shelf\n\n![[books.base]]\n");
    auto app = e2e::PtyApp::start(v.launch(120, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("books BASE")) << app->screen().text() << app->err_text();
    app->settle();
    for (const char* name : {"books", "shelf"}) {
        SCOPED_TRACE(name);
        app->type("\x0f");  // the switcher
        app->settle();
        app->type(name);
        app->settle();
        app->type("\r");
        ASSERT_TRUE(app->wait_text("1999")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Standing")) << app->screen().text();
        EXPECT_TRUE(app->screen().shows("Published")) << app->screen().text();
        EXPECT_FALSE(app->screen().shows(" status")) << app->screen().text();
    }
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

// A note's properties are made from its front matter only when first asked for (the first frame shows
// none of them): a base opened right after the vault shows every kind of value its notes hold.
TEST(Bases, ValuesOfEveryKindShowRightAfterTheOpen) {
    e2e::TempVault v("bases");
    v.write("alpha.md",
            "---\nyear: 1999\ndue: 2024-05-17\nshelf: [red, blue]\nup: \"[[omega]]\"\n---\n# Alpha\n");
    v.write("omega.md", "---\nyear: 2003\nshelf: green\n---\n# Omega\n");
    v.write("books.base",
            "views:\n  - type: table\n    name: Books\n    order: [file.name, year, due, shelf, up]\n");
    auto app = e2e::PtyApp::start(v.launch(140, 30));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("books BASE")) << app->screen().text() << app->err_text();
    app->type("\x0f");  // the switcher
    app->settle();
    app->type("books");
    app->settle();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("1999")) << app->screen().text();
    for (const char* value : {"2003", "May 17, 2024", "red", "blue", "green"}) {
        EXPECT_TRUE(app->screen().shows(value)) << value << "\n" << app->screen().text();
    }
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

}  // namespace bases_test
