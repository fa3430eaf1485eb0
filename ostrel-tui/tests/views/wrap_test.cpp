/*
 * Checks `wrap`, which lays styled and linked pieces of text into rows of a given width, under a
 * lead for the first row and another for the rows after it. Its result holds the drawn lines, the
 * unbroken text, segs that map that text to the rows, and the spots and first rows of links. The
 * early tests fix these by hand on small inputs. The last one compares `wrap` on random input with
 * `wrap_by_glyph`, a slower and simpler version of the same rules built on `Rows`, so a change to
 * the rules has to be made in both.
 */
#include "ostrel_tui/read/wrap.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ostrel_tui::read {
namespace wrap_test {

using termkit::Span;
using termkit::Style;

const Style bold = Style{}.added(termkit::Modifier::Bold);

std::vector<std::string> row_texts(const Wrapped& w) {
    std::vector<std::string> out;
    for (const auto& line : w.lines) out.push_back(row_text(line));
    return out;
}

// The rows show what is drawn, leads included. Some literals are split in two because a hex escape
// swallows the hex digits after it: `\x85` followed directly by `c` would be read as one escape.
TEST(Wrap, EdgeList) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        // Counts screen columns and includes the lead. It is a wish rather than a hard limit: a
        // row takes at least one glyph of a word even when that does not fit, so width 0 still
        // ends, with one glyph per row.
        std::size_t width;
        std::vector<Span> first;
        std::vector<Span> continuation;
        std::vector<std::string> rows;
        // The text as if it had not been broken: the first lead and the pieces, without
        // continuation leads. Spaces dropped at a break remain here (`ab   cd`), whereas those
        // around the whole text are gone.
        std::string text;
    } cases[] = {
        {"three words, the third on a row of its own",
         {piece("one two three", {})},
         7,
         {},
         {},
         {"one two", "three"},
         "one two three"},
        {"spaces around the text are dropped, not shown",
         {piece("  one two  ", {})},
         3,
         {},
         {},
         {"one", "two"},
         "one two"},
        {"spaces around the text at a wide width",
         {piece("  one two  ", {})},
         80,
         {},
         {},
         {"one two"},
         "one two"},
        {"a long word is cut between clusters; the continuation lead counts",
         {piece("abcdefghijkl", {})},
         5,
         {},
         {Span("  ")},
         {"abcde", "  fgh", "  ijk", "  l"},
         "abcdefghijkl"},
        {"a word that fills the rest of the row stays", {piece("ab cd", {})}, 5, {}, {}, {"ab cd"}, "ab cd"},
        {"the first lead counts against the width",
         {piece("ab cd", {})},
         6,
         {Span("> ")},
         {Span("| ")},
         {"> ab", "| cd"},
         "> ab cd"},
        {"no pieces: the first lead alone", {}, 10, {Span("- "), Span("x")}, {}, {"- x"}, "- x"},
        {"no pieces and no lead: one empty row", {}, 10, {}, {}, {""}, ""},
        {"only spaces: one empty row", {piece("   ", {})}, 10, {}, {}, {""}, ""},
        {"control characters are spaces; U+0085 takes one byte",
         {piece("a\tb\xC2\x85"
                "c",
                {})},
         80,
         {},
         {},
         {"a b c"},
         "a b c"},
        {"ill-formed bytes become U+FFFD",
         {piece("a\xFF"
                "b",
                {})},
         80,
         {},
         {},
         {"a\uFFFD"
          "b"},
         "a\uFFFD"
         "b"},
        {"a control character in a lead is a space",
         {piece("x", {})},
         80,
         {Span("\x1B[2J")},
         {},
         {" [2Jx"},
         " [2Jx"},
        {"width 0: one glyph per row", {piece("ab c", {})}, 0, {}, {Span(" ")}, {"a", " b", " c"}, "ab c"},
        {"wide glyphs at width 1 each get a row", {piece("日本", {})}, 1, {}, {}, {"日", "本"}, "日本"},
        {"a wide glyph after a lead wider than the row stays with it",
         {piece("日本", {})},
         2,
         {Span(">>")},
         {},
         {">>日", "本"},
         ">>日本"},
        {"a cluster is never split, even across pieces",
         {piece("ae", {}), piece("\u0301b", {})},
         2,
         {},
         {},
         {"ae\u0301", "b"},
         "ae\u0301b"},
        {"several spaces between words go with the break",
         {piece("ab   cd", {})},
         4,
         {},
         {},
         {"ab", "cd"},
         "ab   cd"},
        {"a no-break space is no space",
         {piece("ab\u00A0cd", {})},
         3,
         {},
         {},
         {"ab\u00A0", "cd"},
         "ab\u00A0cd"},
        {"a word longer than the row after a word starts a row of its own",
         {piece("a bcdefg", {})},
         4,
         {},
         {},
         {"a", "bcde", "fg"},
         "a bcdefg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Wrapped w = wrap(c.pieces, c.width, c.first, c.continuation);
        EXPECT_EQ(row_texts(w), c.rows);
        EXPECT_EQ(w.text, c.text);
    }
}

