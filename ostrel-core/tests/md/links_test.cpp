#include "ostrel_core/md/links.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/table.hpp"
#include "ostrel_core/md/wiki.hpp"

namespace {

using namespace ostrel_core::md;

// A compact picture of a link for table-driven cases: "w:" wiki, "e:" embed, "m:" Markdown, then the text
// and "@" the start.
std::string describe(const Link& l) {
    std::string kind = l.markdown ? "m:" : (l.embed ? "e:" : "w:");
    return kind + std::string(l.text.view()) + "@" + std::to_string(l.start);
}

std::vector<std::string> described(std::string_view text) {
    std::vector<std::string> out;
    for (const Link& l : links(text)) out.push_back(describe(l));
    return out;
}

using V = std::vector<std::string>;

TEST(Links, FindsLinksOfAText) {
    struct Case {
        std::string text;
        V expected;
    };
    const Case cases[] = {
        {"[[Plan#Goals|the goals]]", {"w:Plan#Goals|the goals@2"}},
        {"![[photo.png]]", {"e:photo.png@3"}},
        {"\\![[photo.png]]", {"w:photo.png@4"}},
        {"\\\\![[photo.png]]", {"e:photo.png@5"}},
        {"![alt](photo.png)", {"m:photo.png@7"}},
        {"`[[a]]`", {}},
        {"\\`[[a]]\\`", {"w:a@4"}},
        {"``[[a]]`` ``[[b]]` `` [[c]]", {"w:c@24"}},
        {"`unclosed [[a]]", {"w:a@12"}},
        {"[[a [[b]]", {"w:b@6"}},
        {"[[a\n]] [[]]", {"w:@9"}},
        {"[[x]]]] [[y]", {"w:x@2"}},
        {"[x](my%20note.md \"a title\")", {"m:my%20note.md@4"}},
        {"[a](<my note.md>)", {"m:my note.md@5"}},
        {"[a](<x>", {}},
        {"[a](x(y)z) [b](p)", {"m:x(y)z@4", "m:p@15"}},
        {"[a](x", {}},
        {"[a](", {}},
        {"[a]( )", {"m:@4"}},
        {"[a](x\n)", {}},
        {"[\n](x)", {}},
        {"x](y) [", {}},
        {"[a](x \"[[b]]\")", {"m:x@4", "w:b@9"}},
        {"[a](b)[c](d)", {"m:b@4", "m:d@10"}},
        {"[a](x\xE3\x80\x80y)", {"m:x@4"}},
        {"[a](x\ty)", {"m:x@4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(described(c.text), c.expected);
    }
}

// The scan passes over plain bytes eight at a time: links, code spans and brackets are found at every
// place within and across such a stretch, and at the text's very end.
TEST(Links, FoundWhereverTheyStandAmongPlainBytes) {
    for (std::size_t pad = 0; pad < 17; ++pad) {
        SCOPED_TRACE(pad);
        const std::string words(pad, 'w');
        const std::string text = words + "[[a]]" + words + "`[[no]]`" + words + "[b](c)" + words + "![[d]]";
        const std::size_t a = pad + 2;
        const std::size_t c = a + 3 + pad + 8 + pad + 4;
        const std::size_t d = c + 2 + pad + 3;
        EXPECT_EQ(described(text),
                  (V{"w:a@" + std::to_string(a), "m:c@" + std::to_string(c), "e:d@" + std::to_string(d)}));
        EXPECT_EQ(described(words + "]" + words + "`x" + words), V{});
    }
}

TEST(Links, ParagraphsBoundCodeSpans) {
    struct Case {
        std::string text;
        V expected;
    };
    const Case cases[] = {
        {"a `x\n[[b]] y` c", {}},
        {"a `x\n\n[[b]] y` c", {"w:b@8"}},
        {"a `x\n# [[b]] y` c", {"w:b@9"}},
        {"a `x\n- [[b]] y` c", {"w:b@9"}},
        {"a `x\n12) [[b]] y` c", {"w:b@11"}},
        {"a `x\n-[[b]] y` c", {}},                  // no list marker without a space
        {"# h `x\nmore [[b]]` [[c]]", {"w:c@21"}},  // a heading line starts a paragraph that lines join
        {"a `x\n```\n[[b]]\n```\n[[c]]` d", {"w:c@21"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(described(c.text), c.expected);
    }
}

TEST(Links, SkipsFencedCode) {
    struct Case {
        std::string text;
        V expected;
    };
    const Case cases[] = {
        {"```\n[[a]]\n```\n[[b]]", {"w:b@16"}},
        {"~~~~\n[[a]]\n```js\n[[b]]\n~~~~\n[[c]]", {"w:c@30"}},
        {"   ```\n[[a]]\n   ```\n[[b]]", {"w:b@22"}},
        {"```\n[[a]]\n``\n[[b]]", {}},
        {"```\n[[a]]\n```` \n[[b]]", {"w:b@18"}},
        {"```\n[[a]]\n``` x\n[[b]]", {}},
        {"```a`b\n[[a]]", {"w:a@9"}},  // a backtick after the run: inline code, no fence
        // White space beyond ASCII before the run (a no-break space, an ideographic space) is passed
        // over; a line beginning with any other character beyond ASCII opens nothing.
        {"\xC2\xA0```\n[[a]]\n```\n[[b]]", {"w:b@18"}},
        {"\xE3\x80\x80~~~\n[[a]]\n~~~\n[[b]]", {"w:b@19"}},
        {"日本語 ```\n[[a]]", {"w:a@16"}},
        {"\x85```\n[[a]]", {"w:a@7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(described(c.text), c.expected);
    }
}

TEST(Links, TableRowsAndFrontMatter) {
    std::string row = "| [[Plan\\|Goals]] | x |";
    std::vector<Link> found = links(row);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "Plan|Goals");
    EXPECT_TRUE(found[0].text.is_owned());
    EXPECT_EQ(found[0].start, 4u);
    EXPECT_EQ(link_target(found[0].text), "Plan");
    EXPECT_EQ(link_split(found[0].text).second, "Goals");

    struct Case {
        std::string text;
        V expected;
    };
    const Case cases[] = {
        // Escapes before a link shift its start; a Markdown link holding an escaped pipe is dropped.
        {"intro\n| a\\|b | ![[x]] | [m](u\\|v) | [n](w) |", {"e:x@18", "m:w@40"}},
        {"| \\\\|[[a]] |", {"w:a@7"}},
        // Each cell with escaped pipes is read afresh: nothing of the one before stays in it.
        {"| [[ab\\|cd\\|ef]] | x [[g\\|h]] |", {"w:ab|cd|ef@4", "w:g|h@23"}},
        // Without a closing "---" there is no front matter and "|" lines are rows.
        {"---\n| [[b\\|c]] |", {"w:b|c@8"}},
        // Inside front matter they are not: the link keeps its backslash.
        {"---\ntags: [[a]]\n| [[b\\|c]] |\n---\nx", {"w:a@12", "w:b\\|c@20"}},
        {"---\r\nk: [[a]]\r\n---\r\n| [[b]] |", {"w:a@10", "w:b@24"}},
        // A "|" line inside a "$$" block is no row.
        {"$$\n| [[a\\|b]] |\n$$", {"w:a\\|b@7"}},
        {"$$x$$\n| [[a\\|b]] |", {"w:a|b@10"}},
        // A row without a bracket holds no link; one after it still does.
        {"| a | `b` | (c) |\n| [[d]] |", {"w:d@22"}},
        // A list marker ends a paragraph whatever white space follows it, and with it a code span.
        {"x `y\n-\t\n[[b]] `", {"w:b@10"}},
        {"x `y\n-\xE3\x80\x80\n[[b]] `", {"w:b@12"}},
        {"x `y\n-x\n[[b]] `", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(described(c.text), c.expected);
    }
}

TEST(Links, InlineLinksGiveRanges) {
    EXPECT_EQ(inline_links("a [[b]] [c](d)"), (std::vector<InlineLink>{{4, 5, false}, {12, 13, true}}));
    EXPECT_TRUE(inline_links("").empty());
}

TEST(Fence, OpensAndCloses) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<bool> reported;
    };
    const Case cases[] = {
        {{"```", "x", "````", "y"}, {true, true, true, false}},
        {{"```", "``", "```x", "```"}, {true, true, true, true}},
        {{"~~~ py", "```", "~~~", "z"}, {true, true, true, false}},
        {{"``", "x"}, {false, false}},
        {{"  ``` `", "x"}, {false, false}},
        {{"```", "", "```"}, {true, true, true}},
        {{"", "***"}, {false, false}},
        // White space before the run, ASCII or not, is passed over; a line that starts with another
        // character opens nothing.
        {{"\t```", "x", " ```"}, {true, true, true}},
        {{"\xE3\x80\x80~~~", "x", "~~~\xE3\x80\x80"}, {true, true, true}},
        {{"x```", "-```", "\xC3\xA9```"}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines));
        Fence fence;
        std::vector<bool> got;
        for (const std::string& line : c.lines) got.push_back(fence.take(line));
        EXPECT_EQ(got, c.reported);
    }
}

TEST(Table, RowCells) {
    struct Case {
        std::string line;
        V texts;
    };
    const Case cases[] = {
        {"a | b", {"a", "b"}},
        {"| a | b |", {"a", "b"}},
        {"| a | b | ", {"a", "b"}},
        {"| a \\| b |", {"a | b"}},
        {"|x\\\\|y|", {"x\\\\", "y"}},
        {"|x\\y|", {"x\\y"}},
        {"| a |  |", {"a", ""}},
        {"|", {""}},
        {"a\\", {"a\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(table_cells(c.line), c.texts);
    }
    std::vector<Cell> cells = row_cells("  |  a\\|b | c\\|\\| |");
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].text, "a|b");
    EXPECT_EQ(cells[0].start, 5u);
    EXPECT_EQ(cells[0].escapes, (std::vector<std::size_t>{1}));
    EXPECT_EQ(cells[1].text, "c||");
    EXPECT_EQ(cells[1].start, 12u);
    EXPECT_EQ(cells[1].escapes, (std::vector<std::size_t>{1, 2}));
}

}  // namespace
