/*
 * Pins down how CSV text is split into rows and how its delimiter is guessed. One table of cases
 * covers `delimiter` alone; another runs `parse` with a fixed comma, so that guessing cannot
 * affect the record rules. The remaining tests cover `parse` with and without a given delimiter,
 * and large inputs.
 */
#include "ostrel_content/csv/table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace table_test {

using ostrel_content::csv::delimiter;
using ostrel_content::csv::parse;
using Rows = std::vector<std::vector<std::string>>;

TEST(CsvDelimiter, SteadiestCandidateWins) {
    std::string ten_tab_lines;
    for (int i = 0; i < 10; ++i) ten_tab_lines += "a\tb\n";
    struct Case {
        const char* name;
        std::string text;
        char delim;
    };
    // Steadiness beats quantity: in the second case commas number 3 and then 0, semicolons 2 on
    // both lines, so the semicolon wins. A quoted line end does not split a line, and quoted
    // candidates are not counted.
    const Case cases[] = {
        {"semicolons on every line", "a;b;c\nd;e;f\n", ';'},
        {"more commas, but not on every line", "a,b,c,d;x;y\ne;f;g\n", ';'},
        {"equal keys: the earlier candidate", "a,b;c\n1,2;3\n", ','},
        {"no candidate", "just words\nand more\n", ','},
        {"empty", "", ','},
        {"inside quotes not counted", "\"a;b;c\"|x\n\"d;e\"|y\n", '|'},
        {"tabs", "a\tb\n1\t2", '\t'},
        {"lines without candidates are skipped", "title\n\na|b\nc|d\n", '|'},
        {"a quoted line end ends no line", "\"a\nb\",c\nd,e\n", ','},
        // Ten lines with one tab each are recorded; the eleventh, with many commas, is never looked at.
        {"stops after ten lines", ten_tab_lines + ",,,,,,,,,,,,\n", '\t'},
        {"last line without LF", "a|b", '|'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delimiter(c.text), c.delim);
    }
}

TEST(CsvParse, Records) {
    struct Case {
        const char* name;
        std::string text;
        Rows rows;
        std::size_t width;
    };
    // Rows keep their own length and `width` is that of the longest, so the ragged case gives 3.
    // In "a field is quoted once" the second field opens and closes at once; the x and the last
    // quote are then plain characters, giving x". A row is dropped as blank when its only field is
    // empty, quoted or not, but a row of spaces stays.
    const Case cases[] = {
        {"doubled quotes", "a,\"b,\"\"c\"\"\"", {{"a", "b,\"c\""}}, 2},
        {"blank line removed", "a,b\n\nc", {{"a", "b"}, {"c"}}, 2},
        {"trailing delimiter", "a,\n", {{"a", ""}}, 2},
        {"quoted line ends", "\"x\ny\r\nz\",w\n", {{"x\ny\r\nz", "w"}}, 2},
        {"unterminated quote takes the rest", "a,\"b\nc,d\n", {{"a", "b\nc,d\n"}}, 2},
        {"text after the closing quote", "\"ab\"cd,e", {{"abcd", "e"}}, 2},
        {"a quote inside a field is a character", "ab\"c\",d", {{"ab\"c\"", "d"}}, 2},
        {"a field is quoted once", "\"a\"\"\",\"\"x\"", {{"a\"", "x\""}}, 2},
        {"CR, LF and CR LF end rows", "a\rb\nc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}, 1},
        {"a line of two quotes is blank", "a\n\"\"\nb", {{"a"}, {"b"}}, 1},
        {"a line of blanks is no blank row", "a\n  \nb", {{"a"}, {"  "}, {"b"}}, 1},
        {"ragged rows", "a,b,c\nd\ne,f", {{"a", "b", "c"}, {"d"}, {"e", "f"}}, 3},
        {"empty", "", {}, 0},
        {"only line ends", "\n\r\n\r", {}, 0},
        {"a final line of two quotes is blank too", "a\n\"\"", {{"a"}}, 1},
        {"non-ASCII passes through", "\xC3\xA9,\xE2\x82\xAC\n", {{"\xC3\xA9", "\xE2\x82\xAC"}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = parse(c.text, ',');
        EXPECT_EQ(t.rows, c.rows);
        EXPECT_EQ(t.width, c.width);
        EXPECT_EQ(t.delimiter, ',');
    }
}

TEST(CsvParse, DelimiterDetectedOrGiven) {
    auto t = parse("a;b\n1;2\n");
    EXPECT_EQ(t.delimiter, ';');
    EXPECT_EQ(t.rows, (Rows{{"a", "b"}, {"1", "2"}}));
    // A given delimiter replaces the guess, so the semicolon stays inside the first field.
    t = parse("a;b\tc\n", '\t');
    EXPECT_EQ(t.rows, (Rows{{"a;b", "c"}}));
    EXPECT_EQ(t.delimiter, '\t');
}

TEST(CsvParse, HugeFieldAndManyRowsStayLinear) {
    // An unterminated quote over a large text and a large number of short rows both parse in one pass.
    std::string big = "\"" + std::string(1 << 20, 'x');
    auto t = parse(big, ',');
    // Has to stop the test on failure, since the next line indexes the first row.
    ASSERT_EQ(t.rows.size(), 1u);
    // The opening quote is not part of the field, so its size is exactly the number of x
    // characters.
    EXPECT_EQ(t.rows[0][0].size(), std::size_t{1} << 20);
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "a,b\n";
    // No delimiter is given here, so guessing runs on the large text as well.
    EXPECT_EQ(parse(many).rows.size(), 100000u);
}

}  // namespace table_test
