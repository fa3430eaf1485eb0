/*
 * Whole notes, given as lists of lines, are parsed and the resulting blocks compared in full, so
 * line number, kind and fields must all agree. Most tests build their expected blocks with at and
 * run them through check, which passes on the number of the first line. A separate test covers
 * embed_range, which picks the lines of a note that an embed shows. The last one feeds large,
 * awkward input and looks mainly at whether parsing ends.
 */
#include "ostrel_core/md/doc/doc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_core::md::doc {
namespace doc_test {

using Lines = std::vector<std::string_view>;
using B = Block;
using Item = Block::ListItem;

// The line is where the block starts, so the numbers jump after a block that spans several lines.
Block at(std::size_t line, Block::Kind kind) {
    return Block{line, std::move(kind)};
}

struct Case {
    // The views point into string literals, which live for the whole run, so nothing here has to
    // own the text.
    Lines lines;
    std::vector<Block> blocks;
};

void check(std::initializer_list<Case> cases, std::size_t base = 0) {
    for (const auto& c : cases) {
        // The last row of the blank line test has no lines at all, and calling front() on an empty
        // vector is undefined, hence the separate label.
        SCOPED_TRACE(c.lines.empty() ? std::string_view("(none)") : c.lines.front());
        EXPECT_EQ(parse(c.lines, base), c.blocks);
    }
}

TEST(DocParse, FrontMatter) {
    check({
        {{"---", "title: Hello ", "tags:", "- a", "---", "body"},
         {at(0, B::FrontMatter{{{"title", "Hello"}, {"tags", ""}, {"- a", ""}}}),
          at(5, B::Paragraph{"body"})}},
        {{"---", "---"}, {at(0, B::FrontMatter{})}},
        {{"---", "a: 1"}, {at(0, B::Rule{}), at(1, B::Paragraph{"a: 1"})}},
        {{"---", "a: 1", "--- "},
         {at(0, B::Rule{}), at(1, B::Paragraph{"a: 1"}), at(2, B::Paragraph{"--- "})}},
    });
    // Away from the top of a note a "---" line is a rule.
    EXPECT_EQ(parse(Lines{"---", "a: 1", "---"}, 7),
              (std::vector<Block>{at(7, B::Rule{}), at(8, B::Paragraph{"a: 1"}), at(9, B::Rule{})}));
}

// A shorter run, or one of the other fence character, is content: "```" stays inside "````", and
// "```python" inside "~~~". The tag picks the block kind and is case-sensitive, so "Mermaid" stays
// code, as does a mermaid block holding a sequence diagram. Math lines are joined with spaces,
// base and mermaid lines with newlines. A backtick after the opening run makes the line a
// paragraph.
TEST(DocParse, FencedBlocks) {
    check({
        {{"```js", "let a;", "", "```", "after"},
         {at(0, B::Code{"js", {"let a;", ""}}), at(4, B::Paragraph{"after"})}},
        {{"```` js", "```", "````"}, {at(0, B::Code{"js", {"```"}})}},
        {{"~~~", "```python", "~~~"}, {at(0, B::Code{"", {"```python"}})}},
        {{"```", "open"}, {at(0, B::Code{"", {"open"}})}},
        {{"```base", "views:", "  - type: table", "```"}, {at(0, B::Base{"views:\n  - type: table"})}},
        {{"```math", "a +", "b", "```"}, {at(0, B::Math{"a + b"})}},
        {{"```mermaid", "graph LR", "A --> B", "```"}, {at(0, B::Mermaid{"graph LR\nA --> B"})}},
        {{"```mermaid", "sequenceDiagram", "A->>B: hi", "```"},
         {at(0, B::Code{"mermaid", {"sequenceDiagram", "A->>B: hi"}})}},
        {{"```Mermaid", "graph", "A", "```"}, {at(0, B::Code{"Mermaid", {"graph", "A"}})}},
        {{"``` `x`", "y"}, {at(0, B::Paragraph{"``` `x`"}), at(1, B::Paragraph{"y"})}},
    });
}

// Headings take one to six "#" at the very start and then a space, so "# " is an empty heading but
// "#" is a paragraph. A rule may be indented, yet a trailing space or a fourth dash makes it a
// paragraph. "- - -" is read as a bullet whose text is "- -".
TEST(DocParse, MathHeadingsRulesFootnotes) {
    check({
        {{"$$x$$"}, {at(0, B::Math{"x"})}},
        {{"$$", "a", "b$$", "c"}, {at(0, B::Math{" a b"}), at(3, B::Paragraph{"c"})}},
        {{"$$", "unclosed"}, {at(0, B::Math{" unclosed"})}},
        {{"# Title", "###### Six  ", "#", "# "},
         {at(0, B::Heading{"Title", 1}), at(1, B::Heading{"Six", 6}), at(2, B::Paragraph{"#"}),
          at(3, B::Heading{"", 1})}},
        {{"  # Title", "#Title", "####### Title", "#\tTitle"},
         {at(0, B::Paragraph{"  # Title"}), at(1, B::Paragraph{"#Title"}),
          at(2, B::Paragraph{"####### Title"}), at(3, B::Paragraph{"#\tTitle"})}},
        {{"- - -", "x", "---", "***", "  ___", "--- ", "----"},
         {at(0, B::ListItem{Item::Kind::Bullet, "", false, "- -", 0}), at(1, B::Paragraph{"x"}),
          at(2, B::Rule{}), at(3, B::Rule{}), at(4, B::Rule{}), at(5, B::Paragraph{"--- "}),
          at(6, B::Paragraph{"----"})}},
        {{"[^1]: The note. ", "  [^a b]:x", "[^x] no"},
         {at(0, B::FootnoteDef{"1", "The note."}), at(1, B::FootnoteDef{"a b", "x"}),
          at(2, B::Paragraph{"[^x] no"})}},
    });
}

// The target is kept whole and also split at "#": "Plan#^ab12" gives "Plan" and "^ab12", caret
// included. The "x" after the pipe is no number, so it is dropped.
TEST(DocParse, Embeds) {
    check({
        {{"![[photo.png|300]]"}, {at(0, B::Embed{"photo.png", "photo.png", std::nullopt, 300.0f})}},
        {{"![[Plan#Goals]]"}, {at(0, B::Embed{"Plan#Goals", "Plan", "Goals", std::nullopt})}},
        {{"  ![[Plan#^ab12|x]]"}, {at(0, B::Embed{"Plan#^ab12", "Plan", "^ab12", std::nullopt})}},
        {{"![alt](a%20b.png#x)"}, {at(0, B::Embed{"a b.png#x", "a b.png", "x", std::nullopt})}},
        {{"text ![[x]]"}, {at(0, B::Paragraph{"text ![[x]]"})}},
    });
}

// A callout header gathers the ">" lines below it into one block, while plain quotes give one
// block per line. Each line loses its ">" and at most one space, so "> > nested" keeps "> nested".
// Without a title the kind serves as one, and "-" sets the flag that "+" leaves false.
TEST(DocParse, QuotesAndCallouts) {
    check({
        {{"> [!warning]- Careful", "> line 1", ">line 2", "after"},
         {at(0, B::Callout{"Careful", {"line 1", "line 2"}, "warning", true}), at(3, B::Paragraph{"after"})}},
        {{"> [!note]"}, {at(0, B::Callout{"note", {}, "note", false})}},
        {{">[!tip]+  Open ", "  >", "> > nested", ""},
         {at(0, B::Callout{"Open", {"", "> nested"}, "tip", false}), at(3, B::Blank{})}},
        {{"> [!oops no bracket"}, {at(0, B::Callout{"oops no bracket", {}, "oops no bracket", false})}},
        {{"> a", "> b", ">c", ">"},
         {at(0, B::Quote{"a"}), at(1, B::Quote{"b"}), at(2, B::Quote{"c"}), at(3, B::Quote{""})}},
        {{">  two spaces"}, {at(0, B::Quote{" two spaces"})}},
    });
}

// The separator row is dropped from the table but still counts as a line, so the paragraph after
// it is at 3. A leading pipe alone is enough to start a table.
TEST(DocParse, Tables) {
    check({
        {{"| a | b |", "|---|:---:|", "  | 1 | |", "not a row", "| x"},
         {at(0, B::Table{{{"a", "b"}, {"1", ""}}}), at(3, B::Paragraph{"not a row"}),
          at(4, B::Table{{{"x"}}})}},
    });
}

// The depths fit the leading width divided by four and rounded up, with a tab counted as four
// wherever it stands: two or four spaces give 1, five give 2, and " \t" is also five and gives 2.
// The marker needs a real space after it, and a number of four digits is no marker.
TEST(DocParse, ListItems) {
    check({
        {{"1. one", "  - [x] done", "- [ ]", "* star", "+ plus", "-\tno", "1) x", "1234. x", "12. twelve"},
         {at(0, B::ListItem{Item::Kind::Ordered, "1.", false, "one", 0}),
          at(1, B::ListItem{Item::Kind::Task, "", true, "done", 1}),
          at(2, B::ListItem{Item::Kind::Task, "", false, "", 0}),
          at(3, B::ListItem{Item::Kind::Bullet, "", false, "star", 0}),
          at(4, B::ListItem{Item::Kind::Bullet, "", false, "plus", 0}), at(5, B::Paragraph{"-\tno"}),
          at(6, B::Paragraph{"1) x"}), at(7, B::Paragraph{"1234. x"}),
          at(8, B::ListItem{Item::Kind::Ordered, "12.", false, "twelve", 0})}},
        {{"    - four", "     - five", "\t- tab", " \t- five", "        - eight"},
         {at(0, B::ListItem{Item::Kind::Bullet, "", false, "four", 1}),
          at(1, B::ListItem{Item::Kind::Bullet, "", false, "five", 2}),
          at(2, B::ListItem{Item::Kind::Bullet, "", false, "tab", 1}),
          at(3, B::ListItem{Item::Kind::Bullet, "", false, "five", 2}),
          at(4, B::ListItem{Item::Kind::Bullet, "", false, "eight", 2})}},
        {{"- [x]   spaced"}, {at(0, B::ListItem{Item::Kind::Task, "", true, "spaced", 0})}},
    });
}

TEST(DocParse, BlanksBlockIdsAndParagraphs) {
    check({
        {{"", "  ", "^ab-12", "^ab 12", "  ^id", "^", "one", "two"},
         {at(0, B::Blank{}), at(1, B::Blank{}), at(3, B::Paragraph{"^ab 12"}), at(5, B::Paragraph{"^"}),
          at(6, B::Paragraph{"one"}), at(7, B::Paragraph{"two"})}},
        {{}, {}},
    });
}

TEST(EmbedRange, BodyAfterFrontMatterOrTheAnchoredSection) {
    // Ranges are half-open. "goals" finds "# Goals" regardless of case and stops before "# Next",
    // giving 4 to 6; a "^" anchor selects its one line. An anchor that is not found falls back to
    // the whole body after the front matter.
    struct Case {
        std::string_view text;
        std::optional<std::string_view> anchor;
        std::pair<std::size_t, std::size_t> range;
    } cases[] = {
        {"---\na: 1\n---\nbody\n# Goals\ngoal\n# Next\n", std::nullopt, {3, 8}},
        {"---\na: 1\n---\nbody\n# Goals\ngoal\n# Next\n", "goals", {4, 6}},
        {"---\na: 1\n---\nbody\n# Goals\ngoal\n# Next\n", "Missing", {3, 8}},
        {"plain\ntext ^b1\n", "^b1", {1, 2}},
        {"plain\n", std::nullopt, {0, 2}},
        {"---\n---", std::nullopt, {2, 2}},
        {"---\nno end\n", std::nullopt, {0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string_view> lines;
        for (std::size_t start = 0;;) {
            const auto end = c.text.find('\n', start);
            lines.push_back(
                c.text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            // Leaving after the push keeps the last piece even when it is empty, so "plain\n"
            // counts as two lines and its range ends at 2.
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        EXPECT_EQ(embed_range(c.text, lines, c.anchor), c.range);
    }
}

TEST(DocParse, PathologicalInputFinishes) {
    std::vector<std::string> owned;
    owned.push_back(std::string(10000, '[') + std::string(10000, ']'));
    owned.push_back(std::string(1 << 20, '>'));
    owned.push_back("$$");
    for (int i = 0; i < 20000; ++i) owned.push_back(i % 2 ? "```" : "> [!x");
    owned.push_back("```");
    for (int i = 0; i < 20000; ++i) owned.push_back("| a | b |");
    // The views are taken once owned has stopped growing, since a reallocation could move short
    // strings and leave earlier views dangling.
    Lines lines(owned.begin(), owned.end());
    const auto blocks = parse(lines);
    ASSERT_FALSE(blocks.empty());
    // The "$$" opened on line 2 never closes: it takes every line after it.
    EXPECT_EQ(blocks.back().line, 2u);

    std::vector<std::string> fences;
    // The runs cycle through 3, 4 and 5 backticks with a tag behind them, so each line looks like
    // a fence opener.
    for (int i = 0; i < 20000; ++i) fences.push_back(std::string(3 + i % 3, '`') + "x");
    Lines fence_lines(fences.begin(), fences.end());
    EXPECT_FALSE(parse(fence_lines).empty());
}

}  // namespace doc_test
}  // namespace ostrel_core::md::doc
