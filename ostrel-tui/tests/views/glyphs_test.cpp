#include "ostrel_tui/read/glyphs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_tui/read/page.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {
namespace glyphs_test {

using termkit::Span;
using termkit::Style;

TEST(Glyphs, ControlClustersHaveNoGlyph) {
    struct Case {
        std::string text;
        std::vector<Glyph> glyphs;
        std::size_t cols;
    } cases[] = {
        {"ab", {{0, 1, 1}, {1, 2, 1}}, 2},
        {"a\tb", {{0, 1, 1}, {2, 3, 1}}, 2},
        {"a\r\nb", {{0, 1, 1}, {3, 4, 1}}, 2},
        {"\x1B[1m", {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}}, 3},
        {"x\xC2\x85y", {{0, 1, 1}, {3, 4, 1}}, 2},
        {"e\u0301日", {{0, 3, 1}, {3, 6, 2}}, 3},
        {"\u0301", {{0, 2, 0}}, 0},
        {"👍🏽!", {{0, 8, 2}, {8, 9, 1}}, 3},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(glyphs(c.text), c.glyphs);
        EXPECT_EQ(cols(c.text), c.cols);
    }
}

// The runs read one byte at a time, as `glyphs` gives the glyphs of the same text; each glyph with
// whether it is a space (a run of spaces), plain ASCII (a run of it) or neither (a cluster).
std::vector<std::pair<Glyph, GlyphRun::Kind>> run_glyphs(std::string_view text) {
    std::vector<GlyphRun> runs;
    glyph_runs_into(runs, text);
    std::vector<std::pair<Glyph, GlyphRun::Kind>> out;
    for (const GlyphRun& r : runs) {
        if (r.kind == GlyphRun::Kind::cluster) {
            out.push_back({{r.start, r.end, r.width}, r.kind});
            continue;
        }
        for (std::size_t at = r.start; at < r.end; ++at) out.push_back({{at, at + 1, 1}, r.kind});
    }
    return out;
}

std::vector<std::pair<Glyph, GlyphRun::Kind>> kinded_glyphs(std::string_view text) {
    std::vector<std::pair<Glyph, GlyphRun::Kind>> out;
    for (const Glyph& g : glyphs(text)) {
        const bool ascii = g.end - g.start == 1 && static_cast<unsigned char>(text[g.start]) < 0x7F;
        const auto kind = !ascii                 ? GlyphRun::Kind::cluster
                          : text[g.start] == ' ' ? GlyphRun::Kind::spaces
                                                 : GlyphRun::Kind::ascii;
        out.push_back({g, kind});
    }
    return out;
}

