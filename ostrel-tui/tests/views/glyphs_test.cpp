#include "ostrel_tui/views/glyphs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_tui/views/page.hpp"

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
        {"\xE2\x80", "\uFFFD\uFFFD"},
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