TEST(Wrap, SegsLeaveOutTheSpacesOfABreak) {
    const std::vector<Piece> pieces = {piece("one two three", {})};
    const Wrapped w = wrap(pieces, 7, {}, {});
    // A seg reads as start in the text, length, row, start in the row. The space at byte 7 lies at
    // the break, so it belongs to neither seg and the second starts at 8.
    EXPECT_EQ(w.segs, (std::vector<Seg>{{0, 7, 0, 0}, {8, 5, 1, 0}}));

    // The first lead's text opens the text and its seg; the continuation lead is only on the rows.
    const std::vector<Span> first = {Span("• ")}, cont = {Span("  ")};
    const Wrapped led = wrap(pieces, 9, first, cont);
    EXPECT_EQ(row_texts(led), (std::vector<std::string>{"• one two", "  three"}));
    EXPECT_EQ(led.text, "• one two three");
    // Bytes again: `•` takes three, so the lead is 4 bytes but 2 columns. The first seg is 4 + 7 =
    // 11 long, and the second starts at byte 2 of its row, behind the continuation lead.
    EXPECT_EQ(led.segs, (std::vector<Seg>{{0, 11, 0, 0}, {12, 5, 1, 2}}));
}

TEST(Wrap, RunsMergeByStyleAndSpotsByLink) {
    // Runs and spots are divided independently: a change of style starts a new run, a change of
    // link a new spot. A spot reads as link, row, start, end, with the end one past the last byte.
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<Span> first;
        std::vector<Span> runs;
        std::vector<WrapSpot> spots;
    } cases[] = {
        {"equal styles, no links: one run", {piece("ab", {}), piece("cd", {})}, {}, {Span("abcd")}, {}},
        {"equal styles, two links: one run, two spots",
         {piece("ab", {}, 0), piece("cd", {}, 1)},
         {},
         {Span("abcd")},
         {{0, 0, 0, 2}, {1, 0, 2, 4}}},
        {"one link over two pieces of other styles: two runs, one spot",
         {piece("ab", {}, 3), piece("cd", bold, 3)},
         {},
         {Span("ab"), Span("cd", bold)},
         {{3, 0, 0, 4}}},
        {"a glyph merges into the lead's last run of its style",
         {piece("x", bold)},
         {Span("- "), Span("*", bold)},
         {Span("- "), Span("*x", bold)},
         {}},
        {"an RGB colour differs from another",
         {piece("a", Style{}.with_fg(termkit::Color::rgb(1, 2, 3))),
          piece("b", Style{}.with_fg(termkit::Color::rgb(1, 2, 4)))},
         {},
         {Span("a", Style{}.with_fg(termkit::Color::rgb(1, 2, 3))),
          Span("b", Style{}.with_fg(termkit::Color::rgb(1, 2, 4)))},
         {}},
        {"a removed modifier differs from none",
         {piece("a", {}), piece("b", Style{}.removed(termkit::Modifier::Dim))},
         {},
         {Span("a"), Span("b", Style{}.removed(termkit::Modifier::Dim))},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Wrapped w = wrap(c.pieces, 80, c.first, {});
        ASSERT_EQ(w.lines.size(), 1u);
        EXPECT_EQ(w.lines[0].spans, c.runs);
        EXPECT_EQ(w.spots, c.spots);
    }
}

