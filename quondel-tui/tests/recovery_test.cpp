// The file recovery view end to end: a note edited twice with a save after each edit, the view opened from
// the command palette, the snapshot compared with the note and restored; the note then holds the older
// text, and the newer text is kept as a snapshot of its own. The text a note had before its first change
// here is kept as a snapshot before the save that replaces it, so a note emptied by mistake comes back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/palette.hpp"
#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace recovery_test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

struct Garden : e2e::TempVault {
    Garden() : TempVault("recovery") { write("alpha.md", "first\n"); }
    explicit Garden(std::string_view note, std::string_view text) : TempVault("recovery") {
        write(note, text);
    }
    e2e::Launch launch() const { return TempVault::launch(110, 30); }
    std::string note() const { return read("alpha.md"); }
    // The texts of every snapshot kept below the program's home, sorted.
    std::vector<std::string> snapshots() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = fsys::recursive_directory_iterator(home(), ec);
             !ec && it != fsys::recursive_directory_iterator(); it.increment(ec)) {
            const std::string path = it->path().string();
            if (it->is_regular_file() && path.find("/recovery/") != std::string::npos &&
                it->path().extension() == ".md") {
                out.push_back(e2e::slurp(it->path()));
            }
        }
        std::ranges::sort(out);
        return out;
    }
    // Waits until `check` holds; false when it did not within `limit`.
    template <class F>
    static bool becomes(F check, std::chrono::milliseconds limit = 10s) {
        return e2e::becomes(check, limit);
    }
};

// Esc alone: the next key comes after the input decoder's escape wait.
void esc(e2e::PtyApp& app) {
    app.type("\x1b");
    app.settle(150ms);
}

// Opens the note from the quick switcher and waits until its text shows.
void open_note(e2e::PtyApp& app, std::string_view name, std::string_view shows) {
    ASSERT_TRUE(app.wait_text(name)) << app.screen().text() << app.err_text();
    app.settle();
    app.type("\x0f");
    app.settle();
    app.type(name);
    app.settle();
    app.type("\r");
    ASSERT_TRUE(app.wait_text(shows)) << app.screen().text();
    app.settle();
}

// The file recovery view on the current note's snapshots, the newest one shown.
void open_recovery(e2e::PtyApp& app, std::string_view note, std::string_view shows) {
    ASSERT_TRUE(e2e::palette_command(app, "File recovery", "File recovery: Open saved snapshots",
                                     "Enter shows the snapshots of the file."));
    app.type("l");
    ASSERT_TRUE(app.wait_text("‹ " + std::string(note))) << app.screen().text();
    ASSERT_TRUE(app.wait_text(shows)) << app.screen().text();
}

TEST(Recovery, ComparesAndRestoresASnapshotKeepingTheNewerText) {
    Garden g;
    auto app = e2e::PtyApp::start(g.launch());
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(open_note(*app, "alpha", "first"));

    // Two edits, each saved once typing rests; the first save keeps the text it replaces as a snapshot,
    // and no save within the snapshot interval keeps another.
    app->type("i");
    app->settle();
    app->type("one ");
    ASSERT_TRUE(app->wait_text("one first")) << app->screen().text();
    esc(*app);
    ASSERT_TRUE(Garden::becomes([&] { return g.note() == "one first\n"; })) << g.note();
    ASSERT_TRUE(Garden::becomes([&] { return g.snapshots() == std::vector<std::string>{"first\n"}; }));
    app->type("A");
    app->settle();
    app->type(" two");
    ASSERT_TRUE(app->wait_text("one first two")) << app->screen().text();
    esc(*app);
    ASSERT_TRUE(Garden::becomes([&] { return g.note() == "one first two\n"; })) << g.note();
    esc(*app);
    EXPECT_EQ(g.snapshots(), std::vector<std::string>{"first\n"});

    // The view, opened from the palette on the note's snapshots.
    ASSERT_NO_FATAL_FAILURE(open_recovery(*app, "alpha", "first"));

    // What changed since: the snapshot's line against the note's.
    app->type("D");
    ASSERT_TRUE(app->wait_text("+ one first two")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("− first")) << app->screen().text();
    EXPECT_TRUE(app->screen().shows("− only in the snapshot   + only in the note now"))
        << app->screen().text();

    app->type("r");
    ASSERT_TRUE(app->wait_text("Put the snapshot of")) << app->screen().text();
    e2e::keep_still(*app);  // a restore drops the text now: y typed alone once it was on screen a moment
    app->type("y");
    ASSERT_TRUE(Garden::becomes([&] { return g.note() == "first\n"; })) << g.note();
    ASSERT_TRUE(app->wait_text("is back as it was at")) << app->screen().text();
    EXPECT_EQ(g.snapshots(), (std::vector<std::string>{"first\n", "one first two\n"}));

    app->type("q");
    ASSERT_TRUE(app->wait_exit());
    EXPECT_EQ(g.note(), "first\n");
}

TEST(Recovery, ANoteEmptiedAtItsFirstChangeComesBackFromItsSnapshot) {
    const std::string before = "The first line.\nThe second line.\n";
    Garden g("Mu 35.md", before);
    auto app = e2e::PtyApp::start(g.launch());
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(open_note(*app, "Mu 35", "The second line."));

    // Every line deleted in the editor and saved once typing rests.
    app->type("e");
    app->settle();
    app->type("ggdG");
    app->settle();
    esc(*app);
    ASSERT_TRUE(Garden::becomes([&] { return g.read("Mu 35.md").size() <= 1; })) << g.read("Mu 35.md");
    ASSERT_TRUE(Garden::becomes([&] { return g.snapshots() == std::vector<std::string>{before}; }))
        << (g.snapshots().empty() ? "no snapshot" : "a snapshot of " + g.snapshots().front());
    esc(*app);

    ASSERT_NO_FATAL_FAILURE(open_recovery(*app, "Mu 35", "The second line."));
    EXPECT_FALSE(app->screen().shows("The snapshot is empty.")) << app->screen().text();
    app->type("r");
    ASSERT_TRUE(app->wait_text("Put the snapshot of")) << app->screen().text();
    e2e::keep_still(*app);  // a restore drops the text now: y typed alone once it was on screen a moment
    app->type("y");
    ASSERT_TRUE(g.file_becomes("Mu 35.md", before)) << g.read("Mu 35.md");
    e2e::quit_cleanly(*app);
}

}  // namespace recovery_test
