/*
 * Checks the highlighters for JSON, XML and YAML through their tokens, and `by_line`, which splits
 * those tokens up by line. The table tests turn tokens into short words with `shown` and compare
 * them with the expected lists. Another test feeds broken and multi-byte text to the three
 * highlighters and checks only the shape of the result, not the classes. The line tests compare
 * ranges counted from the start of each line.
 */
#include "ostrel_content/code/token.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_content/json/spans.hpp"
#include "ostrel_content/text/chars.hpp"
#include "ostrel_content/xml/format.hpp"

namespace token_test {

using ostrel_content::code::by_line;
using ostrel_content::code::Span;
using ostrel_content::code::spans;
using ostrel_content::code::Token;

// The tokens of a text as "code:text" words.
std::vector<std::string> shown(std::string_view text, const std::vector<Span>& toks) {
    // The number is the enum's own value, so renumbering Token breaks the expected words: "4:a" is
    // a key and "2:1" a number.
    std::vector<std::string> out;
    for (const Span& s : toks) {
        out.push_back(std::to_string(static_cast<int>(s.token)) + ":" +
                      std::string(text.substr(s.start, s.end - s.start)));
    }
    return out;
}

// Copies one line's tokens into a vector, so that they compare and print against a literal list.
std::vector<Span> at(const ostrel_content::code::ByLine& lines, std::size_t j) {
    return {lines[j].begin(), lines[j].end()};
}

struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> toks;  // token code and text
};