TEST(Wrap, LinkOverTwoRows) {
    // A link that starts with a space: the space is part of its spot on the row before the break only
    // when it is shown; its first row is the row of its first word glyph.
    const std::vector<Piece> pieces = {piece("aaaa", {}), piece(" bb cc dd", bold, 0), piece(" e", {}, 1)};
    // After `aaaa` the next word would need 4 + 1 + 2 = 7 columns, so the row breaks and the
    // link's leading space is not drawn. The link's first row is thus 1, though its piece begins
    // with that space on row 0.
    const Wrapped w = wrap(pieces, 6, {}, {});
    EXPECT_EQ(row_texts(w), (std::vector<std::string>{"aaaa", "bb cc", "dd e"}));
    EXPECT_EQ(w.firsts, (std::vector<WrapFirst>{{0, 1}, {1, 2}}));
    // A link that runs over a break gets one spot per row. Link 1 starts at 2 because its leading
    // space is drawn there, after `dd`.
    EXPECT_EQ(w.spots, (std::vector<WrapSpot>{{0, 1, 0, 5}, {0, 2, 0, 2}, {1, 2, 2, 4}}));

    // At a wide width the leading space is shown and belongs to the link's spot.
    const Wrapped wide = wrap(pieces, 80, {}, {});
    EXPECT_EQ(wide.firsts, (std::vector<WrapFirst>{{0, 0}, {1, 0}}));
    EXPECT_EQ(wide.spots, (std::vector<WrapSpot>{{0, 0, 4, 13}, {1, 0, 13, 15}}));
}

TEST(Wrap, LinkMetAgainIsRegisteredOnce) {
    const std::vector<Piece> pieces = {piece("a", {}, 0), piece(" b", {}, 1), piece(" c", {}, 0)};
    const Wrapped w = wrap(pieces, 2, {}, {});
    EXPECT_EQ(row_texts(w), (std::vector<std::string>{"a", "b", "c"}));
    // Link 0 comes back on row 2 without a second entry, so its first row stays 0.
    EXPECT_EQ(w.firsts, (std::vector<WrapFirst>{{0, 0}, {1, 1}}));

    // Many links, each met twice: still one first row each, the one of its first word.
    std::vector<Piece> many;
    for (std::size_t round = 0; round < 2; ++round) {
        for (std::size_t link = 0; link < 40; ++link) many.push_back(piece("w ", {}, link));
    }
    const Wrapped m = wrap(many, 4, {}, {});
    ASSERT_EQ(m.firsts.size(), 40u);
    // Two words fit a row of 4 (`w w` is 3, a third would make 5), so link n first appears on row
    // n / 2. The second round begins on row 20 and must change nothing.
    for (std::size_t link = 0; link < 40; ++link) EXPECT_EQ(m.firsts[link], (WrapFirst{link, link / 2}));
}

