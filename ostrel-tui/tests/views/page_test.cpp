/*
 * Tests how wrapped text becomes a page, and how that page is searched, marked and checked. Pieces
 * go through `wrap` into `Page::add`, which puts the new rows below those already there and notes
 * in segs and link spots where the bytes of a text stand. `find` turns matches in the texts into
 * hits on rows, and `marks` turns hits into marks for a range of rows. Tests that need a special
 * layout fill rows and texts by hand. Offsets in segs, spots and hits count bytes, not screen
 * columns, and a link must be on the page before a piece that names it is added.
 */
#include "ostrel_tui/read/page.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ostrel_core/md/find.hpp"
#include "ostrel_tui/read/wrap.hpp"

namespace ostrel_tui::read {
namespace page_test {

using termkit::Span;

// A page of one paragraph wrapped at a width.
Page paragraph(std::string_view text, std::size_t width) {
    Page page;
    // The piece names no link, so the page needs none, and with both leads empty the rows hold
    // nothing but the text itself.
    const std::vector<Piece> pieces = {piece(text, {})};
    page.add(wrap(pieces, width, {}, {}));
    return page;
}

TEST(RowList, KeepsEveryRowAsPushedThroughEveryChange) {
    // Each case changes a list of two rows; its rows then read back as the lines a list of lines would
    // hold after the same change, with each row's text its runs' texts joined.
    termkit::Style bold;
    bold.add = termkit::Modifier::Bold;
    const termkit::Line first({Span("ab", bold), Span(""), Span("cd")});
    const termkit::Line second(Span("é f"));
    const RowList other = {termkit::Line("x"), termkit::Line()};
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; the other list reaches
        // them as an argument.
        void (*change)(RowList&, const RowList&);
        std::vector<termkit::Line> want;
    } cases[] = {
        {"nothing", [](RowList&, const RowList&) {}, {first, second}},
        {"a pop", [](RowList& l, const RowList&) { l.pop_back(); }, {first}},
        {"a pop, then a push",
         [](RowList& l, const RowList&) {
             l.pop_back();
             l.push_back(termkit::Line("g"));
         },
         {first, termkit::Line("g")}},
        {"shrunk", [](RowList& l, const RowList&) { l.resize(1); }, {first}},
        {"grown", [](RowList& l, const RowList&) { l.resize(4); }, {first, second, {}, {}}},
        {"another list below",
         [](RowList& l, const RowList& o) { l.append(o); },
         {first, second, termkit::Line("x"), {}}},
        {"runs merged where style allows",
         [](RowList& l, const RowList&) {
             // The flag asks to join the run before. "b" joins "a" as their styles match; "c"
             // stays apart from the empty run although it asks to join; "d" asks too, but is bold
             // and so starts its own run.
             l.start_row();
             l.add("a", {});
             l.add("b", {}, true);
             l.add("", {});
             l.add("c", {}, true);
             l.add("d", termkit::Style{}.added(termkit::Modifier::Bold), true);
         },
         {first, second, termkit::Line({Span("ab"), Span(""), Span("c"), Span("d", bold)})}},
        {"a row's first run merges with none",
         [](RowList& l, const RowList&) {
             // The row above ends in the unstyled run "é f", which "h" would match in style.
             // Merging must stop at the start of a row, or "h" would end up in the wrong one.
             l.start_row();
             l.add("h", {}, true);
         },
         {first, second, termkit::Line("h")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowList list = {first, second};
        // Reserving on a list that already has two rows must leave them as they are; the case
        // "nothing" shows that by itself.
        list.reserve(1, 1, 1);
        c.change(list, other);
        ASSERT_EQ(list.size(), c.want.size());
        for (std::size_t r = 0; r < list.size(); ++r) {
            EXPECT_EQ(list[r], c.want[r]) << "row " << r;
            EXPECT_EQ(list.text(r), row_text(c.want[r])) << "row " << r;
        }
        // The bound must follow the size after the change: a row popped off is out of range even
        // if its storage is still there.
        EXPECT_THROW(list.at(list.size()), std::out_of_range);
    }
}

TEST(PageAdd, MovesRowsLinksAndSegsBelowTheRowsSoFar) {
    Page page;
    // Pieces name links by index, the third argument of `piece`, so both links have to stand in
    // the page before the first `add`.
    page.links.push_back({{}, target::Web{"https://a.example"}, 0});
    page.links.push_back({{}, target::Task{7}, 0});
    const std::vector<Piece> one = {piece("see ", {}), piece("here", {}, 0)};
    const std::vector<Piece> two = {piece("a bb", {}), piece(" cc", {}, 1), piece(" here", {}, 0)};
    page.add(wrap(one, 80, {}, {}));
    const std::vector<Span> lead = {Span("- ")};
    // The lead takes 2 of the 5 columns of the first row, so "a bb" no longer fits and breaks
    // after "a". The next row has no lead and holds "bb cc" in exactly 5.
    page.add(wrap(two, 5, lead, {}));

    std::vector<std::string> rows;
    for (const auto& r : page.rows) rows.push_back(row_text(r));
    EXPECT_EQ(rows, (std::vector<std::string>{"see here", "- a", "bb cc", "here"}));
    // The space that begins " here" fell at the break and is not shown, so the second spot covers
    // only bytes 0 to 4 of row 3.
    EXPECT_EQ(page.links[0].spots, (std::vector<Spot>{{0, 4, 8}, {3, 0, 4}}));
    EXPECT_EQ(page.links[0].row, 3u);  // the last wrap that met it first sets its row
    // Here the space of " cc" is shown, in the middle of a row, so it belongs to the link: the
    // spot starts at byte 2, not 3.
    EXPECT_EQ(page.links[1].spots, (std::vector<Spot>{{2, 2, 5}}));
    EXPECT_EQ(page.links[1].row, 2u);
    ASSERT_EQ(page.texts.size(), 2u);
    EXPECT_EQ(page.texts[1].text, "- a bb cc here");
    // A seg is start in the text, length, row and start in the row. Bytes 3 and 9 of the text are
    // the spaces at the two breaks; they stay searchable but lie in no seg.
    EXPECT_EQ(page.texts[1].segs, (std::vector<Seg>{{0, 3, 1, 0}, {4, 5, 2, 0}, {10, 4, 3, 0}}));
    EXPECT_EQ(page.fault(), std::nullopt);

    // A wrap that shows nothing searchable adds its row but no text.
    page.add(wrap({}, 80, {}, {}));
    EXPECT_EQ(page.rows.size(), 5u);
    EXPECT_EQ(page.texts.size(), 2u);
}

// The index 0 is out of range on a page without links. `add` must stop the program there rather
// than write a spot to a link that does not exist.
TEST(PageAddDeathTest, APieceOfAMissingLinkIsAProgramError) {
    Page page;
    const std::vector<Piece> pieces = {piece("x", {}, 0)};
    EXPECT_DEATH(page.add(wrap(pieces, 80, {}, {})), "link the page does not have");
}

TEST(PageFind, MatchesAcrossRowsAndInHiddenSpaces) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t width;
        std::string query;
        // A hit is its stretches, each a row with a start and an end, then the row and column it
        // sits at. At width 7 "one two three" makes the rows "one two" and "three", so "two three"
        // covers {0, 4, 7} and {1, 0, 5}, while the space at byte 7 has no stretch and sits at row
        // 0, 7. "Ä" is two bytes, which is why the first "ÄRGER" ends at 6.
        std::vector<Hit> hits;
    } cases[] = {
        {"an empty query", "one two", 80, "", {}},
        {"case is ignored",
         "Ab AB ab",
         80,
         "ab",
         {{{{0, 0, 2}}, 0, 0}, {{{0, 3, 5}}, 0, 3}, {{{0, 6, 8}}, 0, 6}}},
        {"a match over a soft break: two stretches",
         "one two three",
         7,
         "two three",
         {{{{0, 4, 7}, {1, 0, 5}}, 0, 4}}},
        {"a match in the spaces of a break sits at the end of the seg before",
         "one two three",
         7,
         " ",
         {{{{0, 3, 4}}, 0, 3}, {{}, 0, 7}}},
        {"lower-case beyond ASCII", "ÄRGER ärger", 80, "ärger", {{{{0, 0, 6}}, 0, 0}, {{{0, 7, 13}}, 0, 7}}},
        {"a match inside a cut word", "abcdefgh", 3, "cdef", {{{{0, 2, 3}, {1, 0, 3}}, 0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paragraph(c.text, c.width).find(c.query), c.hits);
    }
}

TEST(PageFind, HitsOfAllTextsSortByRowAndColumn) {
    // Two table cells side by side, the right one laid out first: its hits come first only where they
    // stand first on screen.
    Page page;
    page.rows = {termkit::Line("a x  b x"), termkit::Line("x")};
    // This text is "b x", placed at offset 5 of row 0, so its "x" at byte 2 lands at 7. The other
    // text has its "x" at offset 2 of row 0 and at the start of row 1. Hits in the order of the
    // texts would begin with 7; sorted, they begin with 2.
    page.texts.push_back({"b x", {{0, 3, 0, 5}}});
    page.texts.push_back({"a x x", {{0, 3, 0, 0}, {4, 1, 1, 0}}});
    const auto hits = page.find("x");
    std::vector<std::pair<std::size_t, std::size_t>> at;
    for (const auto& h : hits) at.emplace_back(h.row, h.col);
    EXPECT_EQ(at, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {0, 7}, {1, 0}}));
}

TEST(PageFind, AMatchBeforeTheFirstSegSitsAtItsEnd) {
    Page page;
    page.rows = {termkit::Line("  ab")};
    // The seg covers only "ab", bytes 2 to 4 of the text, shown from offset 2 of the row. "xy" has
    // no seg before it to sit at, so it takes the end of the first one: 2 + 2 = 4.
    page.texts.push_back({"xyab", {{2, 2, 0, 2}}});
    EXPECT_EQ(page.find("xy"), (std::vector<Hit>{{{}, 0, 4}}));
}

TEST(PageFind, AsciiAndOtherTextsMatchAsTheirLowerCaseForms) {
    // The full lower-case comparison of `md::find_ranges` is the measure, whichever way a text is searched.
    struct Case {
        const char* text;
        const char* query;
    };
    // Some letters change their length in lower case: U+212A is three bytes and becomes the one
    // byte "k". Offsets found in lowered text therefore have to be brought back to the text as
    // shown.
    const Case cases[] = {
        {"aaaa", "aa"},
        {"ABab aB", "ab"},
        {"Ab", "AB"},
        {"x-Y_z", "-y_"},
        {"abc", "abcd"},
        {"\u212A", "k"},
        {"İi", "i"},
        {"Straße STRASSE", "straße"},
        {"plain ascii", "\u00e9"},
        {"caf\u00e9 CAF\u00c9", "\u00e9"},
        {"Kelvin \u212A k", "k"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        const Page page = paragraph(c.text, 80);
        std::vector<std::pair<std::size_t, std::size_t>> got, want;
        for (const Hit& h : page.find(c.query)) {
            // At width 80 these texts stay on one row without a break, so a hit is one stretch and
            // its row offsets equal the text offsets that `find_ranges` gives.
            ASSERT_EQ(h.stretches.size(), 1u);
            got.emplace_back(h.stretches[0].start, h.stretches[0].end);
        }
        for (const auto& [s, e] : ostrel_core::md::find_ranges(c.text, c.query))
            want.emplace_back(s.value(), e.value());
        EXPECT_EQ(got, want);
    }
}

TEST(Marks, OnlyTheRowsAskedFor) {
    // The list is in order of row and column, as `find` returns it. The hit on row 12 has no
    // stretches and so leaves no mark.
    const std::vector<Hit> hits = {
        {{{3, 10, 14}, {4, 12, 14}}, 3, 10},
        {{{4, 2, 4}}, 4, 2},
        {{{9, 5, 8}, {10, 0, 2}}, 9, 5},
        {{}, 12, 3},
        {{{30, 0, 1}}, 30, 0},
    };
    struct Case {
        const char* name;
        std::optional<std::size_t> current;
        std::size_t first;
        std::size_t end;
        // One list for each row from `first` up to but not including `end`, empty where nothing is
        // marked. For rows 3 and 4 the current hit 0 comes first in the list, but on row 4 its
        // mark at 12 sorts behind the mark at 2.
        std::vector<std::vector<Mark>> marks;
    } cases[] = {
        {"an end not past the first row", 0, 5, 5, {}},
        {"a hit on rows 9 and 10 marks row 10 only", std::nullopt, 10, 13, {{{0, 2, false}}, {}, {}}},
        {"marks of a row sort by start; the current hit's on every row",
         0,
         3,
         5,
         {{{10, 14, true}}, {{2, 4, false}, {12, 14, true}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marks(hits, c.current, c.first, c.end), c.marks);
    }
}

TEST(PageFault, NamesTheBrokenInvariant) {
    // Builds a new page on each call, so what one case spoils does not reach the next.
    const auto good = [] {
        Page p;
        p.rows = {termkit::Line("héllo"), termkit::Line("x")};
        // "héllo" is 6 bytes because "é" takes two, bytes 1 and 2. The first seg is therefore 6
        // long, byte 6 is the space of the break, and "x" is byte 7. An offset of 2 falls inside
        // "é", which the character boundary cases use.
        p.texts.push_back({"héllo x", {{0, 6, 0, 0}, {7, 1, 1, 0}}});
        p.links.push_back({{{0, 0, 6}}, target::Follow{"Note"}, 0});
        p.line_rows = {{0, 0}, {3, 1}};
        return p;
    };
    // The page must be in order before it is spoiled, or a case could pass on a fault that was
    // there from the start.
    ASSERT_EQ(good().fault(), std::nullopt);
    struct Case {
        const char* name;
        void (*spoil)(Page&);
        std::string says;
    } cases[] = {
        {"seg bytes differ", [](Page& p) { p.texts[0].text[7] = 'y'; }, "bytes differ"},
        {"seg inside a character", [](Page& p) { p.texts[0].segs[0].len = 2; },
         "not on a character boundary"},
        {"seg past its row", [](Page& p) { p.texts[0].segs[1].col = 1; }, "past the end of its row"},
        {"seg on no row", [](Page& p) { p.texts[0].segs[1].row = 2; }, "no such row"},
        {"segs overlap", [](Page& p) { p.texts[0].segs[1].start = 5; }, "overlaps"},
        {"text without segs", [](Page& p) { p.texts[0].segs.clear(); }, "has no segs"},
        {"spot inside a character", [](Page& p) { p.links[0].spots[0].end = 2; },
         "not on a character boundary"},
        {"spot past its row", [](Page& p) { p.links[0].spots[0].end = 7; }, "outside its row"},
        {"line_rows going back", [](Page& p) { p.line_rows[1].line = 0; }, "does not ascend"},
        {"a control character in a row",
         [](Page& p) {
             p.rows = {termkit::Line("héllo"), termkit::Line("\x1B")};
         },
         "control character U+001B"},
        {"an ill-formed byte in a row",
         [](Page& p) {
             p.rows = {termkit::Line("héllo"), termkit::Line("\xFF")};
         },
         "ill-formed byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page p = good();
        c.spoil(p);
        const auto fault = p.fault();
        ASSERT_TRUE(fault);
        // In the last two cases the changed row also no longer agrees with its text, which still
        // says "x"; the message must name the bad character or byte all the same.
        EXPECT_NE(fault->find(c.says), std::string::npos) << *fault;
    }
}

}  // namespace page_test
}  // namespace ostrel_tui::read
