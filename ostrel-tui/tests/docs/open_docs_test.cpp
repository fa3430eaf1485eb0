/*
 * Checks the store of open boards and scripts: what it holds per path, which boards carry an
 * unsaved mark and how its revision counter moves. Boards enter through show_canvas without a mark
 * or through hold with one, and scripts enter through show_script. Later operations drop, rename,
 * change or reload these entries. The counter is compared as a difference, since opening documents
 * may have moved it already.
 */
#include "ostrel_tui/docs/open_docs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace open_docs_test {

using ostrel_core::canvas::Doc;
using ostrel_core::paths::Path;
using ostrel_tui::docs::OpenDocs;

// The two boards differ in their node's id, text and place, so a test can tell from the serialized
// text which one is held.
constexpr std::string_view kBoard =
    R"({"nodes":[{"id":"n1","type":"text","text":"one","x":0,"y":0,"width":10,"height":10}],"edges":[]})";
constexpr std::string_view kOtherBoard =
    R"({"nodes":[{"id":"n2","type":"text","text":"two","x":5,"y":5,"width":10,"height":10}],"edges":[]})";

// A failed parse is reported but doesn't stop the test; the empty board returned instead avoids
// reading an empty optional.
Doc board(std::string_view text) {
    std::optional<Doc> d = Doc::parse(text);
    EXPECT_TRUE(d);
    return d.value_or(Doc{});
}

// The paths are sorted so that no test depends on the order in which the store lists them.
std::vector<std::string> sorted(std::vector<Path> paths) {
    std::vector<std::string> out;
    for (const Path& p : paths) out.push_back(p.bytes());
    std::ranges::sort(out);
    return out;
}

// What the documents hold, as one comparable line per path: "<path> <kind> <mark>".
std::vector<std::string> state(OpenDocs& d) {
    std::vector<std::string> out;
    for (const std::string& p : sorted(d.paths())) {
        const Path path(p);
        // A path that isn't among the held boards is taken for a script, so a path open as both
        // would show as a board.
        std::string line = p + (d.held.contains(path) ? " board" : " script");
        line += d.unsaved(path) ? " unsaved" : " clean";
        EXPECT_EQ(d.busy(path), d.unsaved(path)) << p;  // the two always agree
        out.push_back(line);
    }
    return out;
}

// Two clean boards (one inside a folder), a script inside that folder and a script beside it whose name
// only starts with the folder's name.
OpenDocs opened() {
    OpenDocs d;
    d.show_canvas(Path("a.canvas"), board(kBoard));
    d.show_canvas(Path("f/b.canvas"), board(kBoard));
    d.show_script(Path("f/s.py"), "print(1)\r\n");
    d.show_script(Path("fx.py"), "x = 1\n");
    return d;
}

