/*
 * Checks how the front matter of a note is found and cut into entries, each with a key, a value
 * and the range of lines it came from. Rows go through check, which reads a text by the default
 * way, by Way::Full and by parse, and wants them to agree. The helpers that recognise a key, a
 * quoted string, the items of a flow list and a single YAML value are tested by themselves. What
 * cannot be read as simple properties has to survive as raw lines, even when the input is built to
 * exhaust a YAML reader.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ostrel_core/props/read.hpp"
#include "support/prop_values.hpp"

// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace props_read_test {

using namespace ostrel_core::props;
using namespace test_props;

// Turns a value into text so that a failed comparison can be read. Quoted text gets a trailing q:
// a list of a and a quoted b gives "list([a] [b]q )".
std::string describe(const Val& v) {
    std::string out;
    if (auto* s = std::get_if<Scalar>(&v)) {
        out = "scalar[" + s->text + "]" + (s->quoted ? "q" : "");
    } else if (auto* l = std::get_if<List>(&v)) {
        out = "list(";
        for (const Item& i : l->items) {
            out += "[" + i.text + "]" + (i.quoted ? "q" : "") + " ";
        }
        out += ")";
    } else {
        out = "nested(";
        // std::get throws for an alternative other than the three handled here, so a new one would
        // need its own branch above.
        for (const std::string& line : std::get<Nested>(v).lines) {
            out += "[" + line + "] ";
        }
        out += ")";
    }
    return out;
}

// Adds the line range to each entry, for example "{title: scalar[x] @1-2} ". Lines count from 0 at
// the opening fence, and the end is the line after the entry's last.
std::string describe(const std::vector<Entry>& es) {
    std::string out;
    for (const Entry& e : es) {
        out += "{" + e.prop.key + ": " + describe(e.prop.val) + " @" + std::to_string(e.start) + "-" +
               std::to_string(e.end) + "} ";
    }
    return out;
}

struct Case {
    const char* name;
    std::string text;
    bool has_front_matter;
    // Index of the first line after the closing fence; it may lie past the last line when no body
    // follows. It goes unread, like expected, when the row has no front matter.
    std::size_t body;
    std::vector<Entry> expected;
};

// The result of parse is compared only by body and number of properties; the values are checked
// through entries. A failed ASSERT leaves this function alone, so the caller's loop goes on to the
// next row.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    auto lines = split_lines(c.text);
    auto reading = entries(lines);
    ASSERT_EQ(reading.has_value(), c.has_front_matter);
    if (!reading) {
        EXPECT_FALSE(parse(c.text).has_value());
        return;
    }
    EXPECT_EQ(reading->body, c.body);
    // Compared as text first for a readable message; the next line then compares the entries
    // themselves.
    EXPECT_EQ(describe(reading->entries), describe(c.expected));
    EXPECT_EQ(reading->entries, c.expected);
    // The slower road must not differ from the default one, line ranges included, since describe
    // writes them out.
    auto full = entries(lines, Way::Full);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(describe(full->entries), describe(c.expected));
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->body, c.body);
    ASSERT_EQ(parsed->props.size(), c.expected.size());
}

TEST(FrontMatter, WhereItBeginsAndEnds) {
    // A fence is exactly three dashes at the start of a line, followed at most by blanks, a tab or
    // a carriage return. Without a closing fence there is no front matter at all. Comments alone
    // give no entries, whereas the null document "~" is kept as a raw entry with an empty key.
    const Case cases[] = {
        {"two fences", "---\n---\nbody", true, 2, {}},
        {"fence with trailing blank", "--- \ntitle: x\n---", true, 3, {E("title", S("x"), 1, 2)}},
        {"fence with carriage return", "---\r\ntitle: x\r\n---\r\nbody", true, 3, {E("title", S("x"), 1, 2)}},
        {"blank before fence", " ---\ntitle: x\n---", false, 0, {}},
        {"never closed", "---\ntitle: x\nbody", false, 0, {}},
        {"one line", "---", false, 0, {}},
        {"empty text", "", false, 0, {}},
        {"four dashes", "----\na: b\n---", false, 0, {}},
        {"closing fence with tab", "---\na: b\n---\t\nrest", true, 3, {E("a", S("b"), 1, 2)}},
        {"only comments", "---\n# one\n\n# two\n---\n", true, 5, {}},
        {"null document", "---\n~\n---", true, 3, {E("", N({"~"}), 1, 2)}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(FrontMatter, Values) {
    const Case cases[] = {
        {"empty value", "---\ntitle:\n---", true, 3, {E("title", S(""), 1, 2)}},
        {"two single quotes", "---\ntitle: ''\n---", true, 3, {E("title", S("", true), 1, 2)}},
        {"flow list",
         "---\ntags: [a, 'b c', \"d\"]\n---",
         true,
         3,
         {E("tags", L({{"a", false}, {"b c", true}, {"d", true}}), 1, 2)}},
        {"empty flow list", "---\ntags: []\n---", true, 3, {E("tags", L({}), 1, 2)}},
        {"block list drops empty items",
         "---\ntags:\n  - a\n  -\n  - b\n---",
         true,
         6,
         {E("tags", L({{"a", false}, {"b", false}}), 1, 5)}},
        {"unindented block list",
         "---\ntags:\n- a\n-\n- 'b'\n---",
         true,
         6,
         {E("tags", L({{"a", false}, {"b", true}}), 1, 5)}},
        {"indented comment inside entry",
         "---\ntags:\n  # note\n  - a\n---",
         true,
         5,
         {E("tags", L({{"a", false}}), 1, 4)}},
        {"blank and comment before closing stay out",
         "---\ntags:\n  - a\n\n# end\n---",
         true,
         6,
         {E("tags", L({{"a", false}}), 1, 3)}},
        {"blank between properties is skipped",
         "---\na: 1\n\n# c\nb: 2\n---",
         true,
         6,
         {E("a", S("1"), 1, 2), E("b", S("2"), 4, 5)}},
        {"nested mapping",
         "---\nauthor:\n  name: X\n---",
         true,
         4,
         {E("author", N({"author:", "  name: X"}), 1, 3)}},
        {"literal block",
         "---\nabout: |\n  text\n---",
         true,
         4,
         {E("about", N({"about: |", "  text"}), 1, 3)}},
        {"continued plain scalar",
         "---\ntitle: one\n  two\n---",
         true,
         4,
         {E("title", N({"title: one", "  two"}), 1, 3)}},
        {"web address in value",
         "---\nsource: https://example.org/a:b\n---",
         true,
         3,
         {E("source", S("https://example.org/a:b"), 1, 2)}},
        {"double-quoted key", "---\n\"my key\": v\n---", true, 3, {E("my key", S("v"), 1, 2)}},
        {"key of two single quotes", "---\n'': v\n---", true, 3, {E("''", N({"'': v"}), 1, 2)}},
        {"tag on value", "---\nn: !!int 5\n---", true, 3, {E("n", N({"n: !!int 5"}), 1, 2)}},
        {"anchor on value", "---\nn: &x 5\n---", true, 3, {E("n", N({"n: &x 5"}), 1, 2)}},
        {"tab after colon", "---\na:\tb\n---", true, 3, {E("a", S("b"), 1, 2)}},
        {"tab-indented item", "---\ntags:\n\t- a\n---", true, 4, {E("", N({"tags:", "\t- a"}), 1, 3)}},
        {"anchor and alias under the budget",
         "---\na: &x [1]\nb: *x\n---",
         true,
         4,
         {E("a", N({"a: &x [1]"}), 1, 2), E("b", N({"b: *x"}), 2, 3)}},
        {"trailing comment", "---\ntitle: x # why\n---", true, 3, {E("title", S("x"), 1, 2)}},
        {"CRLF entries",
         "---\r\ntitle: Hello\r\ntags:\r\n  - a\r\n---\r\n",
         true,
         5,
         {E("title", S("Hello"), 1, 2), E("tags", L({{"a", false}}), 2, 4)}},
        {"CRLF nested keeps carriage returns",
         "---\r\nauthor:\r\n  name: X\r\n---\r\n",
         true,
         4,
         {E("author", N({"author:\r", "  name: X\r"}), 1, 3)}},
        {"multi-line quoted item is nested",
         "---\nk: \"a\n  b\"\n---",
         true,
         4,
         {E("k", N({"k: \"a", "  b\""}), 1, 3)}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(FrontMatter, RawBlocks) {
    // If the block as a whole is not one mapping with distinct keys, it is not cut up: a single
    // entry with an empty key covers each line between the fences, good properties included. In
    // the alias row *k stands for a, so the key repeats although the two lines look different. The
    // "..." ends the first YAML document, which makes "b: 2" a second one.
    const Case cases[] = {
        {"stray line between properties",
         "---\na: 1\nstray\nb: 2\n---",
         true,
         5,
         {E("", N({"a: 1", "stray", "b: 2"}), 1, 4)}},
        {"repeated key", "---\na: 1\na: 2\n---", true, 4, {E("", N({"a: 1", "a: 2"}), 1, 3)}},
        {"front matter is a list", "---\n- a\n- b\n---", true, 4, {E("", N({"- a", "- b"}), 1, 3)}},
        {"front matter is plain text", "---\njust words\n---", true, 3, {E("", N({"just words"}), 1, 2)}},
        {"broken YAML", "---\na: [1, 2\n---", true, 3, {E("", N({"a: [1, 2"}), 1, 2)}},
        {"unknown escape in quoted key", "---\n\"a\\q\": b\n---", true, 3, {E("", N({"\"a\\q\": b"}), 1, 2)}},
        {"repeated key through an alias",
         "---\n&k a: 1\n*k : 2\n---",
         true,
         4,
         {E("", N({"&k a: 1", "*k : 2"}), 1, 3)}},
        {"second document", "---\na: 1\n...\nb: 2\n---", true, 5, {E("", N({"a: 1", "...", "b: 2"}), 1, 4)}},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(FrontMatter, StrayLinesJoinOnlyAContiguousRawEntry) {
    // Document end markers make no document, so the stray lines survive the whole-block test.
    check({"stray lines",
           "---\na: 1\n...\n...\n\n...\n---",
           true,
           7,
           {E("a", S("1"), 1, 2), E("", N({"...", "..."}), 2, 4), E("", N({"..."}), 5, 6)}});
}

TEST(KeyOf, Lines) {
    struct KeyCase {
        const char* line;
        std::optional<std::pair<std::string, std::size_t>> expected;
    };
    // The result is the key and the byte offset of its colon. A colon ends the key only at the end
    // of the line or before white space, so "a:b: c" gives a:b at 3 and "k :v" gives nothing.
    // Quoted keys are unescaped, but the offset counts the raw bytes: 'it''s' becomes it's, with
    // the colon at 7. A pair of single quotes with nothing inside stays as the two quote
    // characters. Indented lines and list items have no key here.
    const KeyCase cases[] = {
        {"title: x", std::pair{std::string("title"), 5}},
        {"title:", std::pair{std::string("title"), 5}},
        {"a:b: c", std::pair{std::string("a:b"), 3}},
        {"url: http://x", std::pair{std::string("url"), 3}},
        {"http://x", std::nullopt},
        {": v", std::pair{std::string(""), 0}},
        {"  a: b", std::nullopt},
        {"\ta: b", std::nullopt},
        {"- a: b", std::nullopt},
        {"", std::nullopt},
        {"k :v", std::nullopt},
        {"key\xC2\xA0: v", std::nullopt},  // no-break space before the colon is part of the key text
        {"key:\xC2\xA0v", std::pair{std::string("key"), 3}},
        {"\"my key\" : v", std::pair{std::string("my key"), 9}},
        {"\"a\\\"b\": v", std::pair{std::string("a\"b"), 6}},
        {"'it''s': v", std::pair{std::string("it's"), 7}},
        {"'': v", std::pair{std::string("''"), 2}},
        {"\"open: v", std::nullopt},
        {"'open: v", std::nullopt},
        {"\"a\" b: v", std::nullopt},
        {"\"a\\q\": v", std::nullopt},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.line);
        auto got = key_of(c.line);
        // Checked by hand, as the continue skips the comparison with the table. The offset is in
        // bytes: three for "key" and two for U+00A0 put the colon at 5, although the key that is
        // returned has been trimmed.
        if (std::string(c.line) == "key\xC2\xA0: v") {
            ASSERT_TRUE(got);
            EXPECT_EQ(got->first, "key");  // trimmed: U+00A0 is white space
            EXPECT_EQ(got->second, 5u);
            continue;
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(QuotedLen, Texts) {
    struct LenCase {
        const char* text;
        std::optional<std::size_t> expected;
    };
    // The length counts both quotes and ignores what follows the closing one. A backslash escapes
    // the next character in double quotes, so an escaped backslash leaves the quote after it free
    // to close. In single quotes a doubled quote stands for one, so four of them are a complete
    // string of length 4. Text that does not start with a quote, or never closes it, has no
    // length.
    const LenCase cases[] = {
        {"\"abc\" rest", 5},     {"\"a\\\"b\"", 6},     {"\"a\\\\\"x", 5},  {"\"", std::nullopt},
        {"\"abc", std::nullopt}, {"'a''b' x", 6},       {"''", 2},          {"'", std::nullopt},
        {"'ab", std::nullopt},   {"abc", std::nullopt}, {"", std::nullopt}, {"'''' ", 4},
    };
    for (const LenCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(quoted_len(c.text), c.expected);
    }
}

TEST(FlowItems, Texts) {
    EXPECT_EQ(flow_items("a, 'b, c', \"d\""),
              (std::optional<std::vector<Item>>{{{"a", false}, {"b, c", true}, {"d", true}}}));
    // Empty text is a valid list with no items, which must not be confused with the refusals
    // below.
    EXPECT_EQ(flow_items(""), (std::optional<std::vector<Item>>{std::vector<Item>{}}));
    EXPECT_EQ(flow_items("a, , b"), std::nullopt);
    EXPECT_EQ(flow_items("a, [b]"), std::nullopt);
    EXPECT_EQ(flow_items("a, \"b, #d"), std::nullopt);
    // With brackets put round it this would read "[a] , [b]", so the text must not be able to
    // close the sequence itself.
    EXPECT_EQ(flow_items("a] , [b"), std::nullopt);
}

// A value comes back only for a mapping that has the key asked for and holds a plain scalar or a
// flat list. A tag, an anchor, an alias or a mapping inside the list gives nothing, as do a
// sequence and an empty text.
TEST(YamlValue, EventShapes) {
    EXPECT_EQ(yaml_value("title: x", "title", true), std::optional<Val>(S("x")));
    EXPECT_EQ(yaml_value("title: x", "other", true), std::nullopt);
    EXPECT_EQ(yaml_value("title: x", "title", false), std::nullopt);
    EXPECT_EQ(yaml_value("title: !!str x", "title", true), std::nullopt);
    EXPECT_EQ(yaml_value("k: [a, *x]", "k", true), std::nullopt);
    EXPECT_EQ(yaml_value("k: [a, {b: c}]", "k", true), std::nullopt);
    EXPECT_EQ(yaml_value("k: &l [a]", "k", true), std::nullopt);
    EXPECT_EQ(yaml_value("k: a\nj: b", "k", false), std::nullopt);
    EXPECT_EQ(yaml_value("- k", "k", true), std::nullopt);
    EXPECT_EQ(yaml_value("", "k", true), std::nullopt);
}

// Hostile front matter reads as one raw block, quickly, and loses no line.
TEST(FrontMatter, HostileInputIsHeldRaw) {
    struct Hostile {
        const char* name;
        std::string yaml;
    };
    // Nine strings, which each of the nine lines added below multiplies by nine. Written out in
    // full, the last line would hold 9 to the power of 10 strings, about 3.5 billion, from less
    // than a kilobyte of text.
    std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        laughs += std::string(1, c) + ": &" + c + " [";
        for (int i = 0; i < 9; ++i) {
            // c - 1 is an int, which cannot be appended to a string with +, hence the cast back to
            // char. The line for b refers to a, the line for c to b, and so on.
            laughs += std::string(i ? "," : "") + "*" + static_cast<char>(c - 1);
        }
        laughs += "]\n";
    }
    // The same growth placed in the keys, where a search for repeated keys has to compare them.
    // Ten items on twelve levels would come to 10 to the power of 12.
    std::string key_laughs = "? &a [x, x, x, x, x, x, x, x, x, x]\n: 1\n";
    for (char c = 'b'; c <= 'l'; ++c) {
        key_laughs += std::string("? &") + c + " [";
        for (int i = 0; i < 10; ++i) {
            key_laughs += std::string(i ? "," : "") + "*" + static_cast<char>(c - 1);
        }
        key_laughs += "]\n: 1\n";
    }
    // Ten thousand levels of nesting: a reader that recurses once per level could run out of stack
    // here.
    std::string deep_flow = "k: " + std::string(10000, '[') + std::string(10000, ']') + "\n";
    std::string deep_block = "k:\n  ";
    // Each dash on the one line opens a sequence inside the sequence before it.
    for (int i = 0; i < 10000; ++i) {
        deep_block += "- ";
    }
    deep_block += "x\n";
    std::string deep_maps = "k: " + std::string(10000, '{') + "\n";
    const Hostile cases[] = {
        {"billion laughs in values", laughs},
        {"billion laughs in keys", key_laughs},
        {"deep flow nesting", deep_flow},
        {"deep block nesting", deep_block},
        {"unclosed deep mappings", deep_maps},
        {"a million brackets", "k: " + std::string(1000000, '[') + "\n"},
        {"many aliases of a long scalar", "a: &a " + std::string(100000, 'x') + "\n? [" +
                                              [] {
                                                  // Twenty aliases, and one more added after the call,
                                                  // make a key of 21 times 100000 characters if the
                                                  // aliases are expanded.
                                                  std::string refs;
                                                  for (int i = 0; i < 20; ++i) {
                                                      refs += "*a, ";
                                                  }
                                                  return refs;
                                              }() +
                                              "*a]\n: 1\n"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        // Each yaml text ends with a line feed, so the closing fence starts a line of its own.
        std::string text = "---\n" + c.yaml + "---\nbody\n";
        auto started = std::chrono::steady_clock::now();
        auto lines = split_lines(text);
        auto reading = entries(lines);
        auto took = std::chrono::steady_clock::now() - started;
        // A wide limit, so that a slow machine passes while explosive growth does not. It is
        // checked only after entries has returned, so it cannot end a reading that hangs.
        EXPECT_LT(took, std::chrono::seconds(20));
        ASSERT_TRUE(reading);
        // body is the line after the closing fence, so stopping at body - 1 leaves out that fence,
        // just as the + 1 leaves out the opening one. These lines must all turn up in the single
        // raw entry.
        std::vector<std::string> fm(lines.begin() + 1, lines.begin() + static_cast<long>(reading->body) - 1);
        EXPECT_EQ(reading->entries, (std::vector<Entry>{E("", N(fm), 1, reading->body - 1)}));
    }
}

}  // namespace props_read_test
