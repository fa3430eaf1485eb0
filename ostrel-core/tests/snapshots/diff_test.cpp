/*
 * Checks line_diff on small texts laid out as a table, on where the returned lines point, and on
 * the size at which it stops looking for common lines. The table flattens each result with shown,
 * so a whole comparison reads as one string. The size test builds long texts with numbered, whose
 * lines differ between the two sides except for one shared line.
 */
#include "ostrel_core/snapshots/diff.hpp"

#include <gtest/gtest.h>

#include <string>

namespace diff_test {

using ostrel_core::snapshots::Diff;
using ostrel_core::snapshots::DiffLine;
using ostrel_core::snapshots::line_diff;

// The comparison as text: one line per entry, " ", "-" or "+" then the line.
std::string shown(const std::vector<DiffLine>& lines) {
    std::string out;
    for (const auto& [kind, line] : lines) {
        out += kind == Diff::Same ? ' ' : kind == Diff::Removed ? '-' : '+';
        out.append(line);
        // The bar ends each entry so that an empty line still shows: "a\n" against itself is the
        // lines "a" and "", hence " a| |".
        out += '|';
    }
    return out;
}

TEST(LineDiff, Table) {
    struct Case {
        const char* what;
        std::string a;
        std::string b;
        std::string expected;
    };
    const Case cases[] = {
        {"equal", "a\nb\n", "a\nb\n", " a| b| |"},
        {"empty texts", "", "", " |"},
        {"changed line", "a\nb", "a\nc", " a|-b|+c|"},
        {"trailing line feed", "x\n", "x", " x|-|"},
        {"carriage return is part of the line", "a\r\nb", "a\nb", "-a\r|+a| b|"},
        {"insert in the middle", "a\nb\nc", "a\nb\nx\nc", " a| b|+x| c|"},
        {"block: removed before added", "a\nb\nc\nd", "a\nx\ny\nd", " a|-b|-c|+x|+y| d|"},
        {"common line inside the block", "p\nb\nk\nc\nq", "p\nx\nk\ny\nq", " p|-b|+x| k|-c|+y| q|"},
        {"moved line", "a\nb\nc", "c\na\nb", "+c| a| b|-c|"},
        {"prefix and suffix do not overlap", "a\na", "a\na\na", " a| a|+a|"},
        {"from empty", "", "a\nb", "-|+a|+b|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(line_diff(c.a, c.b)), c.expected);
    }
}

TEST(LineDiff, LinesViewTheComparedTexts) {
    std::string a = "keep\nold\n", b = "keep\nnew\n";
    for (const auto& [kind, line] : line_diff(a, b)) {
        // Same and Removed lines must point into a, Added ones into b; both strings outlive the
        // loop that reads the views.
        const std::string& from = kind == Diff::Added ? b : a;
        EXPECT_TRUE(line.data() >= from.data() && line.data() + line.size() <= from.data() + from.size());
    }
}

std::string numbered(const char* prefix, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += prefix + std::to_string(i) + "\n";
    return out;
}

TEST(LineDiff, BeyondFourMillionPairsTheMiddleIsNotSearched) {
    // 2001 x 2000 middle lines with a common line in each: too many pairs for the table.
    std::string a = "top\n" + numbered("a", 1000) + "shared\n" + numbered("a", 1000) + "end";
    // The middles are 1000 + 1 + 1000 = 2001 and 1000 + 1 + 999 = 2000 lines, which makes
    // 4,002,000 pairs.
    std::string b = "top\n" + numbered("b", 1000) + "shared\n" + numbered("b", 999) + "end";
    auto lines = line_diff(a, b);
    // Entry 0 is the common first line, 1 to 2001 are removed, 2002 to 4001 added and 4002 is the
    // common last line; a matched "shared" would make one entry fewer.
    ASSERT_EQ(lines.size(), 1u + 2001 + 2000 + 1);
    EXPECT_EQ(lines[0], DiffLine(Diff::Same, "top"));
    for (std::size_t i = 1; i <= 2001; ++i) ASSERT_EQ(lines[i].first, Diff::Removed) << i;
    for (std::size_t i = 2002; i <= 4001; ++i) ASSERT_EQ(lines[i].first, Diff::Added) << i;
    EXPECT_EQ(lines.back(), DiffLine(Diff::Same, "end"));

    // At exactly 4,000,000 pairs the shared line is still found.
    std::string c = "top\n" + numbered("b", 1000) + "shared\n" + numbered("b", 999) + "end";
    std::string d = "top\n" + numbered("a", 1000) + "shared\n" + numbered("a", 999) + "end";
    auto matched = line_diff(d, c);
    EXPECT_NE(std::find(matched.begin(), matched.end(), DiffLine(Diff::Same, "shared")), matched.end());
}

}  // namespace diff_test