// Each operation on the opened documents: what they hold afterwards and how far the revision moved.
TEST(OpenDocs, Operations) {
    struct Case {
        std::string name;
        std::function<void(OpenDocs&)> act;
        std::vector<std::string> expected;
        std::uint64_t revisions;
    };
    // The state right after opened(), expected again wherever an operation leaves nothing changed
    // in the end.
    const std::vector<std::string> all = {"a.canvas board clean", "f/b.canvas board clean",
                                          "f/s.py script clean", "fx.py script clean"};
    // Replacing a held board moves the revision twice, once for hold and once for show_canvas.
    // Dropping and renaming leave it alone. In the rename, substr(2) removes "f/", so "f/b.canvas"
    // becomes "g/b.canvas"; an empty optional leaves a path as it is, and "fx.py" is not inside
    // "f" because whole path parts are compared. The recard callback tells by its result whether
    // it changed the board.
    const Case cases[] = {
        {"nothing", [](OpenDocs&) {}, all, 0},
        {"hold marks the board",
         [](OpenDocs& d) { d.hold(Path("a.canvas"), board(kOtherBoard)); },
         {"a.canvas board unsaved", "f/b.canvas board clean", "f/s.py script clean", "fx.py script clean"},
         1},
        {"show_canvas replaces a changed board, unmarked",
         [](OpenDocs& d) {
             d.hold(Path("a.canvas"), board(kOtherBoard));
             d.show_canvas(Path("a.canvas"), board(kBoard));
         },
         all, 2},
        {"forget of a folder drops what is inside, not a name that only starts alike",
         [](OpenDocs& d) { d.forget(Path("f")); },
         {"a.canvas board clean", "fx.py script clean"},
         0},
        {"release of a folder drops nothing", [](OpenDocs& d) { d.release(Path("f")); }, all, 0},
        {"release of a file drops it",
         [](OpenDocs& d) {
             d.release(Path("f/b.canvas"));
             d.release(Path("fx.py"));
         },
         {"a.canvas board clean", "f/s.py script clean"},
         0},
        {"moved re-keys boards and scripts",
         [](OpenDocs& d) {
             d.moved([](const Path& p) -> std::optional<Path> {
                 if (p.starts_with(Path("f"))) return Path("g") / Path(p.bytes().substr(2));
                 return std::nullopt;
             });
         },
         {"a.canvas board clean", "fx.py script clean", "g/b.canvas board clean", "g/s.py script clean"},
         0},
        {"recard marks and counts only the boards it changed",
         [](OpenDocs& d) {
             d.recard([](const Path& p, Doc& b) {
                 if (!(p == Path("f/b.canvas"))) return false;
                 b.nodes.clear();
                 return true;
             });
         },
         {"a.canvas board clean", "f/b.canvas board unsaved", "f/s.py script clean", "fx.py script clean"},
         1},
        {"clear drops everything", [](OpenDocs& d) { d.clear(); }, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDocs d = opened();
        // Read after the documents are opened, so that only the operation under test is counted.
        const std::uint64_t before = d.revision;
        c.act(d);
        EXPECT_EQ(state(d), c.expected);
        EXPECT_EQ(d.revision - before, c.revisions);
        EXPECT_TRUE(d.shown_elsewhere().empty());
    }
}

TEST(OpenDocs, TextPrefersTheScriptThenTheBoardAsIndentedJson) {
    OpenDocs d;
    EXPECT_EQ(d.text(Path("a.canvas")), std::nullopt);
    d.show_canvas(Path("a.canvas"), board(kBoard));
    // The expected text goes through parse and serialize as well, because the store gives back
    // indented JSON and not the compact text it was parsed from.
    EXPECT_EQ(d.text(Path("a.canvas")), board(kBoard).serialize());
    // A line feed and two blanks before the key show that the JSON is indented.
    EXPECT_NE(d.text(Path("a.canvas"))->find("\n  \"nodes\""), std::string::npos);
    // The script store unifies line ends when a script is shown.
    d.show_script(Path("a.canvas"), "print(2)\r\n");
    // The board is still held under the same path, but the script's text now comes first.
    EXPECT_EQ(d.text(Path("a.canvas")), "print(2)\n");
    EXPECT_TRUE(d.open(Path("a.canvas")));
    EXPECT_FALSE(d.open(Path("b.canvas")));
}

// The first call lists both changed boards and the second lists none, so a caller has to act on
// the list it gets: asking again won't repeat it.
TEST(OpenDocs, HandOverGivesEachChangedBoardOnce) {
    OpenDocs d = opened();
    d.hold(Path("a.canvas"), board(kOtherBoard));
    d.hold(Path("f/b.canvas"), board(kOtherBoard));
    EXPECT_EQ(sorted(d.hand_over()), (std::vector<std::string>{"a.canvas", "f/b.canvas"}));
    EXPECT_TRUE(d.hand_over().empty());
    EXPECT_EQ(d.text(Path("a.canvas")), board(kOtherBoard).serialize());  // handing over keeps the board
}

// A text read from disk replaces the board only when it is a board; the mark goes either way and the
// page is drawn again. A script open at the path reads the text in too.
TEST(OpenDocs, Reload) {
    struct Case {
        std::string name;
        std::string text;
        std::string expected_board;
    };
    // The second text is JSON that breaks off and the third isn't UTF-8. Both leave the held board
    // in place, yet the mark goes and the revision moves just as for a good board.
    const Case cases[] = {
        {"a board", std::string(kOtherBoard), board(kOtherBoard).serialize()},
        {"no board", "{\"nodes\": [", board(kBoard).serialize()},
        {"no JSON", "\xff\xfe", board(kBoard).serialize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDocs d;
        // The board is put in with hold, not show_canvas, so that there is a mark for the reload
        // to remove.
        d.hold(Path("a.canvas"), board(kBoard));
        const std::uint64_t before = d.revision;
        d.reload(Path("a.canvas"), c.text);
        EXPECT_EQ(d.text(Path("a.canvas")), c.expected_board);
        EXPECT_FALSE(d.unsaved(Path("a.canvas")));
        EXPECT_EQ(d.revision, before + 1);
    }
    OpenDocs d;
    d.show_script(Path("s.py"), "old\n");
    const std::uint64_t before = d.revision;
    // A reloaded script gets the same line ends as one being shown: CR LF becomes LF.
    d.reload(Path("s.py"), "new\r\n");
    EXPECT_EQ(d.text(Path("s.py")), "new\n");
    EXPECT_EQ(d.revision, before + 1);
    d.reload(Path("t.py"), "not open\n");  // nothing is added for a path nobody holds
    EXPECT_FALSE(d.open(Path("t.py")));
    EXPECT_EQ(d.revision, before + 1);
}

}  // namespace open_docs_test
