/*
 * Tests the YAML event parser and the shapes that load() gives for the documents of a text. The
 * parser is asked for one event at a time until the stream ends or an error comes, and both of
 * these outcomes must repeat on further calls. A shape tells the kind of a document and its
 * distinct keys. The last tests check that load() refuses keys that grow without bound through
 * aliases, and nesting beyond max_depth.
 */
#include "ostrel_core/yaml/shape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/yaml/events.hpp"

namespace shape_test {

using namespace ostrel_core::yaml;

TEST(YamlEvents, StylesAnchorsAndTags) {
    Parser parser("k: 'a'\nl: \"b\"\nm:\nn: &x |\n  t\no: *x\np: !!int 5\n");
    std::vector<Event> events;
    for (;;) {
        auto ev = parser.next();
        ASSERT_TRUE(ev) << ev.error().text();
        events.push_back(*ev);
        if (ev->kind == EventKind::StreamEnd) {
            break;
        }
    }
    // Three events open the stream, the document and the map; six pairs follow at 3 to 14, and
    // three events close them, which makes 18. In between, keys have odd indexes and values even
    // ones: 4 is 'a', 14 is the tagged 5 and 13 its key.
    ASSERT_EQ(events.size(), 18u);
    EXPECT_EQ(events[4].style, Style::SingleQuoted);
    EXPECT_EQ(events[6].style, Style::DoubleQuoted);
    EXPECT_EQ(events[8].text, "");  // "m:" is a plain empty scalar
    EXPECT_EQ(events[8].style, Style::Plain);
    EXPECT_EQ(events[10].style, Style::Literal);
    // Anchors arrive as numbers: the first is 1, and the alias below carries the number of the
    // anchor it refers to.
    EXPECT_EQ(events[10].anchor, 1u);
    EXPECT_EQ(events[12].kind, EventKind::Alias);
    EXPECT_EQ(events[12].anchor, 1u);
    // The shorthand "!!int" arrives expanded to the full tag; a node without a tag has none at
    // all.
    EXPECT_EQ(events[14].tag, "tag:yaml.org,2002:int");
    EXPECT_FALSE(events[13].tag);
    // After the end the parser keeps reporting the end.
    auto again = parser.next();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, EventKind::StreamEnd);
}

TEST(YamlEvents, ErrorsStay) {
    Parser parser("a: [1, 2\n");
    std::optional<ostrel_core::errors::Error> error;
    // Bounded, so that a parser that never reports the unclosed list fails the check below and
    // does not loop forever.
    for (int i = 0; i < 20 && !error; ++i) {
        auto ev = parser.next();
        if (!ev) {
            error = ev.error();
        }
    }
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->text().empty());
    auto again = parser.next();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(), error->text());
}

TEST(YamlShape, Documents) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<Shape::Kind> kinds;
        // Counts distinct keys of whatever form, while keys lists the texts of scalar ones: two
        // equal [a, b] keys and a "c" give a count of 2 but just "c" in the list.
        std::size_t key_count;  // of the first document
        std::vector<std::string> keys;
    };
    using K = Shape::Kind;
    // Keys are compared by text and not by type, so 1 and "1" are one key, and an alias equals
    // what it refers to. A key that appears twice is folded into one and is no error here.
    const Case cases[] = {
        {"", true, {}, 0, {}},
        {"# only a comment", true, {}, 0, {}},
        {"a: 1\nb: [2]\n", true, {K::Mapping}, 2, {"a", "b"}},
        {"a: 1\n\"a\": 2\n", true, {K::Mapping}, 1, {"a"}},
        {"1: x\n\"1\": y\n", true, {K::Mapping}, 1, {"1"}},
        {"? [a, b]\n: 1\n? [a, b]\n: 2\nc: 3\n", true, {K::Mapping}, 2, {"c"}},
        {"&k a: 1\n*k : 2\n", true, {K::Mapping}, 1, {"a"}},
        {"? &s [x]\n: 1\n? *s\n: 2\n", true, {K::Mapping}, 1, {}},
        {"x: {a: 1, a: 2}\n", true, {K::Mapping}, 1, {"x"}},
        {"~", true, {K::Null}, 0, {}},
        {"null", true, {K::Null}, 0, {}},
        {"'null'", true, {K::String}, 0, {}},
        {"- a", true, {K::Other}, 0, {}},
        {"!!map {a: 1}", true, {K::Mapping}, 1, {"a"}},
        {"!!set {a}", true, {K::Other}, 1, {"a"}},
        {"a: 1\n---\nb: 2\n", true, {K::Mapping, K::Mapping}, 1, {"a"}},
        {"a: *nowhere\n", false, {}, 0, {}},
        {"a: [1\n", false, {}, 0, {}},
        {"\"\\q\"", false, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto docs = load(c.text);
        ASSERT_EQ(docs.has_value(), c.ok);
        if (!docs) {
            continue;
        }
        ASSERT_EQ(docs->size(), c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            EXPECT_EQ((*docs)[i].kind, c.kinds[i]);
        }
        // A text with no document, such as a lone comment, loads well but has no first shape to
        // look at.
        if (!docs->empty()) {
            EXPECT_EQ((*docs)[0].key_count, c.key_count);
            EXPECT_EQ((*docs)[0].keys, c.keys);
        }
    }
    auto doc = load("'my key'");
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)[0].text, "my key");
    auto map = load("a: 1\nb: 2");
    ASSERT_TRUE(map);
    EXPECT_TRUE((*map)[0].has_key("b"));
    EXPECT_FALSE((*map)[0].has_key("c"));
}

TEST(YamlShape, AliasBombIsAnErrorNotAHang) {
    // Each letter's list names the previous one ten times, so "a" stands for 10 values, "b" for
    // 100 and "z" for 10^26. They are keys, which have to be compared with each other to find the
    // equal ones.
    std::string text = "? &a [x, x, x, x, x, x, x, x, x, x]\n: 0\n";
    for (char c = 'b'; c <= 'z'; ++c) {
        text += std::string("? &") + c + " [";
        for (int i = 0; i < 10; ++i) {
            text += std::string(i ? ", " : "") + "*" + static_cast<char>(c - 1);
        }
        text += "]\n: 0\n";
    }
    auto docs = load(text);
    ASSERT_FALSE(docs);
    EXPECT_EQ(docs.error().text(), "the YAML's keys are too large to compare");
}

TEST(YamlShape, DeepNestingIsAnError) {
    // One level past the limit must fail, and exactly max_depth levels must still load, as checked
    // at the end.
    std::string text = std::string(max_depth + 1, '[') + std::string(max_depth + 1, ']');
    auto docs = load(text);
    ASSERT_FALSE(docs);
    EXPECT_EQ(docs.error().text(), "the YAML is nested too deeply");
    EXPECT_TRUE(load(std::string(max_depth, '[') + std::string(max_depth, ']')));
}

}  // namespace shape_test
