/*
 * Checks the helpers behind Tab and Enter, which change the text in place and return the new
 * caret, counted in characters and not in bytes.
 */
#include "ostrel_core/script/typing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace typing_test {

struct Case {
    const char* name;
    std::string text;
    std::size_t caret;
    std::string want;
    std::size_t caret_after;
};

TEST(ScriptTyping, TabIndentsToTheNextFourColumns) {
    // For "column 5", caret 8 lies 5 characters past the line break, so 3 spaces reach column 8
    // and the caret ends at 11.
    const Case cases[] = {
        {"column 0: four", "x", 0, "    x", 4},
        {"column 5: three", "ab\nhello", 8, "ab\nhello   ", 11},
        {"column 8: four", "12345678", 8, "12345678    ", 12},
        {"characters, not bytes, make the column", "é", 1, "é   ", 4},
        {"a caret past the end stands for the end", "ab", 99, "ab  ", 4},
        {"the empty text", "", 0, "    ", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(ostrel_core::script::indent(text, c.caret), c.caret_after);
        EXPECT_EQ(text, c.want);
    }
}

TEST(ScriptTyping, EnterKeepsTheIndentAndIndentsAfterAColon) {
    // For the function head, caret 12 moves by the line break, the 4 blanks kept and 4 more, to
    // 21. With the caret inside the blanks, 2 are repeated and the 4 behind it move down too, so x
    // keeps its 6.
    const Case cases[] = {
        {"a plain line", "x = 1", 5, "x = 1\n", 6},
        {"the line's indent", "  \tx = 1", 8, "  \tx = 1\n  \t", 12},
        {"a function head indented by four", "    def f():", 12, "    def f():\n        ", 21},
        {"a colon before trailing blanks", "if x:  ", 7, "if x:  \n    ", 12},
        {"inside the leading blanks only those before the caret", "      x", 2, "  \n      x", 5},
        {"the caret's own line of several", "a:\n  b", 6, "a:\n  b\n  ", 9},
        {"a colon after the caret does not count", "if x:", 4, "if x\n:", 5},
        {"wide characters count once", "é:", 2, "é:\n    ", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(ostrel_core::script::on_enter(text, c.caret), c.caret_after);
        EXPECT_EQ(text, c.want);
    }
}

}  // namespace typing_test
