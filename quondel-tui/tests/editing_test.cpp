// Editing a note end to end: a note opened from the switcher, i, typing and Esc show the text and put it in
// the file once typing rests; Esc from normal mode goes back to the page at the cursor's line; a large
// terminal paste arrives whole, its CR line breaks made rows, and goes with one undo.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace editing_test {

using namespace std::chrono_literals;

struct EditVault : e2e::TempVault {
    explicit EditVault(const std::string& text) : TempVault("edit") { write("alpha.md", text); }
    std::string file() const { return read("alpha.md"); }
    // Waits until the file holds `want`; false when it did not within `limit`.
    bool file_becomes(const std::string& want, std::chrono::milliseconds limit = 10s) const {
        return TempVault::file_becomes("alpha.md", want, limit);
    }
};

// Starts the program and opens alpha.md through the switcher; the page shows `shown`.
std::unique_ptr<e2e::PtyApp> opened(const EditVault& v, std::string_view shown) {
    auto app = e2e::PtyApp::start(v.launch());
    if (!app) return app;
    if (!app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    app->settle();
    app->type("alpha");
    app->settle();
    app->type("\r");
    if (!app->wait_text(shown)) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    return app;
}

// Esc alone: the next key comes after the input decoder's escape wait.
void esc(e2e::PtyApp& app) {
    app.type("\x1b");
    app.settle(150ms);
}

TEST(Editing, TypedTextIsShownAndSavedOnceTypingRests) {
    EditVault v("# Alpha\n\nfirst\n");
    auto app = opened(v, "first");
    ASSERT_TRUE(app);
    app->type("i");
    app->settle();
    app->type("Hello ");
    ASSERT_TRUE(app->wait_text("Hello # Alpha")) << app->screen().text();
    esc(*app);
    EXPECT_TRUE(v.file_becomes("Hello # Alpha\n\nfirst\n")) << v.file();
    esc(*app);
    // The reading page shows the edited text.
    ASSERT_TRUE(app->wait_text("Hello # Alpha")) << app->screen().text();
    app->type("q");
    ASSERT_TRUE(app->wait_exit());
    EXPECT_EQ(v.file(), "Hello # Alpha\n\nfirst\n");
}

TEST(Editing, EscReturnsToThePageAtTheCursor) {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "row number " + std::to_string(i) + "\n\n";
    EditVault v(text);
    auto app = opened(v, "row number 1");
    ASSERT_TRUE(app);
    app->type("e");
    app->settle();
    app->type("401G");  // source line 401 holds "row number 201"
    app->settle();
    esc(*app);
    ASSERT_TRUE(app->wait_text("row number 201")) << app->screen().text();
    EXPECT_FALSE(app->screen().shows("row number 1\n")) << app->screen().text();
    // i comes back to the same line.
    app->type("i");
    app->settle();
    app->type("X");
    ASSERT_TRUE(app->wait_text("Xrow number 201")) << app->screen().text();
}

// A direction control in a note reaches the terminal from the editor as from the program's names: as its
// escape, never as the character that would reorder the row.
TEST(Editing, DirectionControlsShowEscapedInTheEditor) {
    EditVault v("bidi: abc\u202Edef\n");
    auto app = opened(v, "bidi: abc");
    ASSERT_TRUE(app);
    app->type("i");
    app->settle();
    app->type("X");
    EXPECT_TRUE(app->wait_text("Xbidi: abc\\u{202e}def")) << app->screen().text();
    EXPECT_EQ(app->screen().text().find("\u202E"), std::string::npos) << app->screen().text();
    esc(*app);
    EXPECT_TRUE(v.file_becomes("Xbidi: abc\u202Edef\n")) << v.file();
}

TEST(Editing, ALargePasteArrivesWholeAsOneUndoStep) {
    EditVault v("start\n");
    auto app = opened(v, "start");
    ASSERT_TRUE(app);
    app->type("e");
    app->settle();
    app->type("A");
    app->settle();
    std::string pasted;
    std::size_t rows = 0;
    while (pasted.size() < (1u << 20)) {
        pasted += "pasted line " + std::to_string(rows++) + "\r";
    }
    app->type("\x1b[200~" + pasted + "\x1b[201~");
    std::string want = "start" + pasted + "\n";
    for (char& c : want) c = c == '\r' ? '\n' : c;
    EXPECT_TRUE(v.file_becomes(want, 30s)) << v.file().size() << " bytes, want " << want.size();
    esc(*app);
    app->type("u");
    EXPECT_TRUE(v.file_becomes("start\n", 30s)) << v.file().size() << " bytes";
}

// A note of one line far longer than the screen: keys typed one at a time at its end show at the cursor,
// reach the file, and the link typed there is one of the page's once reading again.
TEST(Editing, TypingAtTheEndOfALongLineIsShownSavedAndRead) {
    std::string line;
    for (int i = 0; line.size() < 40000; ++i) line += "word" + std::to_string(i % 97) + " ";
    EditVault v(line + "\n");
    auto app = opened(v, "word0 word1");
    ASSERT_TRUE(app);
    app->type("e");
    app->settle();
    app->type("A");
    app->settle();
    for (const char c : std::string("[[Tail note]] `end`")) app->type(std::string(1, c));
    ASSERT_TRUE(app->wait_text("[[Tail note]] `end`")) << app->screen().text();
    EXPECT_TRUE(v.file_becomes(line + "[[Tail note]] `end`\n")) << v.file().size() << " bytes";
    esc(*app);
    esc(*app);
    app->type("G");
    ASSERT_TRUE(app->wait_text("Tail note end")) << app->screen().text();
    EXPECT_EQ(app->screen().text().find("[[Tail"), std::string::npos) << app->screen().text();
}

// Ctrl-z suspends from normal mode only: in insert and visual mode it says so, types nothing and stops
// nothing; after Esc it suspends.
TEST(Editing, CtrlZOutsideNormalModeSaysWhereItActs) {
    EditVault v("# Alpha\n\nfirst\n");
    auto app = opened(v, "first");
    ASSERT_TRUE(app);
    for (const char* mode : {"i", "v"}) {
        SCOPED_TRACE(mode);
        app->type(mode);
        app->settle();
        app->type("\x1a");
        // The status line cuts the message's end at this width.
        EXPECT_TRUE(app->wait_text("Ctrl-z suspends from normal mode: Esc")) << app->screen().text();
        EXPECT_FALSE(app->wait_stopped(300ms));
        esc(*app);
    }
    EXPECT_EQ(v.file(), "# Alpha\n\nfirst\n");
    app->type("i");
    app->settle();
    esc(*app);
    app->type("\x1a");  // normal mode: the program stops, and fg brings it back
    ASSERT_TRUE(app->wait_stopped()) << app->screen().text();
    app->resume();
    ASSERT_TRUE(app->wait_text("first")) << app->screen().text();
    esc(*app);
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
}

}  // namespace editing_test