// The wrap laid glyph by glyph, each one through `Rows::put`: the plain form of the rules `wrap` keeps.
Wrapped wrap_by_glyph(std::span<const Piece> pieces, std::size_t width, std::span<const Span> first,
                      std::span<const Span> continuation) {
    // The pieces are joined before glyphs are looked for, so that a letter and a combining mark
    // from two pieces make one glyph. `ends` is measured on the joined text, since the shown form
    // of a piece can differ in length from the piece: a bad byte becomes the three bytes of
    // U+FFFD.
    std::string joined;
    std::vector<std::size_t> ends;
    for (const Piece& p : pieces) {
        shown_into(joined, p.text);
        ends.push_back(joined.size());
    }
    const std::vector<Glyph> gs = glyphs(joined);
    // The length test matters: a space carrying a combining mark is a longer cluster and counts as
    // part of a word, and so does a no-break space, which is two bytes.
    const auto is_space = [&](const Glyph& g) { return g.end - g.start == 1 && joined[g.start] == ' '; };
    Rows rows(pieces, joined, ends, first, continuation);
    bool has_word = false;
    std::size_t i = 0;
    while (i < gs.size()) {
        std::size_t spaces = i;
        while (i < gs.size() && is_space(gs[i])) ++i;
        // Trailing spaces end the loop before they are put or skipped, so they reach neither the
        // rows nor the text.
        if (i == gs.size()) break;
        // Empties the run of spaces before the first word, which drops leading spaces in the same
        // way.
        if (!has_word) spaces = i;
        std::size_t word_end = i;
        std::size_t word_width = 0;
        while (word_end < gs.size() && !is_space(gs[word_end])) word_width += gs[word_end++].width;
        // Breaks only between words: before the first one the row holds no more than the lead, and
        // breaking there would leave the lead alone. For `one two three` at 7, `two` gives 3 + 1 +
        // 3 = 7 and stays, while `three` gives 5 + 1 + 7 = 13 and breaks.
        if (has_word && word_width + (i - spaces) + rows.row_width() > width) {
            rows.break_row();
            // Skipped rather than forgotten: these spaces are on no row but still count in the
            // text.
            for (std::size_t k = spaces; k < i; ++k) rows.skip(gs[k].start, gs[k].end);
        } else {
            for (std::size_t k = spaces; k < i; ++k) rows.put(gs[k], false);
        }
        // Put without looking at the width, so that each pass lays something even if the lead
        // already fills the row.
        rows.put(gs[i], true);
        for (std::size_t k = i + 1; k < word_end; ++k) {
            // Cuts a word too long for its row. The glyph is put straight after the break, again
            // without a check, so no row is left with a lead alone. At width 5 with a continuation
            // lead of 2, twelve letters fall into 5, 3, 3 and 1.
            if (rows.row_width() + gs[k].width > width) rows.break_row();
            rows.put(gs[k], true);
        }
        has_word = true;
        i = word_end;
    }
    return std::move(rows).finish();
}

TEST(Wrap, LaysRunsAsGlyphByGlyph) {
    // Random pieces of ASCII words, runs of spaces, wide and combining characters, controls and bad
    // bytes, in two styles and three links, under leads, at widths from 0 up: `wrap` lays plain text a
    // run at a time and must give what laying each glyph in turn gives.
    static constexpr std::string_view bits[] = {
        "a",  "word", "longerword",           " ",      "   ", "\u65E5", "e\u0301", "\u0301", "\u0600",
        "\t", "\xFF", "\U0001F44D\U0001F3FD", "\u00A0", "-",   ".",      "x",
    };
    const std::vector<Span> leads[] = {{}, {Span("> ")}, {Span("\u65E5")}, {Span("- "), Span("*", bold)}};
    // A fixed seed, and plain remainders instead of the library's distributions, whose results may
    // differ between implementations: a failing round fails again on the next run.
    std::mt19937 rng(34);
    for (int round = 0; round < 3000; ++round) {
        std::vector<Piece> pieces;
        for (std::size_t n = rng() % 6; n > 0; --n) {
            std::string text;
            for (std::size_t k = rng() % 8; k > 0; --k) text += bits[rng() % std::size(bits)];
            // Values 0 to 2 are links and 3 means none. It is drawn in a statement of its own
            // because the order in which arguments are evaluated is unspecified, and two draws
            // inside the call below could swap.
            const std::size_t link = rng() % 4;
            pieces.push_back(piece(text, rng() % 2 ? bold : Style{},
                                   link == 3 ? std::nullopt : std::optional<std::size_t>(link)));
        }
        // From 0 to 13, so some rows are narrower than a wide glyph or than the lead itself.
        const std::size_t width = rng() % 14;
        const std::vector<Span>& first = leads[rng() % std::size(leads)];
        const std::vector<Span>& continuation = leads[rng() % std::size(leads)];
        std::string shown_pieces;
        for (const Piece& p : pieces) shown_pieces += "[" + p.text + "]";
        SCOPED_TRACE(shown_pieces + " at width " + std::to_string(width));

        const Wrapped got = wrap(pieces, width, first, continuation);
        const Wrapped want = wrap_by_glyph(pieces, width, first, continuation);
        // Fatal checks: the first round that differs ends the test, and the trace shows its pieces
        // and width. The leads are not in the trace.
        ASSERT_EQ(got.lines, want.lines);
        ASSERT_EQ(got.text, want.text);
        ASSERT_EQ(got.segs, want.segs);
        ASSERT_EQ(got.spots, want.spots);
        ASSERT_EQ(got.firsts, want.firsts);
    }
}

}  // namespace wrap_test
}  // namespace ostrel_tui::read
