// The completion list end to end: "[[" typed in the editor lists the vault's notes at the cursor, Down
// and Enter take one and the note holds the link; a slash command typed at a row's start is carried out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace completion_test {

using namespace std::chrono_literals;
namespace fsys = std::filesystem;

// Starts the program, opens alpha.md through the switcher and enters the editor at the end of the text.
std::unique_ptr<e2e::PtyApp> editing(const e2e::TempVault& v) {
    auto app = e2e::PtyApp::start(v.launch());
    if (!app) return app;
    if (!app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    app->type("\x0f");
    if (!app->wait_text("Quick switcher")) ADD_FAILURE() << app->screen().text();
    app->type("alpha");
    if (!app->wait_text("› alpha")) ADD_FAILURE() << app->screen().text();
    app->type("\r");
    if (!app->wait_text("first")) ADD_FAILURE() << app->screen().text() << app->err_text();
    app->settle();
    app->type("e");
    app->settle();
    app->type("GA");
    app->settle();
    return app;
}

// Where the completion list shows an entry: the column and row of its first cell inside the list's box
// (the border "│" then a blank, then the name); none while the list does not show it. The side list's
// rows show the same names, but without the border before them.
std::optional<std::pair<std::uint16_t, std::uint16_t>> entry(const e2e::Screen& s, std::string_view name) {
    const std::string wanted = "│ " + std::string(name) + " ";
    for (std::uint16_t y = 0; y < s.rows(); ++y) {
        std::string row;
        for (std::uint16_t x = 0; x < s.cols(); ++x) {
            // The row's text up to this cell, each cell's text once.
            if (row.ends_with(wanted)) {
                return std::pair{
                    static_cast<std::uint16_t>(x - (wanted.size() - std::string_view("│").size())), y};
            }
            row += s.cell(x, y).text;
        }
    }
    return std::nullopt;
}

bool listed(const e2e::Screen& s, std::string_view name) {
    return entry(s, name).has_value();
}

// The entry is the list's selected one (drawn reversed).
bool chosen(const e2e::Screen& s, std::string_view name) {
    const auto at = entry(s, name);
    return at && s.cell(static_cast<std::uint16_t>(at->first + 1), at->second).reverse;
}

TEST(Completion, ALinkIsTakenFromTheList) {
    e2e::TempVault v("completion");
    v.write("alpha.md", "# Alpha\n\nfirst");
    v.write("beacon.md", "# Beacon\n");
    v.write("bridge.md", "# Bridge\n");
    auto app = editing(v);
    ASSERT_TRUE(app);
    app->type(" see [[be");
    // The list shows both notes, the first one selected.
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) {
        return listed(s, "beacon") && listed(s, "bridge");
    })) << app->screen().text();
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return chosen(s, "beacon"); }))
        << app->screen().text();
    app->type("\x1b[B");  // Down: the second entry
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return chosen(s, "bridge"); }))
        << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("first see [[bridge]]")) << app->screen().text();
    EXPECT_TRUE(app->wait_for([](const e2e::Screen& s) { return !listed(s, "beacon"); }))
        << app->screen().text();
    // Typing goes on after the link; Esc leaves insert mode and the file holds the text once typing rests.
    app->type(" ok");
    ASSERT_TRUE(app->wait_text("[[bridge]] ok")) << app->screen().text();
    app->type("\x1b");
    app->settle(150ms);
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nfirst see [[bridge]] ok")) << v.read("alpha.md");
}

// A note whose name a wiki link cannot hold ("#" would start a heading) is offered, also for a later
// word of its name, as the link that leads to it; taken, the link opens the note and makes no other.
TEST(Completion, ANoteALinkCannotNameIsOfferedAsTheLinkThatLeadsToIt) {
    e2e::TempVault v("completion");
    v.write("alpha.md", "# Alpha\n\nfirst");
    v.write("C# basics.md", "# Basics\n\nthe basics\n");
    auto app = editing(v);
    ASSERT_TRUE(app);
    app->type(" see [[basics");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return chosen(s, "/C%23 basics.md"); }))
        << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("first see [[/C%23 basics.md]]")) << app->screen().text();
    app->type("\x1b");
    app->settle(150ms);
    ASSERT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nfirst see [[/C%23 basics.md]]")) << v.read("alpha.md");
    // The link leads to the note: opened, it shows its backlink.
    app->type("\x1b");
    ASSERT_TRUE(app->wait_text("READ")) << app->screen().text();
    app->settle();
    app->type("\x0f");
    ASSERT_TRUE(app->wait_text("Quick switcher")) << app->screen().text();
    app->type("C# basics");
    ASSERT_TRUE(app->wait_text("› C# basics")) << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("the basics")) << app->screen().text();
    EXPECT_TRUE(app->wait_text("1 backlink")) << app->screen().text();
    EXPECT_FALSE(fsys::exists(v.vault / "C.md"));
}

