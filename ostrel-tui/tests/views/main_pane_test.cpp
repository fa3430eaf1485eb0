/*
 * Checks what the main pane shows for each kind of tab: the start page, reading pages with find
 * line, selection and scrollbar, a box for kinds the terminal cannot show, and the editor with its
 * marks, cursor and menu. A test fills a MainIn with pointers to a tab and perhaps an editor,
 * which have to stay alive while it is drawn, then draws it into a small buffer and compares rows
 * as plain text or as styled runs. The functions that place the text column and the offers box are
 * also called directly, without drawing.
 */
#include "ostrel_tui/draw/main_pane.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel_tui/editor/ed.hpp"
#include "support/screen.hpp"

namespace main_pane_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::runs;
namespace v = ostrel_tui::views;
namespace read = ostrel_tui::read;
using termkit::Buffer;
using termkit::Rect;

// A drawn pane with the cursor it asked for. styled writes a row as runs of the form
// "[text|modifiers colours]": "[ |]" is a blank without style, and a run with a colour but no
// modifier has a blank after the bar, as in "| fg=c6".
struct Screen {
    Buffer buf;
    std::optional<termkit::Position> cursor;
    // Row y as plain text without trailing blanks.
    std::string text(std::uint16_t y) const {
        std::string r = buf.rows()[y];
        // A row of blanks alone makes find_last_not_of return npos, and npos + 1 wraps to 0, so
        // the whole row is erased and the result is empty.
        r.erase(r.find_last_not_of(' ') + 1);
        return r;
    }
    // Unlike text, this keeps the trailing blanks, so an expected string has to account for every
    // column up to the right edge.
    std::string styled(std::uint16_t y) const { return runs(buf, y, buf.area().x, buf.area().right()); }
};

// The pane fills the whole buffer, and the buffer's invariant is checked for every screen made
// here. The frame has its own cursor, which is copied back because the frame ends with this
// function.
Screen drawn(const v::MainIn& in, Rect area) {
    Screen s{Buffer(area), {}};
    Frame frame{s.buf, area, std::nullopt};
    // The drawing function of the pane, found through the using directive above, not a program's
    // entry point.
    main(frame, in, area);
    s.cursor = frame.cursor;
    EXPECT_TRUE(s.buf.check_invariant());
    return s;
}

// MainIn keeps a pointer to its tab, so callers store the result in a variable instead of passing
// a temporary.
v::Tab tab(v::TabKind kind, std::string path = "", std::string title = "") {
    return v::Tab{kind, std::move(path), std::nullopt, std::move(title), 1};
}

// Each string becomes a row with one unstyled span. The page has no links and is const, so a test
// that needs links makes a copy first and adds them there.
std::shared_ptr<const read::Page> page_of(std::vector<std::string> rows) {
    auto p = std::make_shared<read::Page>();
    for (std::string& r : rows) p->rows.emplace_back(termkit::Span(std::move(r)));
    return p;
}

