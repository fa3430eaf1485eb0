/*
 * Checks the pull reader for XML: the caller asks for one event after another until Eof or an
 * error. Most tests go through trace, which turns the events of an input into one line, so a table
 * row is just an input and the line expected from it. The other tests call the reader directly for
 * error offsets, depth and lookup by name. The helpers text and value, which decode references,
 * are tested on their own as well.
 */
#include "ostrel_content/xml/reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace reader_test {

namespace xml = ostrel_content::xml;

// The events of a text in one line: <name a='raw'> for a start, <name/> for an empty element, </name>,
// [text], {cdata}, and "!what" for an error, which ends the line.
std::string trace(std::string_view in) {
    xml::Reader r(in);
    std::string out;
    // The bound turns a reader that stops advancing into a "!runaway" mismatch instead of a hang.
    for (int guard = 0; guard < 100000; ++guard) {
        auto ev = r.next();
        // What was read before the error stays in the line, so a row also shows how far the reader
        // got.
        if (!ev) return out + "!" + ev.error().what;
        switch (ev->type) {
            case xml::Event::Start:
            case xml::Event::Empty:
                out += "<" + std::string(ev->name);
                // Attribute values are shown raw, with references undecoded; decoding them is a
                // separate call to value.
                for (const auto& a : ev->attrs)
                    out += " " + std::string(a.name) + "='" + std::string(a.raw) + "'";
                out += ev->type == xml::Event::Empty ? "/>" : ">";
                break;
            case xml::Event::End:
                out += "</" + std::string(ev->name) + ">";
                break;
            case xml::Event::Text:
                out += "[" + std::string(ev->text) + "]";
                break;
            case xml::Event::Cdata:
                out += "{" + std::string(ev->text) + "}";
                break;
            case xml::Event::Eof:
                return out;
        }
    }
    return out + "!runaway";
}

struct Case {
    std::string_view in;
    std::string_view want;
};

// Takes a pointer pair so that tables of different lengths share one loop.
void run(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->in));
        EXPECT_EQ(trace(c->in), c->want);
    }
}

TEST(XmlReader, Events) {
    // Comments, processing instructions and the XML declaration give no event, but a comment does
    // split the text around it, so "x<!--c-->y" is two Text events. A malformed attribute is
    // skipped and reading goes on with the next: "b=1 c=\"2\"" leaves only c. Repeated attributes
    // are both kept, in order.
    const Case cases[] = {
        {"<w:p><w:r/></w:p>", "<w:p><w:r/></w:p>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a/>", "[\n]<a/>"},
        {"<a x=\"1\" w:val='two' >t</a >", "<a x='1' w:val='two'>[t]</a>"},
        {"<a>  </a>", "<a>[  ]</a>"},
        {"<a> \t\n</a>", "<a>[ \t\n]</a>"},
        {"<a><!-- c <b> --></a>", "<a></a>"},
        {"<a>x<!--c-->y</a>", "<a>[x][y]</a>"},
        {"<a><?pi stuff?></a>", "<a></a>"},
        {"<a><![CDATA[<b>&amp;]]></a>", "<a>{<b>&amp;}</a>"},
        {"<a t=\"x>y\" u='\"'/>", "<a t='x>y' u='\"'/>"},
        {"<a\nb\n=\n'1'\n/>", "<a b='1'/>"},
        {"<a b c=\"1\"/>", "<a c='1'/>"},
        {"<a b=1 c=\"2\"/>", "<a c='2'/>"},
        {"<a =\"1\" c=\"2\"/>", "<a c='2'/>"},
        {"<a \"q\" c=\"2\"/>", "<a c='2'/>"},
        {"<a b=\"1\"c=\"2\"/>", "<a b='1' c='2'/>"},
        {"<a b=\"1\" b=\"2\"/>", "<a b='1' b='2'/>"},
        {"", ""},
        {"just text", "[just text]"},
    };
    run(std::begin(cases), std::end(cases));
}

