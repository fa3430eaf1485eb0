// A diff written for the model: every row in order, and the cut at the budget that keeps whole lines where
// one ends near the cut.
#include "ostrel_git/suggest/lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lines_test {

using ostrel_core::git::DiffLine;
using ostrel_core::git::FileDiff;
using ostrel_core::git::Hunk;
using ostrel_git::suggest::lines_of;

DiffLine line(DiffLine::Origin origin, std::string text, bool eof = false) {
    DiffLine l;
    l.origin = origin;
    l.text = std::move(text);
    l.eof = eof;
    return l;
}

// One hunk "@@ -1,2 +1,2 @@" of a context line, a removed and an added line; the added one ends the file
// without a line end (an end-of-file mark the text leaves out).
FileDiff small() {
    Hunk h{"@@ -1,2 +1,2 @@",
           {line(DiffLine::Context, "same"), line(DiffLine::Removed, "old"),
            line(DiffLine::Added, "new", true)}};
    return FileDiff::make({h});
}

// One added line of `n` characters "é" (two bytes each): characters, not bytes, are counted.
FileDiff long_line(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "é";
    return FileDiff::make({Hunk{"@@ -0,0 +1 @@", {line(DiffLine::Added, text)}}});
}

// `n` added lines "line 01" … (8 characters with the sign, 9 with the line end).
FileDiff many(int n) {
    Hunk h{"@@ -0,0 +1,9 @@", {}};
    for (int i = 1; i <= n; ++i)
        h.lines.push_back(
            line(DiffLine::Added, "line " + std::string(i < 10 ? "0" : "") + std::to_string(i)));
    return FileDiff::make({h});
}

std::string repeated(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(LinesOf, WritesRowsAndCutsAtTheBudget) {
    FileDiff binary = small();
    binary.binary = true;
    FileDiff large = small();
    large.large = true;
    const std::string whole = "@@ -1,2 +1,2 @@\n same\n-old\n+new\n";
    // many(10): the header (16 characters with its line end), then ten lines of 9.
    const std::string ten = "@@ -0,0 +1,9 @@\n" + [] {
        std::string s;
        for (int i = 1; i <= 10; ++i)
            s += "+line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
        return s;
    }();
    struct Case {
        const char* name;
        FileDiff diff;
        std::size_t budget;
        std::string expected;
    };
    const Case cases[] = {
        {"binary", binary, 1000, "(not text)\n"},
        {"too large", large, 1000, "(too large to compare)\n"},
        {"fits: the end-of-file mark left out", small(), 1000, whole},
        {"exactly the budget", small(), whole.size(), whole},
        // 32 characters over a budget of 31: 22 kept, which end with the line end after " same".
        {"one over: back to a line end", small(), whole.size() - 1, "@@ -1,2 +1,2 @@\n same\n… (cut)\n"},
        // A budget of 60 keeps 51 characters: the header and three lines and 8 of the fourth line; the last
        // line end within them stands after "+line 03".
        {"many lines", many(10), 60, ten.substr(0, 16 + 27) + "… (cut)\n"},
        // One line of 200 characters: no line end within the last 72 kept ones, so the cut text gets one.
        {"one long line", long_line(200), 100,
         "@@ -0,0 +1 @@\n+" + repeated("é", 100 - 9 - 15) + "\n… (cut)\n"},
        {"budget 9 keeps nothing", small(), 9, "\n… (cut)\n"},
        {"budget 0 keeps nothing", small(), 0, "\n… (cut)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines_of(c.diff, c.budget), c.expected);
    }
}

// The look back goes over at most 72 characters: a line end 73 characters back is not used.
TEST(LinesOf, LooksBackAtMostSeventyTwoCharacters) {
    struct Case {
        std::size_t after;  // characters of the long line kept after the line end
        bool backs_up;
    };
    for (const Case c : {Case{71, true}, Case{72, false}}) {
        SCOPED_TRACE(c.after);
        // "@@ -0,0 +1 @@\n" is 14 characters; the long line's "+" and text follow it.
        const std::size_t budget = 14 + c.after + 9;
        const std::string out = lines_of(long_line(500), budget);
        EXPECT_EQ(out, c.backs_up ? "@@ -0,0 +1 @@\n… (cut)\n"
                                  : "@@ -0,0 +1 @@\n+" + repeated("é", c.after - 1) + "\n… (cut)\n");
    }
}

}  // namespace lines_test
