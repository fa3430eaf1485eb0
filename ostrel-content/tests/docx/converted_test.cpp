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
        EXPECT_EQ((docx::Converted{c.markdown, {}}.without_pictures()), c.want);
    }
}

TEST(Join, TightBlocksMakeOneList) {
    struct Case {
        std::vector<docx::Block> blocks;
        std::string want;
    };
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

TEST(Table, PaddedPipeTables) {
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(docx::table(Rows{}), std::nullopt);
    EXPECT_EQ(docx::table(Rows{{}, {}}), std::nullopt);
    EXPECT_EQ(docx::table(Rows{{" ", "\xE2\x80\x83"}}), std::nullopt);
    EXPECT_EQ(docx::table(Rows{{"a"}, {"1", "2"}}), "| a |  |\n| --- | --- |\n| 1 | 2 |");
    EXPECT_EQ(docx::table(Rows{{}, {"x"}}), "|  |\n| --- |\n| x |");
}

}  // namespace converted_test
