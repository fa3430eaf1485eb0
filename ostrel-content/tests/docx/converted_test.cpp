/*
 * Checks how picture lines are turned into notes, how blocks are joined and how rows become a pipe
 * table. Inputs are plain structs and strings built in place, so no package is opened. Except for
 * the size cap, whole strings are compared, so blanks and line ends count.
 */
#include "ostrel_content/docx/converted.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_content/docx/table.hpp"

namespace converted_test {

namespace docx = ostrel_content::docx;

TEST(WithoutPictures, LineRule) {
    struct Case {
        std::string markdown;
        std::string want;
    };
    // A line changes if it is a picture from its first column to its end, trailing blanks aside. A
    // blank label falls back to the target, and a missing final newline is added.
    const Case cases[] = {
        {"![Chart](image1.png)\n", "*(picture: Chart)*\n"},
        {"![](image1.png)\n", "*(picture: image1.png)*\n"},
        {"![  ](a b.png)  \n", "*(picture: a b.png)*\n"},
        {"text ![x](a.png) more\n", "text ![x](a.png) more\n"},
        {"![x](a.png) and text\n", "![x](a.png) and text\n"},
        {"para\n\n![d](p.png)", "para\n\n*(picture: d)*\n"},
        {"![)\n", "![)\n"},
        {"![no link)\n", "![no link)\n"},
        {"  ![x](a.png)\n", "  ![x](a.png)\n"},
        {"- a\n- b\n", "- a\n- b\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ((docx::Converted{c.markdown, {}}.without_pictures()), c.want);
    }
}

TEST(Join, TightBlocksMakeOneList) {
    struct Case {
        std::vector<docx::Block> blocks;
        std::string want;
    };
    // The flag marks a tight block: two tight neighbours get one newline between them, other pairs
    // a blank line. An empty block leaves no separator behind.
    const Case cases[] = {
        {{}, ""},
        {{{"a", false}}, "a\n"},
        {{{"- a", true}, {"- b", true}, {"p", false}, {"- c", true}}, "- a\n- b\n\np\n\n- c\n"},
        {{{"p", false}, {"q", false}}, "p\n\nq\n"},
        {{{"", false}, {"x", true}}, "x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(docx::join(c.blocks), c.want);
    }
}

// A row of cells of one column each.
docx::Row cells(const std::vector<std::string>& texts) {
    return docx::Row(texts.begin(), texts.end());
}

TEST(Table, PaddedPipeTables) {
    using Rows = std::vector<docx::Row>;
    EXPECT_EQ(docx::table(Rows{}), std::nullopt);
    EXPECT_EQ(docx::table(Rows{{}, {}}), std::nullopt);
    EXPECT_EQ(docx::table(Rows{cells({" ", "\xE2\x80\x83"})}), std::nullopt);
    EXPECT_EQ(docx::table(Rows{cells({"a"}), cells({"1", "2"})}), "| a |  |\n| --- | --- |\n| 1 | 2 |");
    EXPECT_EQ(docx::table(Rows{{}, cells({"x"})}), "|  |\n| --- |\n| x |");
    // Spanned columns are empty cells; a short row is padded up to the widest.
    EXPECT_EQ(docx::table(Rows{{{"a", 3}}, {{"1", 1}, {"2", 2}}, cells({"x"})}),
              "| a |  |  |\n| --- | --- | --- |\n| 1 | 2 |  |\n| x |  |  |");
    // Writing stops once past the cap: the text is then longer than the cap, but not by much.
    const Rows wide = {{{"h", 1000}}, cells({"1"}), cells({"2"})};
    // The uncapped length serves as the next cap, which shows that a text exactly as long as its
    // cap is not cut.
    const std::size_t whole = docx::table(wide)->size();
    EXPECT_EQ(docx::table(wide, whole)->size(), whole);
    const auto cut = docx::table(wide, 100);
    ASSERT_TRUE(cut.has_value());
    EXPECT_GT(cut->size(), 100u);
    EXPECT_LE(cut->size(), 110u);
}

}  // namespace converted_test