TEST(GlyphRuns, MergeOneByteGlyphsAndSplitAtSpaces) {
    using K = GlyphRun::Kind;
    struct Case {
        std::string text;
        std::vector<GlyphRun> runs;
    } cases[] = {
        {"ab  c", {{0, 2, 2, K::ascii}, {2, 4, 2, K::spaces}, {4, 5, 1, K::ascii}}},
        // The letter before a combining mark is part of the mark's cluster, not of the run.
        {"abe\u0301 x",
         {{0, 2, 2, K::ascii}, {2, 5, 1, K::cluster}, {5, 6, 1, K::spaces}, {6, 7, 1, K::ascii}}},
        // So is a space before one: it is no space of a break.
        {"a \u0301b", {{0, 1, 1, K::ascii}, {1, 4, 1, K::cluster}, {4, 5, 1, K::ascii}}},
        // A character before one it does not join with is a glyph of its own, in the run before it.
        {"ab\u65E5", {{0, 2, 2, K::ascii}, {2, 5, 2, K::cluster}}},
        {"  \u65E5", {{0, 2, 2, K::spaces}, {2, 5, 2, K::cluster}}},
        // A control has no glyph and ends the run; the run after it is a new one.
        {"ab\tcd", {{0, 2, 2, K::ascii}, {3, 5, 2, K::ascii}}},
        {"a\x7F", {{0, 1, 1, K::ascii}}},
        {"\u65E5\u672C a",
         {{0, 3, 2, K::cluster}, {3, 6, 2, K::cluster}, {6, 7, 1, K::spaces}, {7, 8, 1, K::ascii}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<GlyphRun> runs;
        glyph_runs_into(runs, c.text);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(GlyphRuns, ReadByteByByteAreTheGlyphs) {
    // Random texts of ASCII, spaces, controls, wide and combining characters, a prepended mark, a
    // joiner and bad bytes, next to one another in every order.
    static constexpr std::string_view bits[] = {
        "a",
        "Zq",
        " ",
        "  ",
        "!",
        "\t",
        "\r\n",
        "\x7F",
        "\u65E5",
        "e\u0301",
        "\u0301",
        "\u0600",
        "\u200D",
        "\U0001F44D\U0001F3FD",
        "\u00A0",
        "\xFF",
        "\xC2\x85",
        "\xE2\x80",
        "~",
        "\u00E4",
        "\u00DF",
        "\u00AD",
        "\uFFFD",
        "\u1100\u1161",
        "\uAC00",
        "\u0915\u094D\u0937",
        "\u0E01\u0E33",
        "\u2764\uFE0F",
        "\U0001F468\u200D\U0001F469",
        "\U0001F1E9\U0001F1EA",
    };
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (std::size_t n = rng() % 12; n > 0; --n) text += bits[rng() % std::size(bits)];
        SCOPED_TRACE(text);
        ASSERT_EQ(run_glyphs(text), kinded_glyphs(text));
    }
}

TEST(GlyphRuns, CharactersOfThePlaneBetweenAscii) {
    // Characters of the Basic Multilingual Plane with printable ASCII on both sides: what is worked out
    // once per character must be what the cluster tables say. Every one below U+3000 (the alphabets,
    // their marks, Hangul jamo), every 16th above.
    std::mt19937 rng(5);
    for (char32_t c = 0xA0; c <= 0xFFFF; c += c < 0x3000 ? 1 : 16) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string text(1, static_cast<char>(0x20 + rng() % 95));
        termkit::append_utf8(text, c);
        text += static_cast<char>(0x20 + rng() % 95);
        SCOPED_TRACE(static_cast<unsigned>(c));
        ASSERT_EQ(run_glyphs(text), kinded_glyphs(text));
    }
}

TEST(Shown, ControlsBecomeSpacesAndBadBytesReplacementCharacters) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain ü 日", "plain ü 日"},
        {"a\tb\nc\rd\x7F"
         "e",
         "a b c d e"},
        {"\x1B]52;c;eA==\x07", " ]52;c;eA== "},
        {"\xC2\x85\xC2\x9B"
         "x",
         "  x"},
        {"\xC2\xA0", "\xC2\xA0"},
        {"a\xFF\xC3", "a\uFFFD\uFFFD"},
        {"\xE2\x80", "\uFFFD"},  // one for the cut-off sequence (once one per byte)
        // Long plain stretches, with what must change past their eighth byte.
        {"abcdefgh ijklmnop\x1Bqrstuvwxyz", "abcdefgh ijklmnop qrstuvwxyz"},
        {"0123456789abcdef\x7F", "0123456789abcdef "},
        {"0123456789abcd\xFF\xC3\xBC", "0123456789abcd\uFFFD\u00FC"},
        {"01234567\xC2\x85", "01234567 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown(c.text), c.shown);
    }
    EXPECT_EQ(shown_char(U'\u0085'), U' ');
    EXPECT_EQ(shown_char(U'\u00A0'), U'\u00A0');
}

TEST(PiecesWidth, MeasuresTheJoinedShownText) {
    // A combining mark in the next piece joins the cluster before it; a tab counts as the space it shows.
    const std::vector<Piece> pieces = {piece("e", {}), piece("\u0301\t", {}), piece("日", {})};
    EXPECT_EQ(pieces_width(pieces), 4u);
}

TEST(FitKept, CutsToExactlyTheWidth) {
    const Style bold = Style{}.added(termkit::Modifier::Bold);
    struct Case {
        const char* name;
        std::vector<Span> runs;
        std::size_t width;
        std::vector<Span> fitted;
        std::size_t kept;
    } cases[] = {
        {"cut in the second run", {Span("abc"), Span("def", bold)}, 4, {Span("abc"), Span("d", bold)}, 4},
        {"padded with an unstyled run",
         {Span("abc"), Span("def", bold)},
         8,
         {Span("abc"), Span("def", bold), Span("  ")},
         6},
        {"later runs stay, empty, with their styles",
         {Span("abc"), Span("de", bold), Span("f")},
         2,
         {Span("ab"), Span("", bold), Span("")},
         2},
        {"a wide glyph that would pass the width goes; the gap is padded",
         {Span("a日")},
         2,
         {Span("a"), Span(" ")},
         1},
        {"width 0", {Span("ab")}, 0, {Span("")}, 0},
        {"a control character takes the column of its space",
         {Span("a\x1B"
               "b")},
         2,
         {Span("a ")},
         2},
        {"U+0085 is kept as a one-byte space",
         {Span("\xC2\x85"
               "ab")},
         5,
         {Span(" ab"), Span("  ")},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Kept k = fit_kept(c.runs, c.width);
        EXPECT_EQ(k.runs, c.fitted);
        EXPECT_EQ(k.kept, c.kept);
    }
}

}  // namespace glyphs_test
}  // namespace ostrel_tui::read
