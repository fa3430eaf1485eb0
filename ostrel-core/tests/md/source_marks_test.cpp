/*
 * Marks code, links, tags and headings in raw note text for a window of lines. Each expected entry
 * holds the line, the start and the end of the mark, then its kind; the end is exclusive, and
 * columns count characters rather than bytes.
 */
#include "ostrel_core/md/source_marks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_core::md {
namespace {

constexpr Mark code{Mark::Kind::Code};
constexpr Mark link{Mark::Kind::Link};
constexpr Mark tag{Mark::Kind::Tag};
Mark heading(int level) {
    return Mark{Mark::Kind::Heading, static_cast<std::uint8_t>(level)};
}

TEST(SourceMarks, FrontMatterFencesAndHeadings) {
    const std::string text =
        "---\n"
        "a: 1\n"
        "```\n"
        "---\n"
        "# Title\n"
        "\n"
        "~~~ js\n"
        "# not a heading\n"
        "~~~\n"
        "###### six\n"
        "####### seven\n"
        " # indented\n";
    const std::vector<SourceMark> expected{
        {0, 0, 3, code}, {1, 0, 4, code},  {2, 0, 3, code}, {3, 0, 3, code},        {4, 0, 7, heading(1)},
        {6, 0, 6, code}, {7, 0, 15, code}, {8, 0, 3, code}, {9, 0, 10, heading(6)},
    };
    EXPECT_EQ(source_marks(text, 0, 100), expected);
}

TEST(SourceMarks, FrontMatterNeedsNoClosingLine) {
    // Without a closing line the front matter runs to the end of the text.
    EXPECT_EQ(source_marks("---\na\n\nb", 0, 4),
              (std::vector<SourceMark>{{0, 0, 3, code}, {1, 0, 1, code}, {3, 0, 1, code}}));
    EXPECT_EQ(source_marks("---", 0, 1), (std::vector<SourceMark>{{0, 0, 3, code}}));
    // "--- " is no opening line; it is plain text.
    EXPECT_EQ(source_marks("--- \na", 0, 2), (std::vector<SourceMark>{}));
}

TEST(SourceMarks, InlineMarksCountCharacters) {
    // "ä" takes two bytes but one column, so the link starts at 2. An embed's mark includes its
    // "!".
    const std::string text = "ä [[Link]] #tag `c` ![[e]] x#no [[open `open";
    const std::vector<SourceMark> expected{
        {0, 2, 10, link},
        {0, 11, 15, tag},
        {0, 16, 19, code},
        {0, 20, 26, link},
    };
    EXPECT_EQ(source_marks(text, 0, 1), expected);
    EXPECT_EQ(source_marks("é#x\t#y", 0, 1), (std::vector<SourceMark>{{0, 4, 6, tag}}));
}

TEST(SourceMarks, WindowKeepsStateOfEarlierLines) {
    std::string text = "```\n";
    for (int i = 0; i < 50; ++i) text += "# inside\n";
    text += "```\n# after\n[[x]]\n";
    EXPECT_EQ(source_marks(text, 10, 12), (std::vector<SourceMark>{{10, 0, 8, code}, {11, 0, 8, code}}));
    EXPECT_EQ(source_marks(text, 51, 100),
              (std::vector<SourceMark>{{51, 0, 3, code}, {52, 0, 7, heading(1)}, {53, 0, 5, link}}));
    // An empty window or one past the end of the text gives no marks.
    EXPECT_TRUE(source_marks(text, 53, 53).empty());
    EXPECT_TRUE(source_marks(text, 500, 600).empty());
}

}  // namespace
}  // namespace ostrel_core::md