// A note's name typed with its extension names the note: "[[todo.md" offers the note todo first, before
// the text file "todo.md.txt" whose name it begins, and Enter links the note.
TEST(Completion, ANameTypedWithItsExtensionOffersTheNoteFirst) {
    e2e::TempVault v("completion");
    v.write("alpha.md", "# Alpha\n\nfirst");
    v.write("todo.md", "# Todo\n");
    v.write("todo.md.txt", "not the note\n");
    auto app = editing(v);
    ASSERT_TRUE(app);
    app->type(" see [[todo.md");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return chosen(s, "todo"); }))
        << app->screen().text();
    app->type("\r");
    ASSERT_TRUE(app->wait_text("first see [[todo]]")) << app->screen().text();
    app->type("\x1b");
    app->settle(150ms);
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nfirst see [[todo]]")) << v.read("alpha.md");
}

TEST(Completion, EscClosesTheListAndEnterThenBreaksTheLine) {
    e2e::TempVault v("completion");
    v.write("alpha.md", "# Alpha\n\nfirst");
    v.write("beacon.md", "# Beacon\n");
    auto app = editing(v);
    ASSERT_TRUE(app);
    app->type(" [[bea");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return listed(s, "beacon"); }))
        << app->screen().text();
    app->type("\x1b");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return !listed(s, "beacon"); }))
        << app->screen().text();
    app->settle(150ms);
    // Still in insert mode: Enter breaks the line and typing goes on.
    app->type("\rnext");
    app->type("\x1b");
    app->settle(150ms);
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nfirst [[bea\nnext")) << v.read("alpha.md");
}

TEST(Completion, ASlashCommandIsCarriedOut) {
    e2e::TempVault v("completion");
    v.write("alpha.md", "# Alpha\n\nfirst\n");
    auto app = editing(v);
    ASSERT_TRUE(app);
    app->type("/head2");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return listed(s, "Heading 2"); }))
        << app->screen().text();
    app->type("\rTitle");
    app->type("\x1b");
    app->settle(150ms);
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nfirst\n## Title")) << v.read("alpha.md");
}

// Another program rewrites the note while the user picks from the list: the changed-on-disk question comes
// up and stands aside, drawn where it leaves the line being typed in sight, and the list's own keys (Down,
// Ctrl-n, Up, Ctrl-p, Enter) go on into the list as if it had not come up: the third entry is taken.
TEST(Completion, TheListKeepsItsKeysWhileAQuestionStandsAside) {
    e2e::TempVault v("completion");
    v.write("alpha.md", "# Alpha\n\nfirst");
    v.write("bea.md", "# Bea\n");
    v.write("beb.md", "# Beb\n");
    v.write("bec.md", "# Bec\n");
    auto app = editing(v);
    ASSERT_TRUE(app);
    app->type(" see [[be");
    ASSERT_TRUE(app->wait_for([](const e2e::Screen& s) { return chosen(s, "bea") && listed(s, "bec"); }))
        << app->screen().text();
    v.write(".alpha.md.other", "# Alpha\n\ntheirs\n");
    std::filesystem::rename(v.vault / ".alpha.md.other", v.vault / "alpha.md");
    ASSERT_TRUE(app->wait_text("File changed on disk")) << app->screen().text();
    app->settle(300ms);
    EXPECT_TRUE(app->screen().shows("Esc or a click turns to this.")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("first see [[be")) << app->screen().text();
    for (const char* key : {"\x1b[B", "\x0e", "\x1b[A", "\x10", "\x1b[B", "\x1b[B", "\r"}) {
        app->type(key);
        app->settle(150ms);
    }
    EXPECT_TRUE(app->screen().shows("File changed on disk")) << app->screen().text();
    app->type("\x1b");  // leaves insert mode, turns to the question
    ASSERT_TRUE(e2e::answer(*app, "o", [&] { return !app->screen().shows("File changed on disk"); }))
        << app->screen().text();
    EXPECT_TRUE(v.file_becomes("alpha.md", "# Alpha\n\nfirst see [[bec]]")) << v.read("alpha.md");
    ASSERT_TRUE(e2e::to_reading_view(*app)) << app->screen().text();
    e2e::quit_cleanly(*app);
}

}  // namespace completion_test
