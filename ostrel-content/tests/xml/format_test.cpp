/*
 * Checks the XML formatter at two levels. nodes splits a text into classified ranges, and format
 * lays a text out with two spaces for each depth. Neither reports an error here: stray, unbalanced
 * or unterminated markup must still come through with its characters kept. The last two tests hold
 * the formatter to a stable result and to a bound on deep nesting.
 */
#include "ostrel_content/xml/format.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace format_test {

using ostrel_content::xml::format;
using ostrel_content::xml::Node;
using ostrel_content::xml::nodes;

// The nodes of a text as "kind:text" words.
std::vector<std::string> shown(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& p : nodes(text)) {
        // The numeric value of the node kind goes into the expected words, so reordering that enum
        // breaks the table below.
        out.push_back(std::to_string(static_cast<int>(p.node)) + ":" +
                      std::string(text.substr(p.start, p.end - p.start)));
    }
    return out;
}

// In each row the node texts joined together give the input back, so nothing is lost between
// nodes.
TEST(XmlNodes, CoverTheText) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> nodes;  // kind code and text
    };
    // The end of a comment is searched for only after its four opening characters, so "<!-->" does
    // not close itself and the node runs on to the next "-->". A "<" followed by a space, a digit
    // or the end of the text starts no node and stays in the text. An unterminated comment or tag
    // takes the rest of the input.
    const Case cases[] = {
        {"element", "<a x=\"1\">t</a>", {"0:<a x=\"1\">", "3:t", "1:</a>"}},
        {"empty element", "<br/><c />", {"2:<br/>", "2:<c />"}},
        {"quoted greater-than", "<a t='>'>", {"0:<a t='>'>"}},
        {"comment", "<!-- a -- b -->x", {"5:<!-- a -- b -->", "3:x"}},
        {"comment closes after its opening", "<!-->x-->", {"5:<!-->x-->"}},
        {"unterminated comment", "<!-- x", {"5:<!-- x"}},
        {"cdata", "<![CDATA[<a>]]>", {"4:<![CDATA[<a>]]>"}},
        {"processing instruction", "<?xml version=\"1.0\"?><r/>", {"6:<?xml version=\"1.0\"?>", "2:<r/>"}},
        {"doctype with a subset",
         "<!DOCTYPE r [<!ENTITY e \"x\">]><r/>",
         {"6:<!DOCTYPE r [<!ENTITY e \"x\">]>", "2:<r/>"}},
        {"stray less-than stays in the text", "a < b<c/>", {"3:a < b", "2:<c/>"}},
        {"less-than and a digit", "1<2", {"3:1<2"}},
        {"unterminated tag", "<a b=\"c>d", {"0:<a b=\"c>d"}},
        {"end tag with quotes", "</a '>'>", {"1:</a '>'>"}},
        {"non-ascii name", "<\xC3\xA9/>", {"2:<\xC3\xA9/>"}},
        {"lone less-than at the end", "x<", {"3:x<"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.text), c.nodes);
    }
}

TEST(XmlFormat, Forms) {
    struct Case {
        const char* name;
        std::string text;
        std::string form;
    };
    // An element holding a single line of text stays on one line, and that text is trimmed. Once
    // the text has a line feed, each of its lines goes on its own line one level deeper. CDATA and
    // comments are copied as they are, so the "q" after the line feed gets no indent. An end tag
    // without a start leaves the depth at 0 instead of going below it.
    const Case cases[] = {
        {"nested", "<a><b>x</b><c/></a>", "<a>\n  <b>x</b>\n  <c/>\n</a>\n"},
        {"start and end on one line", "<a>\n  </a>", "<a></a>\n"},
        {"text with a line feed", "<a>one\n  two</a>", "<a>\n  one\n  two\n</a>\n"},
        {"one-line text is trimmed", "<a>  x y  </a>", "<a>x y</a>\n"},
        {"cdata on the element's line", "<a><![CDATA[z]]></a>", "<a><![CDATA[z]]></a>\n"},
        {"declaration, comment, cdata copied", "<?xml v?>\n<!-- c\n d -->\n<r><![CDATA[\nq]]></r>",
         "<?xml v?>\n<!-- c\n d -->\n<r>\n  <![CDATA[\nq]]>\n</r>\n"},
        {"mixed content", "<p>a<b>b</b>c</p>", "<p>\n  a\n  <b>b</b>\n  c\n</p>\n"},
        {"stray less-than", "<a>x < y</a>", "<a>x < y</a>\n"},
        {"unbalanced ends stay at depth 0", "</x></y><z/>", "</x>\n</y>\n<z/>\n"},
        {"attributes are copied", "<a  b = '1'\n c=\"2\"/>", "<a  b = '1'\n c=\"2\"/>\n"},
        {"empty", "", "\n"},
        {"white space only", " \n ", "\n"},
        {"CR before LF removed", "<a>x\r\ny</a>", "<a>\n  x\n  y\n</a>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format(c.text), c.form);
    }
}

// The indent added by the first pass is white space inside the text for the second. It has to be
// trimmed before indenting again, or "one" and "two" would move right on each pass.
TEST(XmlFormat, IdempotentOnItsOwnForm) {
    const std::string texts[] = {
        "<?xml version=\"1.0\"?><r a='1'><b>x</b><c>one\ntwo</c><!-- n --><d/><e></e></r>",
        "<p>a<i>b</i>c &amp; d</p>",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        const std::string once = format(t);
        EXPECT_EQ(format(once), once);
    }
}

TEST(XmlFormat, DeepNestingKeepsTheText) {
    std::string deep;
    // Indenting these 300,000 bytes would need 2 * (0 + 1 + ... + 99999) spaces, about 10 GB. The
    // formatter is expected to hand the text back unchanged instead, without even a final line
    // feed.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_EQ(format(deep), deep);
}

}  // namespace format_test