TEST(MainPane, PaddingAndTheReadableColumn) {
    struct Case {
        std::string name;
        std::uint16_t width;
        v::TabKind kind;
        bool readable;
        Rect want;
    };
    // From 5 columns on, one column on each side is padding. A readable note or canvas is then
    // held to 80 columns and centred: a pane of 100 at x 10 leaves 98 from x 11, of which 18 are
    // spare, so the text starts at 11 + 9 = 20. At 82 columns the padded area is exactly 80 and
    // nothing is left to centre.
    const Case cases[] = {
        {"4 columns: no padding", 4, v::TabKind::Note, true, {10, 2, 4, 5}},
        {"5 columns: one on each side", 5, v::TabKind::Note, false, {11, 2, 3, 5}},
        {"84 columns, readable: 80 centred", 84, v::TabKind::Note, true, {12, 2, 80, 5}},
        {"82 columns, readable: the padded area", 82, v::TabKind::Note, true, {11, 2, 80, 5}},
        {"100 columns, readable off", 100, v::TabKind::Note, false, {11, 2, 98, 5}},
        {"a canvas is read in the column too", 100, v::TabKind::Canvas, true, {20, 2, 80, 5}},
        {"a script always takes the padded width", 100, v::TabKind::Script, true, {11, 2, 98, 5}},
        {"a file too", 100, v::TabKind::File, true, {11, 2, 98, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const v::Tab t = tab(c.kind, "a.md");
        v::MainIn in;
        in.tab = &t;
        in.readable = c.readable;
        EXPECT_EQ(text_column({10, 2, c.width, 5}, in), c.want);
    }
}

TEST(MainPane, TheOffersBoxFollowsTheCursor) {
    struct Case {
        std::string name;
        std::size_t entries;
        std::string widest;
        std::string query;
        termkit::Position cursor;  // within a 40 × 20 pane at (0, 0)
        Rect want;
    };
    // The box is as wide as its widest entry plus 4 for borders and blanks, at least 12 and at
    // most the pane; its height is the entries plus 2. It starts at the cursor less the typed
    // characters less 2: 20 - 2 - 2 = 16 for "ab". At x 39 it would start at 37 and is moved back
    // to 40 - 21 = 19. With 20 entries it wants 22 rows: at row 8 there are 11 below and 8 above,
    // so it goes below, cut to 11, and at row 12 the 12 rows above win over 7 below.
    const Case cases[] = {
        {"no entries: 12 wide, 2 high", 0, "", "", {0, 0}, {0, 1, 12, 2}},
        {"room below: under the cursor", 3, "abc", "", {5, 4}, {3, 5, 12, 5}},
        {"the last row: ends on the row above", 3, "abc", "", {0, 19}, {0, 14, 12, 5}},
        {"too little room either way: below, cut", 20, "abc", "", {0, 8}, {0, 9, 12, 11}},
        {"more room above: the rows above", 20, "abc", "", {0, 12}, {0, 0, 12, 12}},
        {"the entries line up with the typed word", 1, "a long entry name", "ab", {20, 0}, {16, 1, 21, 3}},
        {"kept inside the pane at the right", 1, "a long entry name", "", {39, 0}, {19, 1, 21, 3}},
        {"as wide as the pane at most", 1, std::string(60, 'x'), "", {0, 0}, {0, 1, 40, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::OfferShown offer{std::vector<std::string>(c.entries, "a"), c.query, 0};
        // The other entries are a single letter, so this one alone sets the width. Without entries
        // there is no names[0] to write to.
        if (c.entries > 0) offer.names[0] = c.widest;
        EXPECT_EQ(offer_box({0, 0, 40, 20}, c.cursor, offer), c.want);
    }
    // Only a short pane of 3 rows with the cursor on row 1: from the top, as high as wanted.
    EXPECT_EQ(offer_box({0, 0, 40, 3}, {0, 1}, v::OfferShown{{"a", "b", "c"}, "", 0}), (Rect{0, 0, 12, 3}));
}

// What each kind of tab shows, with a page, an editor and file facts at hand.
TEST(MainPane, EveryKindOfTab) {
    using ostrel_tui::editor::Clip;
    using ostrel_tui::editor::Ed;
    // A page is set in every case and the editor only where asked for, so the table shows which
    // one wins: the editor comes before the page for notes and scripts. A file tab shows its page
    // only with file_shown, and the kinds that end in a box get it although a page is there.
    struct Case {
        v::Tab tab;
        bool file_shown;
        bool editor;
        std::string row;  // the first row that is not blank
    };
    const std::string box_top = "  ┌────────────────────────────────────┐";  // 38 wide, centred in 42
    const Case cases[] = {
        {tab(v::TabKind::New), false, false, " New tab"},
        {tab(v::TabKind::Note, "a.md"), false, false, " page row"},
        {tab(v::TabKind::Note, "a.md"), false, true, " editor text"},
        {tab(v::TabKind::Script, "s.py"), false, false, " page row"},
        {tab(v::TabKind::Script, "s.py"), false, true, " editor text"},
        {tab(v::TabKind::Canvas, "b.canvas"), false, false, " page row"},
        {tab(v::TabKind::Output, "s.py"), false, false, " page row"},
        {tab(v::TabKind::Changes, "a.md"), false, false, " page row"},
        {tab(v::TabKind::Agent), false, false, " page row"},
        {tab(v::TabKind::File, "d.csv"), true, false, " page row"},
        {tab(v::TabKind::File, "a.png"), false, false, box_top},
        {tab(v::TabKind::Base, "t.base"), false, false, box_top},
        {tab(v::TabKind::Graph, "", "Graph"), false, false, box_top},
        {tab(v::TabKind::Web, "https://example.org", "Example"), false, false, box_top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab.title + " " + c.tab.path + (c.editor ? " editor" : ""));
        // Declared ahead of the editor that is built with it, so it is destroyed after it.
        Clip clip;
        Ed ed(ostrel_core::paths::Path(c.tab.path), "editor text", 1, clip);
        v::MainIn in;
        in.tab = &c.tab;
        in.vault_open = true;
        in.file_shown = c.file_shown;
        in.page = page_of({"page row"});
        if (c.editor) in.editor = &ed;
        const Screen s = drawn(in, {0, 0, 42, 12});
        // The search below ends at row 11, the last of the 12, so a blank screen compares as an
        // empty row instead of reading past the end.
        std::uint16_t y = 0;
        while (y < 11 && s.text(y).empty()) ++y;
        EXPECT_EQ(s.text(y), c.row);
    }
    // A web page's box names its address.
    const v::Tab web = tab(v::TabKind::Web, "https://example.org", "Example");
    v::MainIn in;
    in.tab = &web;
    EXPECT_EQ(drawn(in, {0, 0, 42, 12}).text(3), "  │https://example.org                 │");
}

TEST(MainPane, TheNewTabPage) {
    const v::Tab t = tab(v::TabKind::New);
    v::MainIn in;
    in.tab = &t;
    in.vault_open = true;
    Screen s = drawn(in, {0, 0, 30, 8});
    EXPECT_EQ(s.text(0), "");
    EXPECT_EQ(s.styled(1), "[ |][New tab|bold][                      |]");
    EXPECT_EQ(s.text(3), " Open a note from the file");
    EXPECT_EQ(s.text(6), " ? shows the keys.");

    // The same tab with no vault open shows how to start with one, followed by the known vaults.
    in.vault_open = false;
    in.known_vaults = {"/home/me/notes"};
    s = drawn(in, {0, 0, 30, 12});
    const std::vector<std::string> want = {"",
                                           " No vault is open.",
                                           "",
                                           " Start the terminal app with",
                                           " a vault folder:",
                                           "   quondel-tui <folder>",
                                           "   quondel --tui <folder>",
                                           "",
                                           " Known vaults:",
                                           "   /home/me/notes"};
    // Goes only as far as the expected rows, so whatever the pane has in the rows below them is
    // not compared.
    for (std::uint16_t y = 0; y < want.size(); ++y) EXPECT_EQ(s.text(y), want[y]) << y;
    EXPECT_EQ(s.styled(5), "[ |][  quondel-tui <folder>| fg=c6][       |]");
    EXPECT_EQ(s.styled(9), "[ |][  /home/me/notes|dim][             |]");
}

// Kinds the terminal does not show get a box with the kind, the title and, for a file, its facts.
TEST(MainPane, TheCannotShowBox) {
    // rows may list just the upper part of the box. The bottom border is found from the box's
    // height instead, so it is checked even then.
    struct Case {
        std::string name;
        v::Tab tab;
        std::optional<ostrel_core::content::Facts> facts;
        bool file_shown;
        std::vector<std::string> rows;  // the box's rows, from its top
        Rect box;
    };
    // Facts are shown for files only: the graph is given some and must not show them. The facts
    // line makes a file's box 10 rows high instead of 9. 2048 bytes read "2.0 KB", and when the
    // time is not known the size stands alone, without the dot.
    const Case cases[] = {
        {"the graph view: its title, no facts, 9 rows",
         tab(v::TabKind::Graph, "", "Graph of notes"),
         ostrel_core::content::Facts{"2026-01-02 03:04", 10},
         false,
         {"┌──────────────────────────────────┐", "│▢ Graph view                      │",
          "│Graph of notes                    │", "│                                  │",
          "│The terminal cannot show this yet.│", "│Open it in the window: quondel    │",
          "│without --tui.                    │", "│                                  │",
          "└──────────────────────────────────┘"},
         {2, 1, 36, 9}},
        {"a file with its size and time, 10 rows",
         tab(v::TabKind::File, "doc/a.pdf"),
         ostrel_core::content::Facts{"2026-01-02 03:04", 2048},
         false,
         {"┌──────────────────────────────────┐", "│▢ PDF                             │",
          "│doc/a.pdf                         │", "│2.0 KB · 2026-01-02 03:04         │",
          "│                                  │", "│The terminal cannot show this yet.│"},
         {2, 0, 36, 10}},
        {"a file whose time is not known",
         tab(v::TabKind::File, "a.zip"),
         ostrel_core::content::Facts{std::nullopt, 5},
         false,
         {"┌──────────────────────────────────┐", "│▢ Attachment                      │",
          "│a.zip                             │", "│5 B                               │"},
         {2, 0, 36, 10}},
        {"a base while base views are not drawn yet",
         tab(v::TabKind::Base, "t.base"),
         std::nullopt,
         false,
         {"┌──────────────────────────────────┐", "│▢ Base                            │",
          "│t.base                            │", "│                                  │"},
         {2, 1, 36, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v::MainIn in;
        in.tab = &c.tab;
        in.facts = c.facts;
        in.file_shown = c.file_shown;
        const Screen s = drawn(in, {0, 0, 40, 12});
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const std::string row = s.buf.rows()[c.box.y + i];
            // Compares the beginning only, as the box ends two columns before the pane does and
            // blanks follow it.
            EXPECT_TRUE(row.starts_with(std::string(c.box.x, ' ') + c.rows[i]))
                << row << "\nwant " << c.rows[i];
        }
        const std::string bottom = s.buf.rows()[c.box.y + c.box.height - 1];
        EXPECT_TRUE(bottom.starts_with("  └")) << bottom;
        // Takes the label out of the second expected row: "│" is three bytes long, so the label
        // starts at byte 3, and it ends before the first two blanks in a row. The single blanks in
        // "▢ Graph view" therefore stay part of it.
        const std::string label = c.rows[1].substr(3, c.rows[1].find("  ") - 3);
        EXPECT_NE(s.styled(static_cast<std::uint16_t>(c.box.y + 1)).find("[" + label + "|bold+dim fg=c3]"),
                  std::string::npos);
    }
}

TEST(MainPane, ReadingPageWithFindLineHitsSelectionAndScrollbar) {
    const v::Tab t = tab(v::TabKind::Note, "a.md");
    v::MainIn in;
    in.tab = &t;
    // page_of returns a const page, so a copy is made to add the link to.
    auto page = std::make_shared<read::Page>(*page_of({"alpha beta", "gamma", "delta alpha", "x", "y", "z"}));
    page->links.push_back(read::Link{{{1, 0, 5}}, read::target::Web{"w"}, 1});
    in.page = page;
    // Selects the only link, which covers "gamma" in row 1, so that word is drawn reversed.
    in.selected = 0;
    // The hits are given ready made and the pane only paints them, which is why the query "al" can
    // mark all of "alpha". The last number is the current hit, counted from 0: the second one is
    // drawn reversed, the first in the colours of an ordinary hit, and the line reads "2 / 2".
    in.find = v::FindShown{{"al", 2, false},
                           std::make_shared<const std::vector<read::Hit>>(std::vector<read::Hit>{
                               read::Hit{{{0, 0, 5}}, 0, 0}, read::Hit{{{2, 6, 11}}, 2, 6}}),
                           1};
    const Screen s = drawn(in, {0, 0, 20, 4});
    // The find line takes one of the four rows, leaving three for six page rows, so a scrollbar
    // appears in the last column.
    EXPECT_EQ(s.styled(0), "[ |][alpha| fg=c0 bg=c3][ beta        |][█|dim]");
    EXPECT_EQ(s.styled(1), "[ |][gamma|reversed][             |][█|dim]");
    EXPECT_EQ(s.styled(2), "[ delta |][alpha|reversed][       |][ |dim]");
    EXPECT_EQ(s.text(3), " Find: al     2 / 2");
    EXPECT_EQ(s.styled(3), "[ |][Find: | fg=c6][al   |][  2 / 2|dim][ |]");
    ASSERT_TRUE(s.cursor);
    // One column of padding, six for "Find: " and two typed characters put the cursor at 9.
    EXPECT_EQ(*s.cursor, (termkit::Position{9, 3}));
}

TEST(MainPane, FindCountAndScrollbar) {
    struct Case {
        std::string name;
        std::size_t rows;
        std::optional<std::string> query;
        std::size_t hits;
        std::string last_row;
        bool scrollbar;
    };
    // Ten rows fit a pane of ten exactly. Opening the find line takes one away, and the same page
    // then needs a scrollbar.
    const Case cases[] = {
        {"10 rows in 10: no scrollbar", 10, std::nullopt, 0, " r9", false},
        {"with the find line: 9 shown, a scrollbar", 10, "", 0, " Find:", true},
        {"an empty query shows no count", 3, "", 0, " Find:", false},
        {"no hits", 3, "zz", 0, " Find: zz         No matches.", false},
        {"the current hit at most the count", 3, "r", 2, " Find: r                2 / 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const v::Tab t = tab(v::TabKind::Note, "a.md");
        v::MainIn in;
        in.tab = &t;
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < c.rows; ++i) rows.push_back("r" + std::to_string(i));
        in.page = page_of(rows);
        if (c.query) {
            auto hits = std::make_shared<std::vector<read::Hit>>();
            for (std::size_t i = 0; i < c.hits; ++i) hits->push_back(read::Hit{{{i, 0, 1}}, i, 0});
            // The current hit, 7, lies past the hits in every case; the count must stop at their
            // number and read "2 / 2".
            in.find = v::FindShown{{*c.query, 0, false}, std::move(hits), 7};
        }
        const Screen s = drawn(in, {0, 0, 30, 10});
        EXPECT_EQ(s.text(9), c.last_row);
        EXPECT_EQ(s.buf.at(29, 0).symbol == "█", c.scrollbar);
    }
}

TEST(MainPane, AnUnreadableNoteGetsTheBannerAndItsPageBelow) {
    const v::Tab t = tab(v::TabKind::Note, "bad.md");
    v::MainIn in;
    in.tab = &t;
    in.unreadable = true;
    in.page = page_of({"first", "second"});
    Screen s = drawn(in, {0, 0, 30, 5});
    EXPECT_EQ(s.styled(0), "[ |][“bad.md” could not be read.|bold fg=c15 bg=c1][  |]");
    // A blank row separates the banner from the page, which starts in row 2.
    EXPECT_EQ(s.text(1), "");
    EXPECT_EQ(s.text(2), " first");
    // Without colours the banner must still stand out, so reversed takes the place of its two
    // colours.
    in.colours = false;
    s = drawn(in, {0, 0, 30, 5});
    EXPECT_EQ(s.styled(0), "[ |][“bad.md” could not be read.|bold+reversed][  |]");
}

TEST(MainPane, RecoveryViewComesFirst) {
    const v::Tab t = tab(v::TabKind::Note, "a.md");
    v::MainIn in;
    in.tab = &t;
    // The page is there to be passed over: with the recovery view open, its text must not appear
    // in the rows below the heading.
    in.page = page_of({"page"});
    in.recovery_open = true;
    // Wide enough for the whole line of keys.
    const Screen s = drawn(in, {0, 0, 100, 3});
    EXPECT_EQ(s.text(0),
              " File recovery   Esc closes · Enter opens · h back · r restore · y copy · D changes");
    EXPECT_EQ(s.text(1), "");
}

// The editor of a note: its Markdown marks, the cursor only where keys go, the menu over it.
TEST(MainPane, TheEditorWithMarksCursorAndOffer) {
    using ostrel_tui::editor::Clip;
    using ostrel_tui::editor::Ed;
    const std::string text = "# Top\nsee [[Link]] and #tag\n";
    struct Case {
        std::string name;
        bool focused;
        bool overlay;
        bool colours;
        std::string row0;
        std::string row1;
    };
    // The cursor is a reversed cell on the first character, which splits "#" from " Top"; where no
    // cursor is drawn the heading is one run. With colours off the link keeps its underline, but
    // the tag has only a colour to lose and merges with the text before it. An empty row1 is not
    // compared.
    const Case cases[] = {
        {"focused", true, false, true,
         "[ |][#|bold+underlined+reversed fg=c6][ Top|bold+underlined fg=c6][                  |]",
         "[ see |][[[Link]]|underlined fg=c6][ and |][#tag| fg=c5][  |]"},
        {"an overlay hides the cursor", true, true, true,
         "[ |][# Top|bold+underlined fg=c6][                  |]", ""},
        {"colours off keep the modifiers", false, false, false,
         "[ |][# Top|bold+underlined][                  |]", "[ see |][[[Link]]|underlined][ and #tag  |]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip;
        Ed ed(ostrel_core::paths::Path("a.md"), text, 1, clip);
        const v::Tab t = tab(v::TabKind::Note, "a.md");
        v::MainIn in;
        in.tab = &t;
        in.editor = &ed;
        in.vault_note = true;
        in.focused = c.focused;
        in.boxed = c.overlay;
        in.colours = c.colours;
        const Screen s = drawn(in, {0, 0, 24, 4});
        EXPECT_EQ(s.styled(0), c.row0);
        if (!c.row1.empty()) {
            EXPECT_EQ(s.styled(1), c.row1);
        }
        // Looks at the editor's view after drawing. The borrow is declared after the editor and so
        // ends before the editor is destroyed.
        const auto st = ed.state.borrow();
        EXPECT_EQ(st->view.tab_width, 4u);
        EXPECT_TRUE(st->view.wrap);
    }
}

TEST(MainPane, TheOfferMenuOverTheEditor) {
    using ostrel_tui::editor::Clip;
    using ostrel_tui::editor::Ed;
    Clip clip;
    Ed ed(ostrel_core::paths::Path("a.md"), "x [[No", 1, clip);
    // The mutable borrow ends with this statement, before anything is drawn.
    ed.state.borrow_mut()->cursor = {0, 5};
    const v::Tab t = tab(v::TabKind::Note, "a.md");
    v::MainIn in;
    in.tab = &t;
    in.editor = &ed;
    // The last number is the chosen entry, counted from 0, so "Nothing" is the one drawn reversed.
    in.offer = v::OfferShown{{"Note#Part", "Nothing", "Nope"}, "No", 1};
    const Screen s = drawn(in, {0, 0, 30, 8});
    // The entries' text starts where the typed "No" does; the widest entry sets the width.
    EXPECT_EQ(s.text(1), "  ┌─────────────┐");
    // "Note#Part" is shown as "Note › Part", and the width follows the shown form: 11 columns plus
    // 4 make 15, where the 9 of the name itself would give 13.
    EXPECT_EQ(s.text(2), "  │ Note › Part │");
    EXPECT_EQ(s.styled(3), "[  |][│|dim][ Nothing |reversed][    |][│|dim][             |]");
    EXPECT_EQ(s.text(5), "  └─────────────┘");
}

// A script's marks come from the script highlighter, asked for the rows drawn only; a mark without a class or
// without characters is left out.
TEST(MainPane, TheEditorOfAScriptWithItsMarks) {
    using ostrel_tui::editor::Clip;
    using ostrel_tui::editor::Ed;
    Clip clip;
    Ed ed(ostrel_core::paths::Path("s.py"), "def f(): return 'x'  # c", 1, clip);
    const v::Tab t = tab(v::TabKind::Script, "s.py");
    v::MainIn in;
    in.tab = &t;
    in.editor = &ed;
    // Without the focus no cursor cell is drawn, which would otherwise split the run "def".
    in.focused = false;
    std::pair<std::size_t, std::size_t> asked;
    // Notes the range it is asked for in a variable outside, so the test can check it after
    // drawing.
    in.script_marks = [&](std::size_t first, std::size_t end) {
        asked = {first, end};
        // Each mark has a line, a first column, an end column not included, and a class: 0 to 3 is
        // "def" and 21 to 24 is "# c". Columns 9 to 15 are "return", which stays in one plain run
        // with the text around it because its mark has no class. The mark from 16 to 16 holds
        // nothing and must not keep the next one from colouring 'x'.
        return std::vector<v::ScriptMark>{{0, 0, 3, v::ScriptClass::Keyword},
                                          {0, 4, 5, v::ScriptClass::Definition},
                                          {0, 9, 15, std::nullopt},
                                          {0, 16, 16, v::ScriptClass::String},
                                          {0, 16, 19, v::ScriptClass::String},
                                          {0, 21, 24, v::ScriptClass::Comment}};
    };
    const Screen s = drawn(in, {0, 0, 30, 3});
    EXPECT_EQ(s.styled(0),
              "[ |][def| fg=c5][ |][f|bold fg=c6][(): return |]['x'| fg=c2][  |][# c|dim][     |]");
    // The end is not included either: the text has one line, so rows 0 to 1 are asked for although
    // the pane is three rows high.
    EXPECT_EQ(asked, (std::pair<std::size_t, std::size_t>{0, 1}));
}

}  // namespace main_pane_test
