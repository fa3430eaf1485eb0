/*
 * Checks the reader that strips inline Markdown from one line and leaves the text a person would
 * see. A code span may stay open across lines, so the reader takes the lines that follow, to look
 * for the closing run, and a state that the caller carries from line to line. The remaining tests
 * cover the search for a closing run on its own and the time taken on very long lines.
 */
#include "ostrel_core/export/plain.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plain_test {

namespace ex = ostrel_core::export_;

// Marks vanish only in pairs of the same length, so "**a* x" stays whole. A link target ends at
// the first closing parenthesis, which is why "[a](b(c)d)" leaves "ad)". A code span loses one
// space on each side, unless it holds nothing but spaces. An unclosed backtick stays as text, and
// the marks behind it are still read.
TEST(ExportPlain, InlineMarkdownOfOneLine) {
    struct Case {
        std::string text;
        std::string plain;
    } cases[] = {
        {"**bold** and *it* and _it_", "bold and it and it"},
        {"==mark== ~~gone~~ ***word***", "mark gone word"},
        {"~a~ a*b*c snake_case_name", "~a~ a*b*c snake_case_name"},
        {"x = y, a ~ b", "x = y, a ~ b"},
        {"**a* x", "**a* x"},
        {"*a** x", "*a** x"},
        {"* not emphasis *", "* not emphasis *"},
        {"\\*not\\* \\a \\", "*not* \\a \\"},
        {"[[Note|Alias]] [[Note#Part]] [[#Part]] [[Plain]]", "Alias Note > Part Part Plain"},
        {"[[open and [half", "[[open and [half"},
        {"[text](http://x.org) ![alt](pic.png) [[img.png]]", "text !alt img.png"},
        {"[a](b(c)d) [x [y](z)", "ad) [x y"},
        {"[a **b**](u)", "a b"},
        {"`a``b` ``x`y`` `` c `` `  `", "a``b x`y c   "},
        {"`open and **bold**", "`open and bold"},
        {"*a `*` b*", "a * b"},
        {"é*a* 1*a*", "éa 1a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t state = 0;
        EXPECT_EQ(ex::plain(c.text, {}, state), c.plain);
        // With no following lines a span cannot stay open, so the state must end at 0.
        EXPECT_EQ(state, 0u);
    }
}

// State 0 means no open span; 1 here means one opened by a single backtick. A span opens at the
// line's end only if a following line has a run of the same length: "``b c" before "d` e" stays
// text and the state stays 0. Once open, runs of two do not close it, so "no run ``here``" passes
// unchanged.
TEST(ExportPlain, CodeSpansAcrossLines) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string_view> following;
        std::size_t state_in;
        std::string plain;
        std::size_t state_out;
    } cases[] = {
        {"opens, closes on a following line", "a `b c", {"x", "d` e"}, 0, "a b c", 1},
        {"no following run of that length", "a ``b c", {"d` e"}, 0, "a ``b c", 0},
        {"an open span closes here", "d` e *f*", {}, 1, "d e f", 0},
        {"an open span goes on through the line", "no run ``here``", {}, 1, "no run ``here``", 1},
        {"the span closes on this line first", "`x` `y", {"z`"}, 0, "x y", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::size_t state = c.state_in;
        EXPECT_EQ(ex::plain(c.text, c.following, state), c.plain);
        EXPECT_EQ(state, c.state_out);
    }
}

// The result is the byte index where the run starts. Longer runs are skipped whole, not matched in
// part: in "x ``` ``" the search for two passes over the three at index 2 and finds 6.
TEST(ExportPlain, ClosesFindsARunOfExactlyN) {
    struct Case {
        std::string text;
        std::size_t n;
        std::optional<std::size_t> at;
    } cases[] = {
        {"a``b`c", 1, 4},      {"a``b`c", 2, 1},   {"```", 1, std::nullopt},
        {"", 1, std::nullopt}, {"x ``` ``", 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ex::closes(c.text, c.n), c.at);
    }
}

// Lines built to make a naive reader search the rest of the line again for every mark: each must still be
// read in one pass (a quadratic reader takes hours on these under the sanitizers).
TEST(ExportPlain, HostileLinesStayLinear) {
    const std::size_t n = 400'000;
    struct Case {
        const char* label;
        std::string unit;
    } cases[] = {
        {"openers without closers", "*a "},
        {"underscores inside words", "a_b "},
        {"wiki openers", "[[x "},
        {"link openers", "[x]( "},
        {"backtick runs of growing length", ""},
        {"escaped backticks", "\\``x"},
        {"marks of every kind", "**a ==b ~~c __d "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string line;
        // The empty unit marks the row with growing runs. Each run is one backtick longer than the
        // last, so no run has a partner, and some 890 different lengths fit into the line.
        if (c.unit.empty()) {
            for (std::size_t k = 1; line.size() < n; ++k) line += std::string(k, '`') + "x";
        } else {
            while (line.size() < n) line += c.unit;
        }
        std::size_t state = 0;
        const std::string out = ex::plain(line, {}, state);
        // Bounds instead of an exact text: stripping must not lengthen the line, and more than a
        // quarter must remain, so a reader that gives up and drops the rest fails.
        EXPECT_LE(out.size(), line.size());
        EXPECT_GT(out.size(), line.size() / 4);
    }
}

}  // namespace plain_test
