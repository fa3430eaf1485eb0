/*
 * Checks the YAML spans by turning each one into a short string, its token's number, a colon and
 * the text it covers, and comparing the list for a sample with the expected one. A table of named
 * samples drives a single loop, so covering another rule takes one more row. Text that gets no
 * span is simply absent from the expected list, which is how a row states that plain words and
 * punctuation stay unmarked.
 */
#include "ostrel_content/yaml/spans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spans_test {

using ostrel_content::code::Span;

// The expected strings rest on the tokens' numeric values, so renumbering the enum breaks the
// rows. In "port: 8080" the span from 6 up to, not including, 10 with token 2 becomes "2:8080".
std::vector<std::string> shown(std::string_view text) {
    std::vector<std::string> out;
    for (const Span& s : ostrel_content::yaml::spans(text)) {
        out.push_back(std::to_string(static_cast<int>(s.token)) + ":" +
                      std::string(text.substr(s.start, s.end - s.start)));
    }
    return out;
}

TEST(YamlSpans, Lines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> toks;  // token code and text
    };
    // Order counts as well as content. In "b: >-" the line " y" is shallower than "   x" but still
    // deeper than its key, so it stays block text.
    const Case cases[] = {
        {"key and number", "port: 8080", {"4:port", "2:8080"}},
        {"keywords are case-bound",
         "a: yes\nb: Yes\nc: TRUE\nd: ~",
         {"4:a", "0:yes", "4:b", "4:c", "0:TRUE", "4:d", "0:~"}},
        {"numbers, loosely",
         "a: 0x1F\nb: -1_000.5e+3\nc: 12abc\nd: .5\ne: +\nf: .inf\ng: -.inf\nh: .nan\ni: 1.2.3",
         {"4:a", "2:0x1F", "4:b", "2:-1_000.5e+3", "4:c", "2:12abc", "4:d", "2:.5", "4:e", "4:f", "2:.inf",
          "4:g", "2:-.inf", "4:h", "2:.nan", "4:i", "2:1.2.3"}},
        {"block scalar",
         "a: |\n  one\n\n  two\nb: >-\n   x\n y\nc: 1\n",
         {"4:a", "1:one", "1:two", "4:b", "1:x", "1:y", "4:c", "2:1"}},
        {"block scalar ends at a shallower line", "k: |\n x\nz: 1", {"4:k", "1:x", "4:z", "2:1"}},
        {"number sign in quotes or after a character",
         "a: \"x # y\"\nb: c#d\nc: e # f",
         {"4:a", "1:\"x # y\"", "4:b", "4:c", "3:# f"}},
        {"comment line", "# top\n  # indented", {"3:# top", "3:# indented"}},
        {"sequence", "- k: v\n-\n- - 3", {"4:k", "2:3"}},
        {"document markers and directives",
         "%YAML 1.2\n---\n...\n--- # c",
         {"5:%YAML 1.2", "5:---", "5:...", "3:# c"}},
        {"anchor, tag and number", "a: &x !!int 42", {"4:a", "5:&x", "5:!!int", "2:42"}},
        {"alias", "b: *x", {"4:b", "5:*x"}},
        {"anchor before a bar opens no block", "a: &x |\n  y: 1", {"4:a", "5:&x", "4:y", "2:1"}},
        {"quoted key", "\"a: b\": 1\n'c': 'd''e' x", {"4:\"a: b\"", "2:1", "4:'c'", "1:'d''e'"}},
        {"flow collections have no key", "[a: 1, 'b']\n{c: \"d\"}", {"1:'b'", "1:\"d\""}},
        {"explicit value marker", ": 5", {"2:5"}},
        {"unterminated quote", "a: \"bc", {"4:a", "1:\"bc"}},
        {"escaped quote", "a: \"b\\\"c\" d", {"4:a", "1:\"b\\\"c\""}},
        {"CR line ends", "a: 1\r\nb: x\r\n", {"4:a", "2:1", "4:b"}},
        {"key with blanks before the colon", "ab  : 1", {"4:ab  ", "2:1"}},
        {"url is no key", "a: http://x", {"4:a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.text), c.toks);
    }
}

}  // namespace spans_test
