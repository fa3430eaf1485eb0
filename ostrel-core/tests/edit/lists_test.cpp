/*
 * Checks what Enter and indenting do to a line, using texts with a marked caret. Both on_enter and
 * indent_line edit the text in place and return the new caret, which mark then writes back into
 * the text for comparison. Expected texts therefore fix the caret as well as the characters.
 */
#include "ostrel_core/edit/lists.hpp"

#include <gtest/gtest.h>

#include "edit/marked.hpp"

// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace lists_test {

using namespace ostrel_core::edit;
using edit_test::mark;
using edit_test::unmark;

struct Case {
    const char* before;
    const char* after;
};

TEST(Enter, ContinuesAndEndsLists) {
    // The next number is counted, not copied, so "007." is followed by "8.". Nine digits are the
    // most a marker may have: 999999999 still continues, while a line starting with 1234567890 is
    // plain text. An empty item loses one tab or up to four spaces from the side next to its
    // marker, so two spaces and a tab leave the two spaces.
    const Case cases[] = {
        // An item with text continues with the next marker.
        {"- [x] done‸", "- [x] done\n- [ ] ‸"},
        {"* [/] half‸", "* [/] half\n* [ ] ‸"},
        {"> 1. one\n> 2. two‸", "> 1. one\n> 2. two\n> 3. ‸"},
        {"- a‸", "- a\n- ‸"},
        {"* a‸", "* a\n* ‸"},
        {"+ a‸", "+ a\n+ ‸"},
        {"\t- a‸", "\t- a\n\t- ‸"},
        {"- a‸b", "- a\n- ‸b"},
        {"- é‸ ü", "- é\n- ‸ ü"},
        {"9. nine‸", "9. nine\n10. ‸"},
        {"3) x‸", "3) x\n4) ‸"},
        {"007. x‸", "007. x\n8. ‸"},
        {"999999999. x‸", "999999999. x\n1000000000. ‸"},
        {"> quoted‸", "> quoted\n> ‸"},
        {"> > nested‸", "> > nested\n> > ‸"},
        {">  - a‸", ">  - a\n>  - ‸"},
        {"> [!note] Title‸", "> [!note] Title\n> ‸"},
        {"a\n- b‸\nc", "a\n- b\n- ‸\nc"},
        // An empty item climbs out of the list, or ends it.
        {"- ‸", "‸"},
        {"- [ ] ‸", "‸"},
        {"\t- ‸", "- ‸"},
        {"\t\t- ‸", "\t- ‸"},
        {"      - ‸", "  - ‸"},
        {"  - [x] ‸", "- [x] ‸"},
        {"  \t- ‸", "  - ‸"},
        {"> - ‸", "> ‸"},
        {"> \t1. ‸", "> 1. ‸"},
        {"> ‸", "‸"},
        {"> >   ‸", "‸"},
        {"x\n- ‸\ny", "x\n‸\ny"},
        // Only a line end.
        {"-‸ a", "-\n‸ a"},
        {"- [‸x] a", "- [\n‸x] a"},
        {"# Heading‸", "# Heading\n‸"},
        {"plain‸", "plain\n‸"},
        {"    indented‸", "    indented\n‸"},
        {"1234567890. ten‸", "1234567890. ten\n‸"},
        {"-‸", "-\n‸"},
        {"‸", "\n‸"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        auto in = unmark(c.before);
        CharPos caret = on_enter(in.text, in.start);
        EXPECT_EQ(mark(in.text, caret, caret), c.after);
    }
}

TEST(Enter, CaretBeyondTheEndStandsForTheEnd) {
    std::string text = "- a";
    // The caret is taken as 3, and the line end plus "- " adds three characters.
    EXPECT_EQ(on_enter(text, CharPos(99)), CharPos(6));
    EXPECT_EQ(text, "- a\n- ");
}

TEST(Indent, IndentsAfterTheQuotePrefix) {
    struct IndentCase {
        const char* before;
        bool indent;
        const char* after;
    };
    // Outdenting removes one tab or up to four spaces from the front of the indentation, so two
    // spaces and a tab leave the tab. A caret inside the removed part stops at the line start: in
    // "x\n ‸ a" it goes from 3 to 2, as subtracting both spaces would put it on the line above.
    const IndentCase cases[] = {
        {"- a‸", true, "\t- a‸"},      {"plain‸", true, "\tplain‸"}, {"> a‸", true, "> \ta‸"},
        {"x\n‸y", true, "x\n\t‸y"},    {"  a‸", false, "a‸"},        {"      a‸", false, "  a‸"},
        {"\t  a‸", false, "  a‸"},     {"  \ta‸", false, "\ta‸"},    {"> \t- a‸", false, "> - a‸"},
        {">   - a‸", false, "> - a‸"}, {"a‸", false, "a‸"},          {"x\n ‸ a", false, "x\n‸a"},
        {"x\n‸  a", false, "x\n‸a"},
    };
    for (const IndentCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.indent ? " indent" : " outdent"));
        auto in = unmark(c.before);
        CharPos caret = indent_line(in.text, in.start, c.indent);
        EXPECT_EQ(mark(in.text, caret, caret), c.after);
    }
}

}  // namespace lists_test
