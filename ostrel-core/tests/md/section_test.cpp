#include "ostrel_core/md/section.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ostrel_core::md;

// The views point at string literals, so they stay valid after the temporary list is gone.
std::vector<std::string_view> lines_of(std::initializer_list<std::string_view> lines) {
    return lines;
}

TEST(Section, BlockIds) {
    auto lines = lines_of({"intro", "", "a", "b", "^p1", "text ^p2", "  ^p3  ", "x^p4", "text ^P5 "});
    EXPECT_EQ(section(lines, "^p1"), (LineRange{2, 4}));
    EXPECT_EQ(section(lines, "^p2"), (LineRange{5, 6}));
    EXPECT_EQ(section(lines, "^p3"), (LineRange{2, 6}));
    EXPECT_EQ(section(lines, "^p4"), std::nullopt);
    EXPECT_EQ(section(lines, "^p5"), std::nullopt);  // ids are case-sensitive
    EXPECT_EQ(section(lines, "^P5"), (LineRange{8, 9}));
    EXPECT_EQ(section(lines, "^nothing"), std::nullopt);

    auto first = lines_of({"^top", "b"});
    EXPECT_EQ(section(first, "^top"), (LineRange{0, 1}));
    auto after_blank = lines_of({"a", "", "^id"});
    // The block starts at the blank line above the id and still grows over the non-blank lines above it.
    EXPECT_EQ(section(after_blank, "^id"), (LineRange{0, 2}));
}

TEST(Section, Headings) {
    auto lines = lines_of({"# my goals ", "text", "```", "# Hidden", "```", "## Sub", "x", "# Next", "y",
                           "#NoSpace", "# My  Goals"});
    EXPECT_EQ(section(lines, " My Goals"), (LineRange{0, 7}));
    EXPECT_EQ(section(lines, "hidden"), std::nullopt);
    EXPECT_EQ(section(lines, "sub"), (LineRange{5, 7}));
    EXPECT_EQ(section(lines, "next"), (LineRange{7, 10}));
    EXPECT_EQ(section(lines, "NoSpace"), std::nullopt);
    EXPECT_EQ(section(lines, "my  goals"), (LineRange{10, 11}));
}

TEST(Folds, Headings) {
    auto lines =
        lines_of({"# A", "## B", "x", "```", "# not a heading", "```", "", "### C", "## D", "# E", "z"});
    EXPECT_EQ(fold_end(lines, 1), 8u);
    EXPECT_EQ(fold_end(lines, 0), 9u);
    EXPECT_EQ(fold_end(lines, 7), 8u);
    EXPECT_EQ(fold_end(lines, 9), 11u);
    // A line that starts no fold ends right after itself, even when its index lies past the text.
    EXPECT_EQ(fold_end(lines, 2), 3u);
    EXPECT_EQ(fold_end(lines, 11), 12u);
    EXPECT_EQ(fold_end(lines, 50), 51u);
    // "### C" and "## D" are missing because the next line already ends them.
    EXPECT_EQ(foldable(lines), (std::vector<std::size_t>{0, 1, 9}));
}

TEST(Folds, ListItems) {
    auto nested = lines_of({"- a", "  - b", "    c", "- d"});
    EXPECT_EQ(fold_end(nested, 0), 3u);
    EXPECT_EQ(fold_end(nested, 1), 3u);
    EXPECT_EQ(foldable(nested), (std::vector<std::size_t>{0, 1}));

    // A blank line ends the item, even with a deeper item after it.
    auto blank = lines_of({"- a", "", "  - b"});
    EXPECT_EQ(fold_end(blank, 0), 1u);
    EXPECT_TRUE(foldable(blank).empty());

    auto ordered = lines_of({"12. a", "\tb", "1234. c", " d", "- [ ] task", "  sub"});
    EXPECT_EQ(fold_end(ordered, 0), 2u);
    EXPECT_EQ(fold_end(ordered, 2), 3u);  // four digits: no list item
    EXPECT_EQ(fold_end(ordered, 4), 6u);
}

TEST(Folds, UnfoldOver) {
    auto lines = lines_of({"# A", "## B", "x", "# C", "y"});
    std::vector<std::size_t> folded{3, 0, 1};
    unfold_over(lines, folded, 2);
    EXPECT_EQ(folded, (std::vector<std::size_t>{3}));
    unfold_over(lines, folded, 3);  // the first line of a fold is not hidden by it
    EXPECT_EQ(folded, (std::vector<std::size_t>{3}));
    unfold_over(lines, folded, 4);
    EXPECT_TRUE(folded.empty());
}

}  // namespace
