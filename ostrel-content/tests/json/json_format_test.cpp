/*
 * Checks the JSON lexer and the formatter on short texts, well formed or not. Lexer results are
 * compared as strings made of a token's class number and its source text, and formatter results as
 * whole output strings. Neither is expected to refuse input: broken strings, stray brackets and
 * unknown words still give tokens and a form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_content/json/format.hpp"
#include "ostrel_content/json/lex.hpp"

namespace json_format_test {

using ostrel_content::json::format;
using ostrel_content::json::lex;
using ostrel_content::json::Tok;

// The tokens of a text as "class:text" words.
std::vector<std::string> shown(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& t : lex(text)) {
        // The class is the number of the Tok enumerator, so reordering that enum breaks the
        // expected strings below. The text is cut by the token's own offsets, with the end
        // exclusive, which checks both ends of the token.
        out.push_back(std::to_string(static_cast<int>(t.tok)) + ":" +
                      std::string(text.substr(t.start, t.end - t.start)));
    }
    return out;
}

TEST(JsonLex, Tokens) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> toks;  // class code and text
    };
    // A line feed ends a string even after a backslash, so the rest of the line is lexed anew. A
    // leading digit or minus sign is enough for the number class, hence "-x" and "0x" are class 5.
    // Words that are not exactly true, false or null are class 8.
    const Case cases[] = {
        {"punctuation", "{[ ]}, :", {"0:{", "0:[", "1:]", "1:}", "2:,", "3::"}},
        {"escaped quote", R"("a\"b" 1)", {R"(4:"a\"b")", "5:1"}},
        {"string ends before a LF", "\"ab\ncd\"", {"4:\"ab", "8:cd", "4:\""}},
        {"backslash LF is not taken", "\"a\\\nb", {"4:\"a\\", "8:b"}},
        {"backslash at the end", "\"a\\", {"4:\"a\\"}},
        {"unterminated string", "\"abc", {"4:\"abc"}},
        {"literals only exact",
         "true false null nullx True",
         {"6:true", "6:false", "6:null", "8:nullx", "8:True"}},
        {"numbers", "-1 2.5e3 -x 0x", {"5:-1", "5:2.5e3", "5:-x", "5:0x"}},
        {"comments", "1 // c\n/* b\n */2", {"5:1", "7:// c", "7:/* b\n */", "5:2"}},
        {"unterminated block comment", "/* x", {"7:/* x"}},
        {"star slash is searched after the star", "/*/ x */", {"7:/*/ x */"}},
        {"a lone slash starts a word", "/a/b,", {"8:/a/b", "2:,"}},
        {"words end at quotes", "ab\"c\"", {"8:ab", "4:\"c\""}},
        {"form feed is white space", "1\f2", {"5:1", "5:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.text), c.toks);
    }
}

TEST(JsonFormat, Forms) {
    struct Case {
        const char* name;
        std::string text;
        std::string form;
    };
    // A nesting level adds two blanks, empty containers stay closed on one line, and the form ends
    // in a line feed even for empty input. A closing bracket at depth 0 leaves the depth at 0, so
    // "}1{" gives three unindented lines.
    const Case cases[] = {
        {"object", R"({"a":1,"b":[]})", "{\n  \"a\": 1,\n  \"b\": []\n}\n"},
        {"top-level values on lines of their own", "1 2", "1\n2\n"},
        {"json lines", "{\"a\":1}\n{\"b\":2}", "{\n  \"a\": 1\n}\n{\n  \"b\": 2\n}\n"},
        {"two closing brackets", "]]", "]\n]\n"},
        {"empty", "", "\n"},
        {"white space only", " \n\t ", "\n"},
        {"nested", "[[1,{}],{\"k\":[true]}]",
         "[\n  [\n    1,\n    {}\n  ],\n  {\n    \"k\": [\n      true\n    ]\n  }\n]\n"},
        {"comments keep their place", "{// c\n\"a\":1 /* d */}", "{\n  // c\n  \"a\": 1/* d */\n}\n"},
        {"trailing comma", "[1,]", "[\n  1,\n]\n"},
        {"strings copied byte for byte", "[\"a  b\\u0041\xC3\xA9\"]", "[\n  \"a  b\\u0041\xC3\xA9\"\n]\n"},
        {"unbalanced closes stay at depth 0", "}1{", "}\n1\n{\n"},
        {"a comment at the top before a value", "// head\n{}", "// head\n{}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format(c.text), c.form);
    }
}

TEST(JsonFormat, IdempotentOnItsOwnForm) {
    // The texts cover a colon inside a string, a line comment and two top-level values, places
    // where a second pass could add or lose blanks or line feeds.
    const std::string texts[] = {
        R"({"a":[1,2,{"b":null}],"c":"x:y","d":{}})",
        "[1,\n// note\n2]",
        "{\"a\":1}\n{\"b\":[[]]}",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        const std::string once = format(t);
        EXPECT_EQ(format(once), once);
    }
}

TEST(JsonFormat, DeepNestingKeepsTheTextInsteadOfGrowingWithItsSquare) {
    // 200,000 opening brackets would need about 40 GB of indents.
    const std::string deep(200000, '[');
    // Bracket number d would be indented by about 2 * d blanks, which sums to 200,000 squared, or
    // 4 * 10^10 bytes. The text comes back unchanged, without even the closing line feed.
    EXPECT_EQ(format(deep), deep);
    // Ordinary depth is formatted.
    EXPECT_EQ(format("[[[[1]]]]"), "[\n  [\n    [\n      [\n        1\n      ]\n    ]\n  ]\n]\n");
}

}  // namespace json_format_test
