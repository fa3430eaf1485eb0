/*
 * Checks what documents() makes of YAML text: the type of each scalar, the order of entries, the
 * copying of aliases, and the error and place it gives for a faulty text. Tests of a good text
 * mostly go through one(), which returns the first document; tests of failures and of the number
 * of documents call documents() themselves. Two limits are tested as well, on the number of values
 * after aliases are copied and on the depth of nesting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ostrel_core/yaml/documents.hpp"
#include "ostrel_core/yaml/emit.hpp"

namespace yaml_documents_test {

using ostrel_core::yaml::documents;
using ostrel_core::yaml::Node;
using Kind = Node::Kind;

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failed read it hands back a bad node, so the caller still has something to look at. A
// text without documents also gives a bad node, with no failure recorded here.
Node one(const std::string& text) {
    auto docs = documents(text);
    EXPECT_TRUE(docs.has_value()) << (docs ? "" : docs.error().text());
    if (!docs || docs->empty()) return Node::bad();
    return docs->front();
}

TEST(YamlDocuments, ScalarsAreTypedByTheirPlainText) {
    struct Case {
        std::string text;
        Kind kind;
        std::string written;  // the scalar written back
    };
    // Integers are written back in their shortest decimal form (0x1F is 16 + 15 = 31, 0o17 is 8 +
    // 7 = 15), while reals keep the text they had. One more than the largest 64-bit integer
    // therefore becomes a real and loses no digit. Quotes, a block scalar or !!str make a string
    // of what would otherwise be a number or a boolean.
    const Case cases[] = {
        {"~", Kind::Null, "~"},
        {"null", Kind::Null, "~"},
        {"", Kind::Null, "~"},
        {"Null", Kind::String, "\"Null\""},  // only these spellings are null
        {"true", Kind::Bool, "true"},
        {"True", Kind::String, "\"True\""},
        {"yes", Kind::String, "\"yes\""},
        {"42", Kind::Int, "42"},
        {"-7", Kind::Int, "-7"},
        {"+7", Kind::Int, "7"},
        {"007", Kind::Int, "7"},
        {"0x1F", Kind::Int, "31"},
        {"0o17", Kind::Int, "15"},
        {"9223372036854775807", Kind::Int, "9223372036854775807"},
        {"9223372036854775808", Kind::Real, "9223372036854775808"},  // past 64 bits: a real, as written
        {"0x1G", Kind::String, "\"0x1G\""},
        {"1.50", Kind::Real, "1.50"},
        {"1e3", Kind::Real, "1e3"},
        {"1.", Kind::Real, "1."},
        {".5", Kind::Real, ".5"},
        {".inf", Kind::Real, ".inf"},
        {"-.Inf", Kind::Real, "-.Inf"},
        {"nan", Kind::Real, "nan"},
        // A letter first: only the words of infinity and not-a-number are numbers.
        {"Infinity", Kind::Real, "Infinity"},
        {"INF", Kind::Real, "INF"},
        {"NaN", Kind::Real, "NaN"},
        {"infinite", Kind::String, "infinite"},
        {"in", Kind::String, "in"},
        {"n", Kind::String, "\"n\""},
        {"note.p1", Kind::String, "note.p1"},
        {"nulls", Kind::String, "nulls"},
        {"1_000", Kind::String, "1_000"},
        {"'42'", Kind::String, "\"42\""},
        {"\"true\"", Kind::String, "\"true\""},
        {"!!str 42", Kind::String, "\"42\""},
        {"|\n  a\n  b\n", Kind::String, "\"a\\nb\\n\""},
        {"plain text", Kind::String, "plain text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The prefix puts the text in a value's place: an empty text becomes a key without a
        // value, and the indented lines of the block scalar belong to "k".
        Node n = one("k: " + c.text);
        ASSERT_TRUE(n.is_map());
        ASSERT_EQ(n.entries.size(), 1u);
        EXPECT_EQ(n.entries[0].value.kind, c.kind);
        EXPECT_EQ(ostrel_core::yaml::emit(n.entries[0].value), "--- " + c.written);
    }
}

TEST(YamlDocuments, QuotedFlagAndMapOrder) {
    Node n = one("z: 'a'\na: \"b\"\nm: c\n");
    ASSERT_EQ(n.entries.size(), 3u);
    // The keys are deliberately out of alphabetical order, so a map that sorted them would fail.
    EXPECT_EQ(n.entries[0].key.text, "z");
    EXPECT_EQ(n.entries[1].key.text, "a");
    EXPECT_EQ(n.entries[2].key.text, "m");
    // The flag is set for a value in single or double quotes and clear for a plain one.
    EXPECT_TRUE(n.entries[0].value.flag);
    EXPECT_TRUE(n.entries[1].value.flag);
    EXPECT_FALSE(n.entries[2].value.flag);
}

TEST(YamlDocuments, AliasesBecomeCopies) {
    Node n = one("a: &x {k: [1, 2]}\nb: *x\nc: &s word\nd: *s\n");
    ASSERT_EQ(n.entries.size(), 4u);
    EXPECT_EQ(n.entries[0].value, n.entries[1].value);
    EXPECT_EQ(n.entries[3].value, Node::string("word"));
    // Nested aliases are copied out too.
    Node m = one("a: &a [1]\nb: &b [*a, *a]\nc: [*b, *b]\n");
    // "c" holds "b" twice and "b" holds "a" twice, so four separate [1] lists come out. The three
    // dashes at the start are the three levels of lists opening on one line.
    EXPECT_EQ(ostrel_core::yaml::emit(m.entries[2].value), "---\n- - - 1\n  - - 1\n- - - 1\n  - - 1");
}

TEST(YamlDocuments, FailuresSayWhereTheReaderGaveUp) {
    struct Case {
        std::string text;
        std::string problem_start;
        // All three count from zero, and index and column count characters, not bytes.
        std::size_t index, line, column;
    };
    // In the first case "a: 1" with its line end is 6 characters and "b: [" with its own another
    // 6, so the fault is at index 12, the end of the text. In the second, "é" counts once, which
    // puts "]" at 8 where bytes would give 9. In the fifth, the anchor is used inside the very
    // list it names, before that list is complete.
    const Case cases[] = {
        // CR LF counts as two characters, "é" as one.
        {"a: 1\r\nb: [\r\n", "while parsing a flow node", 12, 2, 0},
        {"é: 1\nb: ]\n", "did not find expected node content", 8, 1, 3},
        {"a: 1\na: 2\n", "a key appears twice in one map", 5, 1, 0},
        {"a: *nowhere\n", "an alias refers to an anchor that is not defined", 3, 0, 3},
        {"a: &x [*x]\n", "an alias refers to an anchor that is not defined", 7, 0, 7},
        {"a: b\x01\n", "control characters are not allowed", 4, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto docs = documents(c.text);
        ASSERT_FALSE(docs.has_value());
        EXPECT_TRUE(docs.error().text().find(c.problem_start) != std::string::npos) << docs.error().text();
        // Stops the test when there is no place, since the lines below read from it.
        ASSERT_TRUE(docs.error().place());
        EXPECT_EQ(docs.error().place()->index, c.index);
        EXPECT_EQ(docs.error().place()->line, c.line);
        EXPECT_EQ(docs.error().place()->column, c.column);
    }
}

// Ten levels of ten aliases each: 10^10 values once copied. The reader must refuse it before copying.
std::string bomb(int levels) {
    // The first level holds ten values, and each later one names the level before it ten times: l1
    // stands for 100 values, l2 for 1000. The text itself grows by just one line a level.
    std::string text = "l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < levels; ++i) {
        std::string prev = "*l" + std::to_string(i - 1);
        text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k) text += (k > 0 ? ", " : "") + prev;
        text += "]\n";
    }
    return text;
}

TEST(YamlDocuments, HostileTextsFailFast) {
    struct Case {
        std::string name;
        std::string text;
        std::string problem;
    };
    // Never closed, yet the expected error is the depth: the limit has to strike before the end of
    // the text is reached.
    std::string deep(300, '[');
    // No place in this text is inside more than 200 lists, but copying "a" into the 100 lists of
    // "b" makes 300. The depth must therefore be counted through the alias.
    std::string deep_by_alias = "a: &a " + std::string(200, '[') + std::string(200, ']') +
                                "\nb: " + std::string(100, '[') + "*a" + std::string(100, ']') + "\n";
    const Case cases[] = {
        {"alias bomb", bomb(10), "the YAML holds too many values once its aliases are copied"},
        {"deep nesting", deep, "the YAML is nested too deeply"},
        {"deep through an alias", deep_by_alias, "the YAML is nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto docs = documents(c.text);
        ASSERT_FALSE(docs.has_value());
        EXPECT_EQ(docs.error().text(), c.problem);
    }
    // Below the budget the same shape reads in full.
    auto fine = documents(bomb(5));
    ASSERT_TRUE(fine.has_value());
    // The last of the five levels, l4, has ten items of its own and stands for 10^5 values once
    // copied.
    EXPECT_EQ(fine->front().entries[4].value.items.size(), 10u);
}

TEST(YamlDocuments, DocumentsOfAText) {
    // No document is a success with an empty result, so a caller has to check before it takes the
    // first one.
    auto none = documents("# only a comment\n");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    auto two = documents("a: 1\n---\nb: 2\n");
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->size(), 2u);
}

}  // namespace yaml_documents_test
