/*
 * Checks that mark_ranges restyles the parts of a line that byte ranges cover and leaves the rest
 * as it was. The table test passes each line and its ranges with the two shared looks, then
 * compares the result, flattened by spans into [text|style] parts, with an expected string. A
 * second test covers what belongs to the line as a whole.
 */
#include "ostrel_tui/draw/mark_ranges.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen.hpp"

namespace mark_ranges_test {

using ostrel_tui::draw::mark_ranges;
using ostrel_tui::read::Mark;
using ostrel_tui::testing::spans;
using termkit::Color;
using termkit::Line;
using termkit::Modifier;
using termkit::Span;
using termkit::Style;

const Style bold = Style{}.added(Modifier::Bold);
const Style hit = Style{}.with_fg(Color::black).with_bg(Color::yellow);
// Sets no colour, so a current mark over bold text reads bold+reversed, while hit gives bold fg=c0
// bg=c3.
const Style cur = Style{}.added(Modifier::Reversed);

TEST(MarkRanges, MarksBytesInTheirSpansStyle) {
    struct Case {
        std::string name;
        Line line;
        std::vector<Mark> ranges;
        std::string want;
    };
    const Case cases[] = {
        {"no ranges: the line as it is", Line({Span("abc", bold)}), {}, "[abc|bold]"},
        {"one range inside a span", Line({Span("abcdef")}), {{1, 3, false}}, "[a|][bc| fg=c0 bg=c3][def|]"},
        {"the current range in the current style",
         Line({Span("abcdef", bold)}),
         {{0, 2, true}, {4, 6, false}},
         "[ab|bold+reversed][cd|bold][ef|bold fg=c0 bg=c3]"},
        {"a range across two spans marks each in its own style",
         Line({Span("ab"), Span("cd", bold)}),
         {{1, 3, false}},
         "[a|][b| fg=c0 bg=c3][c|bold fg=c0 bg=c3][d|bold]"},
        {"overlapping ranges make one part, current when either is",
         Line({Span("abcdef")}),
         {{0, 3, false}, {2, 5, true}},
         "[abcde|reversed][f|]"},
        {"a range that starts inside a combining sequence marks the cluster",
         Line({Span("xe\u0301y")}),
         {{2, 5, false}},
         "[x|][e\u0301y| fg=c0 bg=c3]"},
        {"a range that ends inside a combining sequence takes the cluster",
         Line({Span("xe\u0301y")}),
         {{1, 2, false}},
         "[x|][e\u0301| fg=c0 bg=c3][y|]"},
        {"a range that splits a character's bytes is left out", Line({Span("äb")}), {{1, 3, false}}, "[äb|]"},
        {"a range past the row's end is cut to it",
         Line({Span("ab")}),
         {{1, 40, false}},
         "[a|][b| fg=c0 bg=c3]"},
        {"an empty range marks nothing", Line({Span("ab")}), {{1, 1, true}}, "[ab|]"},
        {"wide characters", Line({Span("日本語")}), {{3, 6, true}}, "[日|][本|reversed][語|]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spans(mark_ranges(c.line, c.ranges, hit, cur)), c.want);
    }
}

TEST(MarkRanges, KeepsTheLinesStyleAndAlignment) {
    // Bold sits on the line, not on the span, so a result rebuilt from its spans alone would lose
    // it.
    const Line line({Span("abc")}, bold, termkit::Alignment::Center);
    const std::vector<Mark> ranges{{0, 1, false}};
    const Line out = mark_ranges(line, ranges, hit, cur);
    EXPECT_EQ(out.style, bold);
    EXPECT_EQ(out.alignment, termkit::Alignment::Center);
}

}  // namespace mark_ranges_test
