/*
 * Checks how one laid-out line is cut into segments that fit the page, and how a segment is
 * written as a PDF string. Cutting has two stages: first by a count of characters derived from
 * size, face and indent, then by real glyph widths for segments that are still too wide. The tests
 * take the stages in that order, using narrow letters to see the first alone and wide ones to
 * force the second.
 */
#include "ostrel_core/export/wrap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/export/winansi.hpp"

namespace wrap_test {

namespace ex = ostrel_core::export_;
using ex::Face;
using ex::Line;

std::string times(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(ExportWrap, CharactersPerSegment) {
    struct Case {
        const char* label;
        Line line;
        std::size_t n;
    } cases[] = {
        {"body", {"", 11, 0, Face::Regular, 2}, 84},
        {"bullet at level 0", {"", 11, 8, Face::Regular, 2}, 83},
        {"quote", {"", 11, 16, Face::Regular, 2}, 81},
        {"code", {"", 9.5F, 12, Face::Mono, 0}, 82},
        {"title", {"", 22, 0, Face::Bold, 0}, 42},
        {"heading 1", {"", 18, 0, Face::Bold, 10}, 51},
        {"heading 2", {"", 15.5F, 0, Face::Bold, 10}, 59},
        {"heading 3", {"", 13.5F, 0, Face::Bold, 10}, 68},
        {"heading 4", {"", 12, 0, Face::Bold, 10}, 77},
        {"an indent past the width", {"", 11, 900, Face::Regular, 2}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ex::wrap_chars(c.line), c.n);
    }
}

// Narrow letters ("i", "l", "j") keep every segment within the width, so these are the counted segments.
TEST(ExportWrap, SegmentsByCount) {
    // In the row with several spaces the break after "i  i" drops one space. The 82 letters and
    // two of the three spaces then fill 84 characters exactly, the third space falls at the break
    // and is dropped, and "j" stands alone. An empty line still gives one empty segment, so it
    // keeps its place on the page.
    struct Case {
        const char* label;
        Line line;
        std::vector<std::string> segments;
    } cases[] = {
        {"empty", {"", 11, 0, Face::Regular, 2}, {""}},
        {"empty code", {"", 9.5F, 12, Face::Mono, 0}, {""}},
        {"a long word is cut at n, its last part joined by the next words",
         {times("i", 90) + " jj ll", 11, 0, Face::Regular, 2},
         {times("i", 84), "iiiiii jj ll"}},
        {"several spaces survive inside, vanish at a segment's start",
         {"i  i " + times("l", 82) + "   j", 11, 0, Face::Regular, 2},
         {"i  i", times("l", 82) + "  ", "j"}},
        {"code is cut hard",
         {times("x", 200), 9.5F, 12, Face::Mono, 0},
         {times("x", 82), times("x", 82), times("x", 36)}},
        {"characters, not bytes",
         {times("\xC3\xAF", 85), 11, 0, Face::Regular, 2},
         {times("\xC3\xAF", 84), "\xC3\xAF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ex::wrap(c.line), c.segments);
    }
}

// Counting characters lets capitals and wide letters run past the right margin: such segments are cut
// again by the fonts' glyph widths, at the last space that fits, else where the room ends.
TEST(ExportWrap, WideSegmentsAreCutByGlyphWidths) {
    // The row with spaces breaks after ten words: these take about 443 points, and an eleventh
    // would bring them to some 487. The space at the break is dropped, the one at the very end
    // stays. An indent of 100 leaves 383 points, room for 36 of the 10.4 point letters. At an
    // indent of 480 one letter is already too wide, yet each segment takes one, since otherwise
    // the loop would not end.
    struct Case {
        const char* label;
        Line line;
        std::vector<std::string> segments;
    } cases[] = {
        // 46 "W" at 11 points take 477.7 of the 483 points; 84 would take 872.
        {"capitals without spaces",
         {times("W", 84), 11, 0, Face::Regular, 2},
         {times("W", 46), times("W", 38)}},
        {"capitals with spaces: at the last space that fits",
         {times("WWWW ", 16), 11, 0, Face::Regular, 2},
         {times("WWWW ", 9) + "WWWW", times("WWWW ", 6)}},
        // Bold "M" at 22 points is 18.3 points wide: 26 fit the title's width.
        {"a bold title", {times("M", 42), 22, 0, Face::Bold, 0}, {times("M", 26), times("M", 16)}},
        {"the room shrinks with the indent",
         {times("W", 50), 11, 100, Face::Regular, 2},
         {times("W", 36), times("W", 14)}},
        {"signs the fonts lack are measured as \"?\"",
         {times("\xE2\x86\x92", 84), 11, 0, Face::Regular, 2},
         {times("\xE2\x86\x92", 78), times("\xE2\x86\x92", 6)}},
        {"a room smaller than one glyph still moves on", {"WW", 11, 480, Face::Regular, 2}, {"W", "W"}},
        {"no room at all: the counted segments stay",
         {times("W", 12), 11, 483, Face::Regular, 2},
         {times("W", 10), "WW"}},
        {"ordinary text is not touched",
         {"the quick brown fox jumps over the lazy dog and keeps running until the line ends", 11, 0,
          Face::Regular, 2},
         {"the quick brown fox jumps over the lazy dog and keeps running until the line ends"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto got = ex::wrap(c.line);
        EXPECT_EQ(got, c.segments);
        // Without any room the segments are cut by count alone, so there is no width to hold them
        // to.
        if (c.line.indent >= 483) continue;
        for (const std::string& s : got) {
            // The ten points of slack are for the row with 3 points of room, whose single letter
            // takes about 10.4 and must pass against 13.
            EXPECT_LE(ex::text_width(s, c.line.face, c.line.size), std::max(1.0F, 483 - c.line.indent) + 10);
        }
    }
}

// Parentheses and backslashes get a backslash, since they would otherwise end the string or start
// an escape. A tab becomes a space, and characters above ASCII are written as the three octal
// digits of their WinAnsi code, so the output stays plain ASCII. What has no code becomes one "?"
// for each character, not for each byte: the last row has 13 bytes but eight question marks.
TEST(ExportWrap, PdfStrings) {
    struct Case {
        std::string text;
        std::string written;
    } cases[] = {
        {"plain (x) \\ y", "(plain \\(x\\) \\\\ y)"},
        {"\t\xC3\xA9\xC2\xA0\xC3\xBF", "( \\351\\240\\377)"},
        {"\xE2\x80\x93\xE2\x80\x94\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\xA6"
         "\xE2\x82\xAC"
         "\xE2\x84\xA2",
         "(\\226\\227\\221\\222\\223\\224\\225\\205\\200\\231)"},
        // The rest of WinAnsi 0x80-0x9F: the fonts have these glyphs, so they are not "?".
        {"\xC5\xA0\xC5\x93\xC5\xB8\xE2\x80\xA0\xE2\x80\xB0\xC6\x92\xE2\x80\xB9\xE2\x80\xBA\xC5\xBD\xCB\x86"
         "\xCB\x9C",
         "(\\212\\234\\237\\206\\211\\203\\213\\233\\216\\210\\230)"},
        {"\xE2\x86\x92\xE2\x9C\x93\x01\x7F\xC2\x85\xC2\x9F\xFF\xE4\xB8\xAD", "(" + std::string(8, '?') + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        // Adds to the end of the given string and writes the enclosing parentheses itself.
        ex::append_pdf_string(out, c.text);
        EXPECT_EQ(out, c.written);
    }
}

}  // namespace wrap_test
