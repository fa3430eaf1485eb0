/*
 * Holds the quick reader to the results of libyaml. quick_document either reads a text or gives
 * nothing, and documents_from_events is the reference for what the text means. The first test
 * lists texts the quick reader has to take, the second texts it has to decline, where documents()
 * must still give the reference's nodes or its very error. The last one sweeps byte values over
 * positions, to catch a slip in the scan by words.
 */
#include "ostrel_core/yaml/quick.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/yaml/documents.hpp"
#include "ostrel_core/yaml/emit.hpp"

namespace quick_test {

using ostrel_core::yaml::documents;
using ostrel_core::yaml::documents_from_events;
using ostrel_core::yaml::emit;
using ostrel_core::yaml::quick_document;

// Texts the quick reader takes: each must give what libyaml's events give.
TEST(YamlQuick, TakesThePlainBlockFormAsLibyamlReadsIt) {
    // Near the 1024 characters YAML allows for such a key but still under them; the test of
    // declined texts has the counterpart of 1100.
    const std::string long_key(900, 'k');
    // Several cases hold signs that mean nothing where they stand: the colon in "b:c" and the "#"
    // in "a#b" have no space beside them, and the quote in a"b is inside a word, so all stay plain
    // text.
    const std::string cases[] = {
        "a: 1\nb: two\nc: 2.50\nd: true\ne: ~\nf:\n",
        "a:\n  b:\n    c: x\n  d: y\ne: z",
        "a:\n- x\n- y\nb: 1\n",
        "- a: 1\n  b: 2\n- c\n-\n- d:\n  - e\n  f: g\n-\n  h: i\n",
        "-\n a: 1\n-   b: 2\n    c: 3\n",
        "k: [a, 'b c', \"d\", 1, 2.5, ~, a\"b, x y ]\n",
        "k: []\nm: {}\nn: [ ]\no: {  }\n",
        "k: 'it''s'\nq: \"t\\tn\\n\\u00e9\\x41\\U0001F600\\N\\_\\L\\P\\/\\\\\\\"\\ \\e\\a\\b\\v\\f\\r\"\n",
        "'quoted key': 1\n\"k2\": [x]\n'': empty\n",
        "a: b:c\nurl: http://x.y/z#frag\nh: a#b\nk: x,[y]{z}\n",
        "k:    spaced value   \nj: a  b\n",
        "  a: 1\n  b:\n  - x\n",
        "a: 1\n\n   \nb: 2",
        "x: Größe ü 日本\n",
        "1: a\n02: c\n0x1F: d\n~: e\n1.5: f\nfalse: g\n",
        "a: -5\nb: -x\nc: .5\nd: --\ne: ~x\n",
        "a:\n    - x\n    -   y\n",
        "views:\n  - type: table\n    name: View 1\n    filters:\n      or:\n        - note.due < today()\n"
        "        - 'priority == \"high\"'\n    order:\n      - note.p1\n    limit: 20\n",
        long_key + ": v\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        auto quick = quick_document(text);
        ASSERT_TRUE(quick.has_value());
        auto full = documents_from_events(text);
        ASSERT_TRUE(full.has_value()) << full.error().text();
        ASSERT_EQ(full->size(), 1u);
        // The written texts come first because a failure then shows what differs; the node
        // comparison below only says that something does.
        EXPECT_EQ(emit(*quick), emit(full->front()));
        EXPECT_TRUE(*quick == full->front());
    }
}

// Texts left to libyaml: what is outside the form, and every fault, whose place and text come from it.
TEST(YamlQuick, LeavesEverythingElseToLibyaml) {
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    std::string nested;
    // Line i is indented by 2*i spaces, so this is 70 maps one inside the other, more than the
    // quick reader takes.
    for (int i = 0; i < 70; ++i) nested += std::string(static_cast<std::size_t>(i) * 2, ' ') + "k:\n";
    const std::string too_long_key(1100, 'k');
    // Declining says nothing about whether a text is valid: "a: 1 # note" is good YAML, while "a:
    // 1" followed by "a: 2" is a fault. "1: a" and "01: b" clash as well, since both keys are the
    // integer 1.
    const std::string cases[] = {
        "# note\na: 1\n",
        "a: 1 # note\n",
        "a: [x] # note\n",
        "a: &x 1\nb: *x\n",
        "a: !!str 1\n",
        "? a\n: b\n",
        "a: |\n  x\n",
        "a: >\n  x\n",
        "a: long\n  continued\n",
        "- long\n  continued\n",
        "a: 'multi\n  line'\n",
        "---\na: 1\n",
        "a: 1\n...\n",
        "a: 1\n---\nb: 2\n",
        "a:\tb\n",
        "a: 1\r\nb: 2\r\n",
        "a: {c: d}\n",
        "a: [x, [y]]\n",
        "a: [x,\n  y]\n",
        "a: [x, y,]\n",
        "a: [-1]\n",
        "a: 1\na: 2\n",
        "1: a\n01: b\n",
        "a: b: c\n",
        "- - a\n  - b\n",
        "- x\n- - y\n",
        "a:\n  -   - y\n",
        "plain\n",
        "",
        "   \n",
        "a: \"unclosed\n",
        "a: \"\\q\"\n",
        "a: \"\\'\"\n",
        "a: \"\\u0000\"\n",
        "a: \"\\ud800\"\n",
        "a: b\n  c: d\n",
        "a:\n  b: 1\n c: 2\n",
        "- a\nb: 1\n",
        "a: 1\n- b\n",
        "a: -\n",
        "a: @x\n",
        "a: %x\n",
        "\"a\" : 1\n",
        std::string("\xEF\xBB\xBF") + "a: 1\n",
        "a: \xC2\x85x\n",
        "a: \xE2\x80\xA8x\n",
        "a: \xFF\n",
        "a: \x01\n",
        deep,
        nested,
        too_long_key + ": v\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_FALSE(quick_document(text).has_value());
        auto got = documents(text);
        auto full = documents_from_events(text);
        // Must stop the test on a mismatch, because the branches below read the value or the error
        // of both results after looking at one.
        ASSERT_EQ(got.has_value(), full.has_value());
        if (got) {
            EXPECT_TRUE(*got == *full);
        } else {
            EXPECT_EQ(got.error().text(), full.error().text());
            // Both must have a place or both lack one before the index is read from each.
            ASSERT_EQ(got.error().place().has_value(), full.error().place().has_value());
            if (got.error().place()) {
                EXPECT_EQ(got.error().place()->index, full.error().place()->index);
            }
        }
    }
}

// Every byte at every place of a word the reader looks at eight bytes at a time: controls, DEL and bytes
// outside ASCII (alone, not UTF-8) make it give up; whatever it takes, it takes as libyaml reads it.
TEST(YamlQuick, EveryByteAtEveryPlaceOfAWord) {
    for (int b = 0; b < 256; ++b) {
        // The value starts 5 bytes into the text, so the byte lands at offsets 5 to 20, which
        // covers each of the eight positions in a word twice. The 20 letters after it leave at
        // least one full word to scan behind it.
        for (std::size_t at = 0; at < 16; ++at) {
            const std::string text = "key: " + std::string(at, 'x') + static_cast<char>(b) +
                                     std::string(20, 'y') + "\nnext: " + std::string(16, 'z') + "\n";
            SCOPED_TRACE(testing::Message() << "byte " << b << " after " << at);
            auto quick = quick_document(text);
            // The newline is exempt since it ends the line, and the reader may then take the rest
            // or not. For printable ASCII either answer is fine too, as long as a text that is
            // taken matches the reference.
            if ((b < 0x20 && b != '\n') || b >= 0x7F) {
                EXPECT_FALSE(quick.has_value());
            }
            if (quick) {
                auto full = documents_from_events(text);
                ASSERT_TRUE(full.has_value()) << full.error().text();
                ASSERT_EQ(full->size(), 1u);
                EXPECT_TRUE(*quick == full->front());
            }
        }
    }
}

}  // namespace quick_test