TEST(JsonSpans, Classes) {
    // A string is a key (4) only when a colon follows it, with at most white space between; a
    // comment in between leaves it a plain string (1).
    const Case cases[] = {
        {"key and value",
         R"({"a": "b", "n": -1.5e3, "t": true})",
         {"4:\"a\"", "1:\"b\"", "4:\"n\"", "2:-1.5e3", "4:\"t\"", "0:true"}},
        {"white space before the colon", "{\"a\"\n : null}", {"4:\"a\"", "0:null"}},
        {"a comment between string and colon", "{\"a\" /*c*/ : 1}", {"1:\"a\"", "3:/*c*/", "2:1"}},
        {"true inside a string", "[\"true\"]", {"1:\"true\""}},
        {"brackets, commas, colons and other words", "[x, :]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.text, ostrel_content::json::spans(c.text)), c.toks);
    }
}

TEST(XmlSpans, Classes) {
    // The reference cases pin the length limit: "&abcdefghij;" is 12 bytes and gets a token, while
    // "&toolongentity;" is 15 and gets none. Blanks, the non-breaking one included, also rule a
    // reference out.
    const Case cases[] = {
        {"tag with attributes", "<a href=\"x\" n=3>t</a>", {"0:a", "4:href", "1:\"x\"", "4:n", "1:3", "0:a"}},
        {"blanks around equals", "<a b = 'v' c\t=\tw d/>", {"0:a", "4:b", "1:'v'", "4:c", "1:w", "4:d"}},
        {"references", "a &lt; b & c &#x20AC; &toolongentity; &a b;", {"2:&lt;", "2:&#x20AC;"}},
        {"a reference of exactly 12 bytes", "&abcdefghij;", {"2:&abcdefghij;"}},
        {"comment, cdata, declaration",
         "<?pi x?><!--c--><![CDATA[d]]><!DOCTYPE r>",
         {"5:<?pi x?>", "3:<!--c-->", "1:<![CDATA[d]]>", "5:<!DOCTYPE r>"}},
        {"unterminated value", "<a b=\"x>", {"0:a", "4:b", "1:\"x>"}},
        {"end tag name", "</ns:el >", {"0:ns:el"}},
        {"non-breaking space in a reference", "&a\xC2\xA0;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.text, ostrel_content::xml::spans(c.text)), c.toks);
    }
}

TEST(CodeSpans, ChoosesByKind) {
    const std::string json = "{\"a\": 1}";
    // These kinds get JSON that would yield tokens under kind 1, so an empty result shows that the
    // kind decides and not the text.
    for (std::uint8_t kind : {0, 5, 6}) EXPECT_TRUE(spans(kind, json).empty());
    EXPECT_EQ(spans(1, json), ostrel_content::json::spans(json));
    const std::string xml = "<a b='1'/>";
    for (std::uint8_t kind : {2, 4, 9, 200}) EXPECT_EQ(spans(kind, xml), ostrel_content::xml::spans(xml));
    EXPECT_EQ(shown("a: 1", spans(3, "a: 1")), (std::vector<std::string>{"4:a", "2:1"}));
}

TEST(CodeSpans, TokensAreSortedApartAndOnCharacterBoundaries) {
    // Broken, multi-byte and invalid inputs for each highlighter.
    const std::string texts[] = {
        "{\"\xC3\xA9\":\"\xE2\x82\xAC\\\"\n\"k\" // \xF0\x9F\x98\x80\n/* \xFF",
        "<\xC3\xA9 a\xC3\xA9='\xE2\x82\xAC'>&\xC3\xA9;&a\xE2\x80\xA8;<!-- \xFF",
        "\xC3\xA9: \xE2\x80\x83# c\n- &\xE2\x82\xAC \"x\n\xE3\x80\x80k: |\n \xFF\xFE\n",
        "\xFF\xFE\xFD<a b=\"\xC0\x80\">\x80: 1 # \xE2\x82",
        std::string(3000, '[') + std::string(3000, '<') + std::string(3000, '"'),
    };
    for (const std::string& t : texts) {
        for (std::uint8_t kind : {1, 2, 3}) {
            // Names the kind and the start of the text in a failure; the cut to 40 bytes matters
            // for the 9000-byte input.
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " text " << t.substr(0, 40));
            // Where characters start, stepping as the decoder does (an invalid byte run is one character).
            std::vector<bool> at(t.size() + 1, false);
            for (std::size_t i = 0; i < t.size(); i += ostrel_content::text::char_at(t, i).len) at[i] = true;
            at[t.size()] = true;
            std::size_t last = 0;
            for (const Span& s : spans(kind, t)) {
                ASSERT_LT(s.start, s.end);
                // Must precede the lookups in `at` below, which do no bounds check of their own.
                ASSERT_LE(s.end, t.size());
                // Starting at or after the previous end proves both the order and that no two
                // tokens overlap; adjacent tokens are allowed.
                ASSERT_GE(s.start, last);
                ASSERT_TRUE(at[s.start] && at[s.end]) << s.start << ".." << s.end;
                last = s.end;
            }
        }
    }
}

TEST(ByLine, RegroupsAndClips) {
    const std::string text = "<a>\n<!-- one\ntwo\n\nthree -->\n</a>\n";
    // The comment is a single token, bytes 4 to 27 of the text. It is cut at every LF and counted
    // from each line's start, giving 0..8, 0..3 and 0..9; the blank line between gets nothing, as
    // no empty token may be left.
    const auto lines = by_line(text, spans(2, text));
    // One entry per LF-separated piece, the empty one after the last LF included.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(at(lines, 0), (std::vector<Span>{{1, 2, Token::Keyword}}));
    EXPECT_EQ(at(lines, 1), (std::vector<Span>{{0, 8, Token::Comment}}));
    EXPECT_EQ(at(lines, 2), (std::vector<Span>{{0, 3, Token::Comment}}));
    EXPECT_TRUE(lines[3].empty());
    EXPECT_EQ(at(lines, 4), (std::vector<Span>{{0, 9, Token::Comment}}));
    EXPECT_EQ(at(lines, 5), (std::vector<Span>{{2, 3, Token::Keyword}}));
    EXPECT_TRUE(lines[6].empty());
}

TEST(ByLine, PlainTextGetsEmptyLines) {
    const auto lines = by_line("a,b\nc,d", spans(5, "a,b\nc,d"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].empty());
    EXPECT_TRUE(lines[1].empty());
    // An empty text still counts as one line, the same rule that gives an entry after a final LF.
    EXPECT_EQ(by_line("", {}).size(), 1u);
}

}  // namespace token_test
