/*
 * Footnote numbering is checked over the lines of a note, along with the index of inline notes and
 * the removal of trailing block ids. The one-at-a-time functions are tested against fixed numbers
 * first; FootnoteNums, which is built once from the same kind of lines, is then held to their
 * answers.
 */
#include "ostrel_core/md/footnote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_core::md {
namespace {

TEST(FootnoteNum, NumbersFollowFirstReference) {
    const std::vector<std::string_view> lines{
        "First [^b] then^[one] and [^a].",
        "Again [^b] and ^[two][^].",
        "",
        "[^a]: defined first [^z]",
        "  [^b]: second",
    };
    // A label "^n" means the nth inline note, and these share one sequence with the named
    // references: "b" is 1, the first inline note 2, "a" 3. Repeats keep their first number. "z"
    // occurs just in a definition line, which does not count as a reference, so it gets 0 like the
    // unknown "c".
    struct Case {
        std::string_view label;
        std::size_t num;
    } cases[] = {{"b", 1}, {"^1", 2}, {"a", 3}, {"^2", 4}, {"", 5}, {"z", 0}, {"c", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(footnote_num(lines, c.label), c.num);
    }
}

TEST(FootnoteNum, UnclosedAndNestedBrackets) {
    const std::vector<std::string_view> lines{"[^a ^[x] [^", "^[^[y]"};
    // "[^a ^[x]" is one reference with the label "a ^[x"; "^[^[y]" one inline note.
    EXPECT_EQ(footnote_num(lines, "a ^[x"), 1u);
    // The unclosed "[^" ending the first line takes no number, so the inline note on the next line
    // is 2.
    EXPECT_EQ(footnote_num(lines, "^1"), 2u);
    EXPECT_EQ(footnote_num(lines, "^2"), 0u);
}

// Repeated text gives the index of its first occurrence, and 0 stands for an unclosed or absent
// note.
TEST(InlineNoteIndex, CountsInTextOrder) {
    const std::vector<std::string_view> lines{"a^[one] b^[two]", "[^x]: ^[three]", "^[two] ^[open"};
    EXPECT_EQ(inline_note_index(lines, "one"), 1u);
    EXPECT_EQ(inline_note_index(lines, "two"), 2u);
    EXPECT_EQ(inline_note_index(lines, "three"), 3u);
    EXPECT_EQ(inline_note_index(lines, "open"), 0u);
    EXPECT_EQ(inline_note_index(lines, "four"), 0u);
}

TEST(FootnoteNums, AgreeWithTheOneAtATimeAnswers) {
    // References and inline notes repeated, out of order, in definition lines, unclosed and nested.
    const std::vector<std::string_view> lines{
        "First [^b] then^[one] and [^a] and ^[two].",
        "Again [^b] and ^[one] ^[two][^].",
        "[^a]: defined first [^z] ^[three]",
        "  [^b]: second",
        "[^a ^[x] [^ ^[^[y] [^c]",
        "^[open",
    };
    // Missing labels are compared too, so both ways must also agree on 0.
    const FootnoteNums nums(lines);
    for (const std::string_view label :
         {"a", "b", "c", "z", "", "^1", "^2", "^3", "^4", "^5", "^0", "a ^[x", "nothing"}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(nums.num(label), footnote_num(lines, label));
    }
    for (const std::string_view text : {"one", "two", "three", "^[y", "x", "open", "none", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(nums.inline_index(text), inline_note_index(lines, text));
    }
    // Fixed values guard against both ways being wrong together. Before "three" come one, two, one
    // and two, which makes it the fifth.
    EXPECT_EQ(nums.num("b"), 1u);
    EXPECT_EQ(nums.inline_index("three"), 5u);  // counted in definition lines too
}

TEST(StripBlockId, RemovesOnlyAWellFormedTrailingId) {
    // The id needs white space before its "^" and goes together with it. One id is removed at
    // most: "a ^b ^c1 " keeps "^b". Letters beyond ASCII do not form an id.
    struct Case {
        std::string_view line;
        std::string_view result;
    } cases[] = {
        {"Some text ^ab-1", "Some text"},
        {"Some text ^ab-1  \t", "Some text"},
        {"Some text ^a b", "Some text ^a b"},
        {"Some text ^", "Some text ^"},
        {"Some text ^", "Some text ^"},
        {"x^ab", "x^ab"},
        {"a ^b ^c1 ", "a ^b"},
        {"a ^é", "a ^é"},
        {" ^id", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(strip_block_id(c.line), c.result);
    }
}

}  // namespace
}  // namespace ostrel_core::md
