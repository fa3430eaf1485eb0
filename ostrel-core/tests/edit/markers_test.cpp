/*
 * Pins down how a line is taken apart and how positions are converted, which editing operations
 * build on. Two splitters with different rules are covered: split_marker treats headings and
 * quotes as markers, while line_parts sets the quote prefix apart and looks for list markers only.
 * The remaining tests cover lines to leave alone, the line around a position, and the mapping
 * between characters and bytes.
 */
#include "ostrel_core/edit/markers.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/edit/positions.hpp"

namespace markers_test {

using namespace ostrel_core::edit;

TEST(SplitMarker, FirstMatchingRuleGivesTheMarker) {
    struct Case {
        const char* line;
        const char* indent;
        const char* marker;
        const char* rest;
    };
    // The order of the rules matters: a task also begins like a bullet, so the longer form has to
    // win. Without a space after the box, "- [x]t" falls back to the bullet and the box stays in
    // the rest. Numbers here have at most three digits and a dot.
    const Case cases[] = {
        {"  ### x", "  ", "### ", "x"},
        {"###### six", "", "###### ", "six"},
        {"####### seven", "", "", "####### seven"},
        {"#x", "", "", "#x"},
        {"- [x] t", "", "- [x] ", "t"},
        {"* [ ]\tt", "", "* [ ]\t", "t"},
        {"- [x]", "", "- [x]", ""},
        {"- [x]t", "", "- ", "[x]t"},
        {"- a", "", "- ", "a"},
        {"> q", "", "> ", "q"},
        {"+ a", "", "+ ", "a"},
        {"123. a", "", "123. ", "a"},
        {"1234. a", "", "", "1234. a"},
        {"1) a", "", "", "1) a"},
        {"\u00A0\t- a", "\u00A0\t", "- ", "a"},
        {"plain", "", "", "plain"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SplitLine got = split_marker(c.line);
        EXPECT_EQ(got.indent, c.indent);
        EXPECT_EQ(got.marker, c.marker);
        EXPECT_EQ(got.rest, c.rest);
    }
}

TEST(KeepLine, BlankTableRowsAndBreaks) {
    struct Case {
        const char* line;
        bool keep;
    };
    // A break needs three or more characters of one kind, with spaces counted: "-- " is kept and
    // "--" is not. An empty line is kept, but one of spaces alone is not.
    const Case cases[] = {
        {"", true},    {"| a | b |", true}, {"---", true},  {"- - -", true}, {"***", true},   {"___", true},
        {"-- ", true}, {"--", false},       {"-*-", false}, {"- a", false},  {"text", false}, {"   ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(keep_line(c.line), c.keep);
    }
}

TEST(LineParts, QuoteIndentationAndListMarker) {
    struct Case {
        const char* line;
        const char* quote;
        const char* indent;
        const char* marker;
    };
    // Each ">" takes at most one following space, so in ">  - a" the second space is indentation.
    // Numbers may have up to nine digits, followed by a dot or a bracket.
    const Case cases[] = {
        {"> > \t- [x] t", "> > ", "\t", "- [x] "},
        {">  - a", "> ", " ", "- "},
        {"  > x", "  > ", "", ""},
        {">>a", ">>", "", ""},
        {"12) x", "", "", "12) "},
        {"123456789. x", "", "", "123456789. "},
        {"1234567890. x", "", "", ""},
        {"- [x]", "", "", "- [x]"},
        {"-", "", "", ""},
        {"1.x", "", "", ""},
        {"    # h", "", "    ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LineParts got = line_parts(c.line);
        EXPECT_EQ(got.quote, c.quote);
        EXPECT_EQ(got.indent, c.indent);
        EXPECT_EQ(got.marker, c.marker);
        // The parts must join without gaps from the line start: 4 + 1 + 6 = 11 for the first row.
        EXPECT_EQ(got.prefix_len, got.quote.size() + got.indent.size() + got.marker.size());
    }
}

TEST(ListLine, AsksTheCaretsLine) {
    std::string text = "intro\n- a\n> b\n> 1) c";
    // Position 2 is in "intro", 7 in the bullet, 11 in the plain quote, and 99 stands for the end,
    // in the quoted numbered item.
    EXPECT_FALSE(list_line(text, CharPos(2)));
    EXPECT_TRUE(list_line(text, CharPos(7)));
    EXPECT_FALSE(list_line(text, CharPos(11)));
    EXPECT_TRUE(list_line(text, CharPos(99)));
}

TEST(LineBounds, LineAroundAByteOffset) {
    using Bounds = std::pair<std::size_t, std::size_t>;
    std::string_view text = "ab\ncd\n\nef";
    // A line's end excludes its newline, and an offset on the newline belongs to the line before
    // it, so 2 still gives 0 to 2.
    EXPECT_EQ(line_bounds(text, 0), Bounds(0, 2));
    EXPECT_EQ(line_bounds(text, 2), Bounds(0, 2));
    EXPECT_EQ(line_bounds(text, 3), Bounds(3, 5));
    EXPECT_EQ(line_bounds(text, 6), Bounds(6, 6));
    EXPECT_EQ(line_bounds(text, 9), Bounds(7, 9));
    EXPECT_EQ(line_bounds(text, 50), Bounds(7, 9));
    EXPECT_EQ(line_bounds("", 0), Bounds(0, 0));
}

TEST(Positions, CharactersAndBytes) {
    // The characters take 1, 2, 1 and 3 bytes, since an invalid byte counts as one character.
    // Character 3 therefore starts at byte 4, and positions past the end give the end.
    std::string_view text = "aé\xFF€";
    EXPECT_EQ(byte_at(text, CharPos(0)), ByteOffset(0));
    EXPECT_EQ(byte_at(text, CharPos(2)), ByteOffset(3));
    EXPECT_EQ(byte_at(text, CharPos(3)), ByteOffset(4));
    EXPECT_EQ(byte_at(text, CharPos(4)), ByteOffset(7));
    EXPECT_EQ(byte_at(text, CharPos(40)), ByteOffset(7));
    EXPECT_EQ(char_at(text, ByteOffset(4)), CharPos(3));
    EXPECT_EQ(char_at(text, ByteOffset(70)), CharPos(4));
}

}  // namespace markers_test