TEST(XmlReader, TextReferences) {
    // An unknown named reference disappears, while an ampersand that starts no reference stays, as
    // in "AT&T". Numeric references to 0, a surrogate or a value above 10FFFF stay as written, and
    // so does one with a capital X. Decoding runs once, so "&amp;lt;" gives "&lt;" and not "<".
    const Case cases[] = {
        {"<a>&lt;&gt;&amp;&quot;&apos;</a>", "<a>[<>&\"']</a>"},
        {"<a>&#65;&#x42;&#X43;&#x20AC;&#128512;</a>", "<a>[AB&#X43;\xE2\x82\xAC\xF0\x9F\x98\x80]</a>"},
        {"<a>x&nbsp;y</a>", "<a>[xy]</a>"},
        {"<a>AT&T</a>", "<a>[AT&T]</a>"},
        {"<a>&#0;&#xD800;&#x110000;z</a>", "<a>[&#0;&#xD800;&#x110000;z]</a>"},
        {"<a>&amp;lt;</a>", "<a>[&lt;]</a>"},
        {"<a>l1\r\nl2\rl3</a>", "<a>[l1\nl2\nl3]</a>"},
    };
    run(std::begin(cases), std::end(cases));
    // The same decoding for a caller that reads a text itself; a text that needs none is not copied.
    std::string scratch;
    EXPECT_EQ(xml::text("&lt;&#65;&amp;lt;&nbsp;AT&T\r\nx\ry", scratch), "<A&lt;AT&T\nx\ny");
    const std::string_view plain = "word 12";
    // Comparing the pointers, not the characters, is what shows that no copy was made.
    EXPECT_EQ(xml::text(plain, scratch).data(), plain.data());
}

TEST(XmlReader, DoctypeIsPassedOverAndDefinesNothing) {
    // Entities declared in the DOCTYPE are never expanded, so "&e;&big;x" leaves only "x". Text
    // made of nothing but such a reference still gives an event, with empty text. In the third row
    // "]>" occurs inside a quoted value, a comment and a processing instruction, and none of these
    // may end the subset.
    const Case cases[] = {
        {"<!DOCTYPE a [<!ENTITY e \"EXPANDED\"><!ENTITY big \"&e;&e;&e;\">]><a>&e;&big;x</a>", "<a>[x]</a>"},
        {"<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a>&xxe;</a>", "<a>[]</a>"},
        {"<!DOCTYPE a [<!ENTITY e \"]>\"><!-- ]> --><?p ]>?>]><a/>", "<a/>"},
        {"<!DOCTYPE a PUBLIC '-//x' \"y]>\"><a/>", "<a/>"},
        {"<!DOCTYPE a [<!ENTITY e \"x\">", "!unterminated DOCTYPE"},
    };
    run(std::begin(cases), std::end(cases));
}

TEST(XmlReader, IllFormedInputIsAnError) {
    // End tags are matched on the full name with its prefix, so "</p>" does not close "<w:p>".
    // Elements still open at the end of the input give an error in place of Eof.
    const Case cases[] = {
        {"<a><b></a></b>", "<a><b>!end tag does not match its start tag"},
        {"<w:p></p>", "<w:p>!end tag does not match its start tag"},
        {"</a>", "!end tag does not match its start tag"},
        {"<a><b></b>", "<a><b></b>!element not closed at the end of the input"},
        {"<a", "!unterminated tag"},
        {"<a b=\"1>", "!unterminated tag"},
        {"<a></a", "<a>!unterminated end tag"},
        {"<a><!-- x", "<a>!unterminated comment"},
        {"<a><![CDATA[x", "<a>!unterminated CDATA section"},
        {"<a><?pi", "<a>!unterminated processing instruction"},
        {"<a><!ELEMENT x></a>", "<a>!unknown markup after \"<!\""},
        {"< a/>", "!bad element name"},
        {"<1a/>", "!bad element name"},
        {"<a <b/>", "!\"<\" inside a tag"},
        {"<", "!unterminated tag"},
    };
    run(std::begin(cases), std::end(cases));
}

