/*
 * Checks how a note's name and Markdown text become a flat list of lines, each with its size,
 * indent, face and the gap above it. The small builders below hold the values shared by many
 * expected lines, so a row spells out just what is special to it. The last test covers the
 * predicate that tells whether a line continues the paragraph before it, which decides how far a
 * code span may look for its closing run.
 */
#include "ostrel_core/export/layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace layout_test {

namespace ex = ostrel_core::export_;
using ex::Face;
using ex::Line;

Line para(std::string text, float indent = 0) {
    return Line{std::move(text), 11, indent, Face::Regular, 2};
}
// A blank line is lower than a paragraph line: size 6 and no gap, against size 11 and gap 2.
Line blank() {
    return Line{"", 6, 0, Face::Regular, 0};
}
// The text keeps its leading white space, since the indent of 12 is the same for each code line
// however deep the code is nested.
Line code(std::string text) {
    return Line{std::move(text), 9.5F, 12, Face::Mono, 0};
}
Line heading(std::string text, float size) {
    return Line{std::move(text), size, 0, Face::Bold, 10};
}

// Twenty em dashes of three bytes each. The literal is split in the middle of a character twice,
// which does no harm because adjacent literals are joined into one run of bytes.
const std::string kRule =
    "\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80"
    "\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2"
    "\x80\x94\xE2\x80\x94\xE2\x80\x94";

std::string operator""_s(const char* s, std::size_t n) {
    return std::string(s, n);
}

void PrintTo(const Line& l, std::ostream* os) {
    *os << "{\"" << l.text << "\", " << l.size << ", " << l.indent << ", " << static_cast<int>(l.face) << ", "
        << l.gap << "}";
}

// Indents follow the white space in front: 4 points for each character, plus 8 for a list item. So
// "- a" gets 8, two spaces before the bullet give 16, one tab gives 12, and a table row behind two
// spaces gets 8. In code a tab fills up to the next multiple of four columns: "  a\tb" has three
// characters before the tab, which therefore becomes one space.
TEST(ExportLayout, BodyLinesByKind) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<Line> body;  // after the title
    } cases[] = {
        {"an empty text is one blank line", "", {blank()}},
        {"a final line feed gives a last blank line", "a\n", {para("a"), blank()}},
        {"carriage returns end lines", "a\r\n\r\nb", {para("a"), blank(), para("b")}},
        {"front matter of two lines is skipped", "---\n---\nbody", {para("body")}},
        {"front matter that is not YAML is skipped too", "---\n: [\n---\nx", {para("x")}},
        {"an unclosed front matter is a rule", "---\nx", {Line{kRule, 11, 0, Face::Regular, 6}, para("x")}},
        {"headings by level",
         "# One\n## **Two** \n###### six\n# \n#none\n####### seven",
         {heading("One", 18), heading("Two", 15.5F), heading("six", 11), heading("", 18), para("#none"),
          para("####### seven")}},
        {"tasks, open and done, indented",
         "- [ ] todo\n  * [x]   done\n- [?]",
         {Line{"[  ] todo", 11, 8, Face::Regular, 2}, Line{"[x] done", 11, 16, Face::Regular, 2},
          Line{"[x] ", 11, 8, Face::Regular, 2}}},
        {"bullets and their indent",
         "- a\n  * b\n\t+ *c*",
         {Line{"\xE2\x80\xA2  a", 11, 8, Face::Regular, 2}, Line{"\xE2\x80\xA2  b", 11, 16, Face::Regular, 2},
          Line{"\xE2\x80\xA2  c", 11, 12, Face::Regular, 2}}},
        {"quotes and callout marks",
         "> quoted\n>   [!note] Title\n>",
         {Line{"quoted", 11, 16, Face::Regular, 2}, Line{"note] Title", 11, 16, Face::Regular, 2},
          Line{"", 11, 16, Face::Regular, 2}}},
        {"rules are exact",
         "***\n--- \n- - -",
         {Line{kRule, 11, 0, Face::Regular, 6}, para("--- "),
          Line{"\xE2\x80\xA2  - -", 11, 8, Face::Regular, 2}}},
        {"numbered items and tables stay paragraphs",
         "1. one\n  | a | b |",
         {para("1. one"), para("| a | b |", 8)}},
        {"fenced code keeps its white space, tabs to four",
         "```js\n\tx\n  a\tb\n\n```\nafter",
         {code("    x"), code("  a b"), code(""), para("after")}},
        {"an unclosed fence makes the rest code",
         "~~~\n# not a heading\n- no",
         {code("# not a heading"), code("- no")}},
        {"a code span goes on to the next line of its paragraph", "a `b\nc` d", {para("a b"), para("c d")}},
        {"a span whose closing run is in a list item below stays text",
         "a `b\n- c`",
         {para("a `b"), Line{"\xE2\x80\xA2  c`", 11, 8, Face::Regular, 2}}},
        {"a numbered item does not continue the paragraph", "a `b\n1. c`", {para("a `b"), para("1. c`")}},
        {"a span past a blank line does not close", "a `b\n\nc`", {para("a `b"), blank(), para("c`")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Line> got = ex::layout("Name", c.text);
        // Fatal, because front() and begin() + 1 below need at least one line. Even an empty text
        // gives two, the title and a blank line.
        ASSERT_FALSE(got.empty());
        // The title comes first in each case, also when front matter is skipped, and has no gap
        // above it.
        EXPECT_EQ(got.front(), (Line{"Name", 22, 0, Face::Bold, 0}));
        EXPECT_EQ(std::vector<Line>(got.begin() + 1, got.end()), c.body);
    }
}

// The name does not go through the inline reader, so its stars and brackets stay, while the same
// marks in a body line would be taken away.
TEST(ExportLayout, TitleIsTheNameAsItStands) {
    const auto got = ex::layout("**Not** [bold](x)", "");
    EXPECT_EQ(got.front().text, "**Not** [bold](x)");
}

// False for lines that are blank or begin a block of their own; a code span may not cross them.
// Near misses go on: "1.x" and "-x" lack the space after the mark, seven hashes are no heading,
// "--- " has a space too many for a rule, and "``` a ` b" is no fence because another backtick
// follows the opening run.
TEST(ExportLayout, GoesOn) {
    struct Case {
        std::string t;
        bool on;
    } cases[] = {
        {"", false},         {"> q", false},      {"| a |", false}, {"```", false},     {"~~~ js", false},
        {"``` a ` b", true}, {"---", false},      {"***", false},   {"--- ", true},     {"12. x", false},
        {"3) x", false},     {"1.x", true},       {"a1. x", true},  {"1 . x", true},    {"# h", false},
        {"###### h", false}, {"####### h", true}, {"#h", true},     {"- [ ] t", false}, {"- x", false},
        {"* x", false},      {"+ x", false},      {"-x", true},     {"text", true},     {"v1.2) x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(ex::goes_on(c.t), c.on);
    }
}

}  // namespace layout_test
