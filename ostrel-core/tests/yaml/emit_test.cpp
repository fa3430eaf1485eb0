/*
 * Checks the text the emitter writes and that the reader understands that text again. The builders
 * S, M and L put together nodes by hand, so a case can hold shapes that are awkward to get by
 * parsing. The table tests compare the written text with an exact expectation, then pass it to
 * documents() and compare the result with what went in. The rest cover a key too long for the
 * usual one-line form, and strings whose escapes make them much longer than they were.
 */
#include "ostrel_core/yaml/emit.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/yaml/documents.hpp"

namespace emit_test {

using ostrel_core::yaml::emit;
using ostrel_core::yaml::Entry;
using ostrel_core::yaml::Node;

// The text comes as a std::string with its length, so the case with a NUL byte in its middle
// reaches the node whole.
Node S(std::string text) {
    return Node::string(std::move(text));
}

// Fills the entries directly, in the order given and with no look at whether two keys are equal;
// the written order in the cases below relies on that.
Node M(std::initializer_list<Entry> entries) {
    Node m = Node::map();
    m.entries.assign(entries.begin(), entries.end());
    return m;
}

// L({}) gives an empty list. The parentheses still pick the vector's initializer-list constructor,
// and the nodes are copied, since the elements of an initializer list are const.
Node L(std::initializer_list<Node> items) {
    return Node::list(std::vector<Node>(items));
}

// What a string is written as, and that it reads back as the same string.
TEST(YamlEmit, StringsAreQuotedWhereTheyMustBe) {
    struct Case {
        std::string text;
        // Without the "--- " that the check puts in front.
        std::string written;
    };
    // Some characters force quotes only at the front ("-a" against "a-b"), others wherever they
    // stand ("a:b"). Words that would read back as another type are quoted too: "12" would become
    // an integer, while "12 apples" cannot. The NUL case gives its length because a bare literal
    // would end at the NUL, and some literals are split before "b" because a hex escape would take
    // that letter as one more digit.
    const Case cases[] = {
        {"plain words", "plain words"},
        {"", "\"\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"in side", "in side"},
        {"&a", "\"&a\""},
        {"*a", "\"*a\""},
        {"?a", "\"?a\""},
        {"|a", "\"|a\""},
        {"-a", "\"-a\""},
        {"<a", "\"<a\""},
        {">a", "\">a\""},
        {"=a", "\"=a\""},
        {"!a", "\"!a\""},
        {"%a", "\"%a\""},
        {"@a", "\"@a\""},
        {"a-b", "a-b"},
        {"a:b", "\"a:b\""},
        {"a{b", "\"a{b\""},
        {"a}b", "\"a}b\""},
        {"a[b", "\"a[b\""},
        {"a]b", "\"a]b\""},
        {"a,b", "\"a,b\""},
        {"a#b", "\"a#b\""},
        {"a`b", "\"a`b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"it's", "\"it's\""},
        {"a\\b", "\"a\\\\b\""},
        {"a\tb", "\"a\\tb\""},
        {"a\nb", "\"a\\nb\""},
        {"a\rb", "\"a\\rb\""},
        {"a\bb", "\"a\\bb\""},
        {"a\fb", "\"a\\fb\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"a\x06z", "\"a\\u0006z\""},
        {"a\x0B", "\"a\\u000b\""},
        {"a\x1B[0m", "\"a\\u001b[0m\""},
        {"a\x1F", "\"a\\u001f\""},
        {"a\x7F", "\"a\\u007f\""},
        {"a\x07", "\"a\\u0007\""},  // a bell the reader refuses raw
        {"a\xC2\x85"
         "b",
         "\"a\\Nb\""},
        {"a\xE2\x80\xA8"
         "b",
         "\"a\\Lb\""},
        {"a\xE2\x80\xA9"
         "b",
         "\"a\\Pb\""},
        {"\xEF\xBB\xBF"
         "a",
         "\"\\ufeffa\""},
        {"a\xC2\x9B", "\"a\\u009b\""},  // a C1 control
        {"a\xEF\xBF\xBE", "\"a\\ufffe\""},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
        {"true", "\"true\""},
        {"False", "\"False\""},
        {"NULL", "\"NULL\""},
        {"y", "\"y\""},
        {"N", "\"N\""},
        {"Yes", "\"Yes\""},
        {"on", "\"on\""},
        {"OFF", "\"OFF\""},
        {"~", "\"~\""},
        {"yesterday", "yesterday"},
        {".hidden", "\".hidden\""},
        {"0x", "\"0x\""},
        {"0o17", "\"0o17\""},
        {"12", "\"12\""},
        {"-12", "\"-12\""},
        {"+12", "\"+12\""},
        {"1.5", "\"1.5\""},
        {"1e5", "\"1e5\""},
        {"2E-3", "\"2E-3\""},
        {"inf", "\"inf\""},
        {"-Infinity", "\"-Infinity\""},
        {"NaN", "\"NaN\""},
        {"12 apples", "12 apples"},
        {"2024-01-05", "2024-01-05"},
        {"file.name", "file.name"},
        // Not UTF-8: the stray byte becomes U+FFFD, and the text is written as that text would be.
        {"a\xFF", "a\xEF\xBF\xBD"},
        {"\xFF: a", "\"\xEF\xBF\xBD: a\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(emit(S(c.text)), "--- " + c.written);
        // Read back as the value of a key, so the quoting must also hold in the place where ": "
        // has a meaning.
        auto back = ostrel_core::yaml::documents(emit(M({{S("k"), S(c.text)}})));
        ASSERT_TRUE(back.has_value()) << back.error().text();
        // The byte 0xFF never occurs in valid UTF-8, so this leaves out just the two cases whose
        // stray byte was replaced in writing and cannot come back. That their text parses has been
        // checked above.
        if (c.text.find('\xFF') == std::string::npos) {
            EXPECT_EQ(back->front().entries[0].value.text, c.text);
        }
    }
}

TEST(YamlEmit, Layouts) {
    struct Case {
        std::string name;
        Node doc;
        std::string written;
    };
    Node view = M({{S("type"), S("table")}, {S("name"), S("Table")}, {S("order"), L({S("file.name")})}});
    // A scalar or an empty collection stays on the line of "---"; a filled one starts below it. A
    // list under a key is indented by two, and a list inside a list begins on its parent's dash,
    // as in "- - a". A collection as a key needs the "? " and ": " form, with its further lines
    // indented by two.
    const Case cases[] = {
        {"empty map", Node::map(), "--- {}"},
        {"empty list", Node::list(), "--- []"},
        {"scalar", Node::integer(-3), "--- -3"},
        {"null, bad and booleans", L({Node::null(), Node::bad(), Node::boolean(true), Node::boolean(false)}),
         "---\n- ~\n- ~\n- true\n- false"},
        {"a real keeps its text", M({{S("r"), Node::real("1.50")}}), "---\nr: 1.50"},
        {"one view", M({{S("views"), L({view})}}),
         "---\nviews:\n  - type: table\n    name: Table\n    order:\n      - file.name"},
        {"empty collections on the key's line", M({{S("a"), Node::map()}, {S("b"), Node::list()}}),
         "---\na: {}\nb: []"},
        {"nested maps", M({{S("a"), M({{S("b"), M({{S("c"), S("d")}})}})}}), "---\na:\n  b:\n    c: d"},
        {"list of lists", L({L({S("a"), S("b")}), L({}), S("c")}), "---\n- - a\n  - b\n- []\n- c"},
        {"map in a list in a map", M({{S("k"), L({M({{S("a"), S("1")}, {S("b"), L({S("x")})}})})}}),
         "---\nk:\n  - a: \"1\"\n    b:\n      - x"},
        {"a list as a key", M({{L({S("a"), S("b")}), S("v")}, {S("k"), S("m")}}),
         "---\n? - a\n  - b\n: v\nk: m"},
        {"a map as a key with a list value", M({{M({{S("a"), S("b")}}), L({S("c"), S("d")})}}),
         "---\n? a: b\n: - c\n  - d"},
        {"an empty list as a key", M({{Node::list(), S("v")}}), "---\n? []\n: v"},
        {"keys that are not strings", M({{Node::integer(1), S("a")}, {Node::boolean(true), S("b")}}),
         "---\n1: a\ntrue: b"},
        {"a key that needs quotes", M({{S("a: b"), S("c")}}), "---\n\"a: b\": c"},
        {"a list as a key inside a list", L({M({{L({S("a")}), S("b")}})}), "---\n- ? - a\n  : b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string written = emit(c.doc);
        EXPECT_EQ(written, c.written);
        auto back = ostrel_core::yaml::documents(written);
        ASSERT_TRUE(back.has_value()) << back.error().text();
        ASSERT_EQ(back->size(), 1u);
        // Compares texts and not nodes: a bad node is written as "~", which reads back as null,
        // yet both are written alike.
        EXPECT_EQ(emit(back->front()), written);
    }
}

TEST(YamlEmit, AVeryLongKeyStaysReadable) {
    // YAML limits a key written as "key: value" to 1024 characters, so 3000 must go into the "? "
    // form to be readable at all.
    std::string key(3000, 'k');
    Node doc = M({{S(key), S("v")}});
    std::string written = emit(doc);
    EXPECT_EQ(written, "---\n? " + key + "\n: v");
    auto back = ostrel_core::yaml::documents(written);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(back->front().entries[0].key.text, key);
}

// Escapes make a text longer than its string: the written text outgrows what was set aside for it.
TEST(YamlEmit, EscapesLongerThanTheirStrings) {
    Node doc = Node::map();
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        std::string value;
        std::string written;
        // Each round adds 4 bytes to the value (the bell and the three bytes of U+2028) but 8
        // characters to the written text. A value of 160 bytes thus becomes 320 characters, and
        // the 300 values grow from 48,000 bytes to 96,000.
        for (int k = 0; k < 40; ++k) {
            value += "\x07\xE2\x80\xA8";
            written += "\\u0007\\L";
        }
        std::string key = "k" + std::to_string(i);
        doc.entries.push_back({S(key), S(value)});
        expected += key + ": \"" + written + "\"\n";
    }
    EXPECT_EQ(ostrel_core::yaml::emit_lines(doc), expected);
    // emit_lines ends each entry with a newline; emit puts the marker line in front and leaves out
    // the last newline, hence the shortened substr.
    EXPECT_EQ(emit(doc), "---\n" + expected.substr(0, expected.size() - 1));

    std::string out = "before ";
    // append_string adds to what the string already holds, with no separator, and decides on
    // quotes for each text by itself: the tab needs them, "plain" does not.
    ostrel_core::yaml::append_string(out, "a\tb");
    ostrel_core::yaml::append_string(out, "plain");
    EXPECT_EQ(out, "before \"a\\tb\"plain");
}

}  // namespace emit_test