TEST(XmlReader, ErrorsAndEndRepeat) {
    xml::Reader r("<a></b>");
    ASSERT_TRUE(r.next().has_value());
    const auto first = r.next();
    ASSERT_FALSE(first.has_value());
    // "<a>" takes up bytes 0 to 2, so the offset is that of the "<" of the wrong end tag.
    EXPECT_EQ(first.error().offset, 3u);
    // A further call must fail again and not resume after the bad tag.
    EXPECT_FALSE(r.next().has_value());

    xml::Reader done("<a/>");
    ASSERT_EQ(done.next()->type, xml::Event::Empty);
    EXPECT_EQ(done.next()->type, xml::Event::Eof);
    EXPECT_EQ(done.next()->type, xml::Event::Eof);
}

TEST(XmlReader, NestingIsCapped) {
    struct Depth {
        std::size_t n;
        bool empty_leaf;
        bool ok;
    };
    // An empty element counts as a level although it has no end tag: kMaxDepth - 1 open elements
    // leave room for the leaf, kMaxDepth do not.
    const Depth cases[] = {{xml::kMaxDepth, false, true},
                           {xml::kMaxDepth + 1, false, false},
                           {xml::kMaxDepth - 1, true, true},
                           {xml::kMaxDepth, true, false}};
    for (const Depth& c : cases) {
        SCOPED_TRACE(c.n);
        std::string in;
        for (std::size_t i = 0; i < c.n; ++i) in += "<d>";
        if (c.empty_leaf) in += "<e/>";
        for (std::size_t i = 0; i < c.n; ++i) in += "</d>";
        xml::Reader r(in);
        std::size_t deepest = 0;
        bool ok = true;
        for (;;) {
            auto ev = r.next();
            if (!ev) {
                ok = false;
                EXPECT_STREQ(ev.error().what, "elements nested too deep");
                break;
            }
            // Sampled after each event, to show that the depth stays within the cap on rejected
            // input too.
            deepest = std::max(deepest, r.depth());
            if (ev->type == xml::Event::Eof) break;
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_LE(deepest, xml::kMaxDepth);
    }
}

TEST(XmlReader, AttributeValues) {
    struct ValueCase {
        std::string_view raw;
        std::optional<std::string_view> want;
    };
    // Stricter than text: an unknown reference, a bare ampersand or "&#0;" makes the whole value
    // absent. A literal tab or line end becomes a space, but one written as a reference is kept,
    // so "&#10;&#x9;" gives a real line feed and tab.
    const ValueCase cases[] = {
        {"plain", "plain"},
        {"a&lt;b&amp;c&quot;&apos;&gt;", "a<b&c\"'>"},
        {"tab\there\nline\rcr", "tab here line cr"},
        {"&#10;&#x9;", "\n\t"},
        {"&nbsp;", std::nullopt},
        {"AT&T", std::nullopt},
        {"&#0;", std::nullopt},
        {"", ""},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.raw));
        std::string scratch;
        EXPECT_EQ(xml::value(c.raw, scratch), c.want);
    }
}

TEST(XmlReader, FindMatchesQualifiedNamesExactly) {
    xml::Reader r("<w:x val=\"1\" w:val=\"2\" w:val=\"3\"/>");
    const auto ev = r.next();
    ASSERT_TRUE(ev.has_value());
    ASSERT_NE(ev->find("w:val"), nullptr);
    // With w:val given twice, the first one is found.
    EXPECT_EQ(ev->find("w:val")->raw, "2");
    EXPECT_EQ(ev->find("val")->raw, "1");
    // Names are compared with their case and prefix, so neither of these two lookups matches.
    EXPECT_EQ(ev->find("W:val"), nullptr);
    EXPECT_EQ(ev->find("x:val"), nullptr);
}

}  // namespace reader_test

namespace reader_test {

TEST(XmlReader, HostileTextStaysLinear) {
    // A megabyte of "&" with no ";": each must be looked at once, not searched past to the end.
    const std::string amps(1 << 20, '&');
    const std::string in = "<a x=\"" + amps + "\">" + amps + "</a>";
    xml::Reader r(in);
    const auto start = r.next();
    ASSERT_TRUE(start.has_value());
    std::string scratch;
    // A bare ampersand makes the attribute value absent, while the same characters as element text
    // are all kept, as the size check below shows.
    EXPECT_EQ(xml::value(start->attrs[0].raw, scratch), std::nullopt);
    const auto text = r.next();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text.size(), amps.size());
}

}  // namespace reader_test
