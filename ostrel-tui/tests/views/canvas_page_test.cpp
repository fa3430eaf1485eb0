/*
 * Builds canvas boards as JSON text and checks the page drawn from them: a title, a notice, an
 * indented outline of groups and cards, then the arrows. The fixture starts an application with a
 * small vault and hands the board text straight to the page function, so the board itself need not
 * be a file. The last test takes the longer way through an open tab, where the page comes from the
 * document the application holds.
 */
#include "ostrel_tui/read/canvas_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/page.hpp"
#include "support/app_setup.hpp"
#include "support/screen.hpp"

namespace canvas_page_test {

using ostrel_core::paths::Path;
using ostrel_tui::read::canvas_page;
using ostrel_tui::read::Page;
using ostrel_tui::read::row_text;
using ostrel_tui::testing::AppSetup;
namespace target = ostrel_tui::read::target;

std::vector<std::string> rows_of(const Page& page) {
    std::vector<std::string> rows;
    for (const auto& r : page.rows) rows.push_back(row_text(r));
    return rows;
}

// A card of a board: its id, type, top-left corner, size and the rest of its JSON members.
std::string card(const std::string& id, const std::string& type, int x, int y, int w, int h,
                 const std::string& rest) {
    // Values go in without escaping, so the caller must pass text that is already valid inside
    // JSON. An empty `rest` also drops its comma, which would otherwise break the object: the card
    // "w1" below simply ends after its height.
    return R"({"id":")" + id + R"(","type":")" + type + R"(","x":)" + std::to_string(x) + R"(,"y":)" +
           std::to_string(y) + R"(,"width":)" + std::to_string(w) + R"(,"height":)" + std::to_string(h) +
           (rest.empty() ? "" : "," + rest) + "}";
}

// The cards are joined with commas here, but the edges come as one ready string, so several edges
// must bring their own commas. Empty arguments give two empty arrays.
std::string board(const std::vector<std::string>& cards, const std::string& edges) {
    std::string out = R"({"nodes":[)";
    for (std::size_t i = 0; i < cards.size(); ++i) out += (i ? "," : "") + cards[i];
    return out + R"(],"edges":[)" + edges + "]}";
}

class CanvasPage : public ::testing::Test {
  protected:
    void SetUp() override { setup.start({"a.md", "pic.png"}); }
    Page page(std::string_view text, std::size_t width = 60, bool colours = true) {
        ostrel_tui::theme::Theme theme;
        theme.colours = colours;
        // The text is passed in, not read from the path, whose file name gives the title "Board".
        // The callback has no text for any path; file cards still draw, as they show a name and
        // not the content.
        Page p = canvas_page(setup.app().core, Path("maps/Board.canvas"), text, width, theme,
                             [](const Path&) { return std::nullopt; });
        // Each page drawn through the fixture is checked for faults here, so the tests need not
        // repeat it.
        EXPECT_EQ(p.fault(), std::nullopt);
        return p;
    }
    // The test framework makes a new fixture object for each test, so no test sees the application
    // state of another.
    AppSetup setup;
};

TEST_F(CanvasPage, OutlinesGroupsCardsAndArrows) {
    // Nesting follows from the rectangles, not from the order of the list. g2 lies inside g1, and
    // t2 lies inside both and goes to the inner one. f1 starts at x 600, beyond the right edge of
    // g2 at 10 + 500 = 510, so it stays directly under g1. Siblings are drawn by their top edge:
    // t1 and f1 at 20, then g2 at 100 and w1 at 300, although g2 is listed first of them.
    const std::string text = board(
        {
            card("g1", "group", 0, 0, 1000, 1000, R"("label":"Plans")"),
            card("g2", "group", 10, 100, 500, 500, R"("label":"Inner")"),
            card("t2", "text", 20, 200, 100, 50, R"("text":"inner words")"),
            card("t1", "text", 20, 20, 100, 50, R"("text":"top words\n\n")"),
            card("f1", "file", 600, 20, 100, 50, R"("file":"a.md","subpath":"#Goal")"),
            card("l1", "link", 0, 2000, 100, 50, R"("url":"https://example.org/x")"),
            card("f2", "file", 0, 3000, 100, 50, R"("file":"gone.md")"),
            card("f3", "file", 0, 3500, 100, 50, R"("file":"pic.png","subpath":"#")"),
            card("w1", "widget", 600, 300, 100, 50, ""),
        },
        R"({"id":"e1","fromNode":"t1","toNode":"f1","label":"why"},)"
        R"({"id":"e2","fromNode":"f1","toNode":"l1"},)"
        R"({"id":"e3","fromNode":"g2","toNode":"nowhere","label":"  "})");
    // Details the rows below fix: the blank lines at the end of t1 are dropped, a card of an
    // unknown type shows that type, an arrow names a file card without its extension, an end that
    // matches no card is shown by its id, and a label of blanks counts as no label.
    const Page p = page(text);
    EXPECT_EQ(rows_of(p), (std::vector<std::string>{
                              "Board",
                              "Outline of a canvas — its layout is not shown.",
                              "",
                              "▣ Plans",
                              "  │ top words",
                              "  ▤ a.md#Goal",
                              "",
                              "  ▣ Inner",
                              "    │ inner words",
                              "  ▢ widget:",
                              "↗ https://example.org/x",
                              "▤ gone.md",
                              "▤ pic.png#",
                              "",
                              "Arrows",
                              "  top words → a (why)",
                              "  a → https://example.org/x",
                              "  Inner → nowhere",
                          }));
    // Links in the order drawn: a heading of a note, a web address, then files (a bare "#" names no heading).
    ASSERT_EQ(p.links.size(), 4u);
    EXPECT_EQ(p.links[0].target, ostrel_tui::read::Target(target::Heading{"a.md", "Goal"}));
    EXPECT_EQ(p.links[1].target, ostrel_tui::read::Target(target::Web{"https://example.org/x"}));
    EXPECT_EQ(p.links[2].target, ostrel_tui::read::Target(target::File{Path("gone.md")}));
    EXPECT_EQ(p.links[3].target, ostrel_tui::read::Target(target::File{Path("pic.png")}));
    EXPECT_EQ(p.links[0].row, 5u);
    // A file card whose file the vault does not have is dim; one it has is not.
    EXPECT_EQ(ostrel_tui::testing::spans(p.rows[5]), "[  |][▤ |dim][a.md#Goal|underlined fg=c6]");
    // Each bracket shows one span as text and style. The mark in front is dim in both rows, so the
    // name is what tells a missing file from a present one. The empty first span is the indent of
    // a card outside any group.
    EXPECT_EQ(ostrel_tui::testing::spans(p.rows[11]), "[|][▤ |dim][gone.md|dim+underlined fg=c6]");
    EXPECT_EQ(ostrel_tui::testing::spans(p.rows[3]), "[|][▣ Plans|bold fg=c4]");
}

TEST_F(CanvasPage, AnEmptyBoardSaysSo) {
    // An empty text and plain white space count as a board without cards, just like empty arrays,
    // and must not lead to the error row of the next test.
    for (const char* text : {"", " \n\t ", R"({"nodes":[],"edges":[]})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rows_of(page(text)),
                  (std::vector<std::string>{"Board", "Outline of a canvas — its layout is not shown.", "",
                                            "No cards on this canvas."}));
    }
}

// A text that is no board gives one error row under the head; nothing else is tried on it.
TEST_F(CanvasPage, ADamagedBoardGivesAClearMessage) {
    // The brackets match, but they nest 100000 deep. A parser that recursed for each level without
    // a limit could run out of stack; here the ordinary error row is expected.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        const char* name;
        // One bad card is enough to refuse the whole board. The byte string is given its length of
        // 4 because it contains a zero byte, at which a plain C string would end.
        std::string text;
    } const cases[] = {
        {"cut short", R"({"nodes":[{"id":"a","type":"text")"},
        {"not an object", "[1, 2]"},
        {"a card without its place", R"({"nodes":[{"id":"a","type":"text"}]})"},
        {"nodes of the wrong type", R"({"nodes":{"a":1}})"},
        {"bytes that are no text", std::string("\xff\xfe\x00\x01", 4)},
        {"nesting past any sense", deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool colours : {true, false}) {
            const Page p = page(c.text, 60, colours);
            // This must stop the test when it fails, because row 3 is read next.
            ASSERT_EQ(rows_of(p),
                      (std::vector<std::string>{"Board", "Outline of a canvas — its layout is not shown.", "",
                                                "This canvas could not be read. It is left as it is."}));
            // Without colours, reversed video takes the place of the coloured background, so the
            // error still stands out.
            EXPECT_EQ(ostrel_tui::testing::spans(p.rows[3]),
                      colours ? "[This canvas could not be read. It is left as it is.|bold fg=c15 bg=c1]"
                              : "[This canvas could not be read. It is left as it is.|bold+reversed]");
        }
    }
}

TEST_F(CanvasPage, LongCardsWrapBehindTheirIndent) {
    const std::string text =
        board({card("g", "group", 0, 0, 900, 900, R"("label":"G")"),
               card("t", "text", 10, 10, 100, 50, R"("text":"one two three four five six")"),
               card("l", "link", 10, 500, 100, 50, R"("url":"https://example.org/a/very/long/address")")},
              R"({"id":"e","fromNode":"t","toNode":"l","label":"a rather long label"})");
    EXPECT_EQ(rows_of(page(text, 20)), (std::vector<std::string>{
                                           "Board",
                                           "Outline of a canvas",
                                           "— its layout is not",
                                           "shown.",
                                           "",
                                           "▣ G",
                                           "  │ one two three",
                                           "  │ four five six",
                                           "  ↗",
                                           "    https://example.",
                                           "    org/a/very/long/",
                                           "    address",
                                           "",
                                           "Arrows",
                                           "  one two three four",
                                           "    five six →",
                                           "    https://example.",
                                           "    org/a/very/long/",
                                           "    address (a",
                                           "    rather long",
                                           "    label)",
                                       }));
}

// The page of a canvas tab reads the board the application holds, unsaved changes included, and never
// writes a damaged file back.
TEST(CanvasTab, ShowsTheHeldBoardAndLeavesADamagedFileAlone) {
    AppSetup s;
    s.start({"a.md", "Board.canvas", "Broken.canvas"});
    s.write("Board.canvas", board({card("t", "text", 0, 0, 10, 10, R"("text":"on disk")")}, ""));
    s.write("Broken.canvas", "{\"nodes\":[");
    s.open("Board.canvas");
    ostrel_tui::app::App& a = s.app();
    std::shared_ptr<const Page> p = a.page();
    ASSERT_TRUE(p);
    EXPECT_EQ(rows_of(*p).back(), "│ on disk");

    const auto changed = ostrel_core::canvas::Doc::parse(
        board({card("t", "text", 0, 0, 10, 10, R"("text":"not yet saved")")}, ""));
    ASSERT_TRUE(changed);
    // The new board goes into the held documents and not to disk, so "not yet saved" can only come
    // from there.
    a.docs.held[Path("Board.canvas")] = {*changed, true};
    // The map was changed directly, so the revision is raised by hand before the page is asked for
    // again.
    ++a.docs.revision;
    p = a.page();
    ASSERT_TRUE(p);
    EXPECT_EQ(rows_of(*p).back(), "│ not yet saved");

    s.open("Broken.canvas");
    p = a.page();
    ASSERT_TRUE(p);
    EXPECT_EQ(rows_of(*p).back(), "This canvas could not be read. It is left as it is.");
    // Read after the tab was opened and drawn, so a write in either step would show up as
    // different bytes.
    EXPECT_EQ(ostrel_test::file_bytes(s.dir / Path("Broken.canvas")), "{\"nodes\":[");
}

}  // namespace canvas_page_test
