// A canvas end to end: opened from the file tree, its tab shows the board's outline (groups, cards and
// arrows), and a damaged board shows why it is not drawn while the program goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace canvas_page_test {

namespace fsys = std::filesystem;

// Builds a vault with one sound board, one cut off in the middle of its JSON and one note, then
// drives the program through a terminal with keys alone. The sound board is opened first and its
// rows checked, then the broken one, and after quitting the broken file is read back from disk.
struct CanvasVault : e2e::TempVault {
    CanvasVault() : TempVault("canvas", "garden") {
        write("Board.canvas", R"({"nodes":[
  {"id":"g","type":"group","label":"Plans","x":0,"y":0,"width":900,"height":600},
  {"id":"t","type":"text","text":"Water the **roses**","x":20,"y":40,"width":200,"height":80},
  {"id":"f","type":"file","file":"zeta.md","x":300,"y":40,"width":200,"height":80},
  {"id":"l","type":"link","url":"https://example.org","x":0,"y":900,"width":200,"height":80}],
 "edges":[{"id":"e","fromNode":"t","toNode":"f","label":"see"}]})");
        write("Broken.canvas", R"({"nodes":[{"id":"x")");
        write("zeta.md", "# Zeta\n");
    }
};

TEST(CanvasPage, OpensAsItsOutline) {
    CanvasVault setup;
    e2e::Launch l;
    l.args = {setup.vault.string()};
    l.home = (setup.dir / "home").string();
    l.cols = 100;
    l.rows = 30;
    auto app = e2e::PtyApp::start(l);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("zeta")) << app->screen().text() << app->err_text();
    app->settle();
    app->type("\t");  // the file tree: Board.canvas, Broken.canvas, zeta.md
    app->type("\r");
    // The rows below are checked once without waiting, so the outline has to be on screen first.
    ASSERT_TRUE(app->wait_text("Arrows")) << app->screen().text();
    const e2e::Screen& s = app->screen();
    EXPECT_TRUE(s.shows("Outline of a canvas — its layout is not shown.")) << s.text();
    EXPECT_TRUE(s.shows("▣ Plans")) << s.text();
    // The card's row drops the bold marks, while the arrow's row further down keeps them and names
    // zeta.md without its extension.
    EXPECT_TRUE(s.shows("│ Water the roses")) << s.text();
    EXPECT_TRUE(s.shows("▤ zeta.md")) << s.text();
    EXPECT_TRUE(s.shows("↗ https://example.org")) << s.text();
    EXPECT_TRUE(s.shows("Water the **roses** → zeta (see)")) << s.text();

    app->type("\t");
    // One step down from Board.canvas, so this relies on the tree keeping its place.
    app->type("j\r");  // Broken.canvas
    ASSERT_TRUE(app->wait_text("This canvas could not be read. It is left as it is."))
        << app->screen().text();
    app->type("q");
    const auto exit = app->wait_exit();
    ASSERT_TRUE(exit) << app->screen().text();
    EXPECT_EQ(*exit, (e2e::Exit{0, 0}));
    // Read after the exit, so a rewrite made while quitting would show too.
    std::ifstream in(setup.vault / "Broken.canvas");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"nodes":[{"id":"x")");
}

}  // namespace canvas_page_test
