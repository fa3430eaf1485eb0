/*
 * Checks that texts and styled lines are shortened to a number of terminal columns, not bytes or
 * characters. The width function measures, cut shortens one text with an ellipsis, shown replaces
 * control characters by blanks, and cut_line applies the same cutting across the spans of a line.
 */
#include "ostrel_tui/base/cut.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_tui::base {
namespace cut_test {

TEST(BaseCut, TextsToWidths) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t width;
        std::string expected;
    };
    // A text that is too long keeps clusters only while their sum stays below the width, which
    // leaves a column for the ellipsis: the first wide character takes 2 of 4, a second would
    // reach 4, so the result is 3 wide. The control character's literal is split because "b", "c"
    // and "d" would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"width 0 is empty", "abc", 0, ""},
        {"a text that fits is unchanged", "abc", 3, "abc"},
        {"a longer text keeps what is narrower than the width, then the ellipsis", "abcdef", 4, "abc…"},
        {"width 1 is the ellipsis alone", "abc", 1, "…"},
        {"a wide cluster that would reach the width goes", "日本語", 4, "日…"},
        {"a wide text that fits exactly stays", "日本", 4, "日本"},
        {"combining marks stay with their letter", "e\u0301e\u0301e\u0301", 2, "e\u0301…"},
        {"a cluster of a control character is left out and counts nothing",
         "a\x01"
         "bcd",
         3, "ab…"},
        {"an emoji sequence is one cluster of two columns", "👩‍💻x", 3, "👩‍💻x"},
        {"an emoji sequence is not split", "👩‍💻x", 2, "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = cut(c.text, c.width);
        EXPECT_EQ(got, c.expected);
        // The result may be narrower than asked for, as with wide characters, but must not be
        // wider.
        EXPECT_LE(width(got), c.width);
    }
}

// Unlike cut, which leaves a control character out, this keeps its place with one blank, so "a\tb"
// measures 3.
TEST(BaseCut, ShownBlanksControlCharacters) {
    EXPECT_EQ(shown("a\tb\x7f"
                    "c\u0085d"),
              "a b c d");
    EXPECT_EQ(shown("plain"), "plain");
    EXPECT_EQ(width(shown("a\tb")), 3u);
}

TEST(BaseCut, LinesKeepWholeSpansThenCutOneAndDropTheRest) {
    termkit::Style bold;
    bold.add = termkit::Modifier::Bold;
    const termkit::Line line({termkit::Span("ab"), termkit::Span("cdef", bold), termkit::Span("gh")});
    struct Case {
        std::size_t width;
        std::vector<termkit::Span> spans;
    };
    // The first span that doesn't fit is cut to what is left, and nothing after it is kept. At
    // width 4, "ab" leaves 2 for "cdef", which gives "c…". When nothing is left, the span stays as
    // an empty one with its style.
    const Case cases[] = {
        {8, {termkit::Span("ab"), termkit::Span("cdef", bold), termkit::Span("gh")}},
        {6, {termkit::Span("ab"), termkit::Span("cdef", bold), termkit::Span("")}},
        {4, {termkit::Span("ab"), termkit::Span("c…", bold)}},
        {2, {termkit::Span("ab"), termkit::Span("", bold)}},
        {1, {termkit::Span("…")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(cut_line(line, c.width).spans, c.spans);
    }
}

}  // namespace cut_test
}  // namespace ostrel_tui::base
