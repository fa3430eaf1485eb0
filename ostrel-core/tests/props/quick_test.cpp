#include "ostrel_core/props/quick.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/props/read.hpp"
#include "support/prop_values.hpp"

// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace quick_test {

using namespace ostrel_core::props;
using namespace test_props;

std::string shown(const Val& v) {
    std::string out;
    if (const auto* s = std::get_if<Scalar>(&v)) return "scalar[" + s->text + "]" + (s->quoted ? "q" : "");
    if (const auto* l = std::get_if<List>(&v)) {
        out = "list(";
        for (const Item& i : l->items) out += "[" + i.text + "]" + (i.quoted ? "q" : "") + " ";
        return out + ")";
    }
    out = "nested(";
    for (const std::string& line : std::get<Nested>(v).lines) out += "[" + line + "] ";
    return out + ")";
}

std::string shown(const std::optional<Reading>& r) {
    if (!r) return "none";
    std::string out = "body " + std::to_string(r->body) + ":";
    for (const Entry& e : r->entries) {
        out += " {" + e.prop.key + ": " + shown(e.prop.val) + " @" + std::to_string(e.start) + "-" +
               std::to_string(e.end) + "}";
    }
    return out;
}

// Both readings of a text, shown side by side when they differ.
void expect_same(std::string_view text) {
    auto lines = split_lines(text);
    auto quick = entries(lines, Way::Quick);
    auto full = entries(lines, Way::Full);
    ASSERT_EQ(shown(quick), shown(full)) << "front matter:\n" << text;
    auto parsed = parse(text, Way::Quick);
    ASSERT_EQ(parsed.has_value(), full.has_value());
    if (parsed) {
        ASSERT_EQ(parsed->body, full->body);
    }
}

// The forms real notes use are taken without the parser, with the value the parser gives.
TEST(QuickValue, TakesTheCommonForms) {
    struct Case {
        std::vector<std::string_view> lines;
        std::optional<Val> expected;
    };
    const Case cases[] = {
        {{"title: Note 12"}, S("Note 12")},
        {{"title:   spaced out  "}, S("spaced out")},
        {{"title:"}, S("")},
        {{"title: # only a comment"}, S("")},
        {{"title: C# and F#"}, S("C# and F#")},
        {{"title: a # comment"}, S("a")},
        {{"time: 12:30"}, S("12:30")},
        {{"url: https://example.org/a?b=c"}, S("https://example.org/a?b=c")},
        {{"title: \"[[Note 3]]\""}, S("[[Note 3]]", true)},
        {{"title: \"say \\\"hi\\\" \\\\ /\""}, S("say \"hi\" \\ /", true)},
        {{"title: 'it''s'   # c"}, S("it's", true)},
        {{"title: ''"}, S("", true)},
        {{"title: über café 日本語"}, S("über café 日本語")},
        {{"tags: [project, area/work]"}, L({{"project", false}, {"area/work", false}})},
        {{"tags: []"}, L({})},
        {{"tags: [ 'a b' , \"c\" ]"}, L({{"a b", true}, {"c", true}})},
        {{"aliases:", "  - Alias 1", "  - two words"}, L({{"Alias 1", false}, {"two words", false}})},
        {{"aliases:", "- a", "", "# between", "- 'b'"}, L({{"a", false}, {"b", true}})},
        {{"aliases: # list", "  -", "  - \"\"", "  - x"}, L({{"", true}, {"x", false}})},
        // Forms left to the parser.
        {{"title: -5"}, std::nullopt},
        {{"title: &a x"}, std::nullopt},
        {{"title: *a"}, std::nullopt},
        {{"title: !!str 1"}, std::nullopt},
        {{"title: |", "  text"}, std::nullopt},
        {{"title: a", "  b"}, std::nullopt},
        {{"title: a: b"}, std::nullopt},
        {{"title: a:"}, std::nullopt},
        {{"title: \"a\\nb\""}, std::nullopt},
        {{"title: \"open"}, std::nullopt},
        {{"title: 'a'b"}, std::nullopt},
        {{"tags: [a, b,]"}, std::nullopt},
        {{"tags: [a, [b]]"}, std::nullopt},
        {{"tags: [a:b]"}, std::nullopt},
        {{"tags: [a #b]"}, std::nullopt},
        {{"tags: [a] x"}, std::nullopt},
        {{"tags: [a,", "  b]"}, std::nullopt},
        {{"aliases:", "  - a", " - b"}, std::nullopt},
        {{"aliases:", "  - a: b"}, std::nullopt},
        {{"aliases:", "  - a", "    b"}, std::nullopt},
        {{"aliases:", "  # only a comment"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        auto key = key_of(c.lines.front());
        ASSERT_TRUE(key.has_value());
        auto got = quick::value(c.lines, key->first, key->second);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << (got ? shown(*got) : "none");
        if (got) {
            EXPECT_EQ(shown(*got), shown(*c.expected));
        }
    }
}

TEST(QuickValue, KeysTheParserReadsOtherwiseAreLeftToIt) {
    const std::string long_key(1200, 'k');
    const std::string long_line = long_key + ": v";
    const std::string_view lines[] = {
        "a:b: c",       "a #b: c",     "&a k: v",          "<<: v",   "? k: v",
        "k\xC2\xA0: v", "k:\xC2\xA0v", "\xE3\x80\x80k: v", long_line,
    };
    for (std::string_view line : lines) {
        SCOPED_TRACE(line.substr(0, 20));
        auto key = key_of(line);
        if (!key) continue;
        EXPECT_FALSE(quick::value(std::span(&line, 1), key->first, key->second).has_value());
    }
}

// Tricky front matter read both ways: every result the same.
TEST(QuickReading, AgreesWithTheParserOnTrickyText) {
    const std::string_view texts[] = {
        "---\ntitle: a\ntitle: b\n---\n",         // duplicate keys
        "---\n1: a\n\"1\": b\n---\n",             // the same key written twice
        "---\ntitle: x\n---\n",                   // plain
        "---\ntitle: x\r\ntags: [a]\r\n---\r\n",  // CRLF
        "\xEF\xBB\xBF---\ntitle: x\n---\n",       // BOM before the fence
        "---\n\xEF\xBB\xBFtitle: x\n---\n",       // BOM on the key line
        "---\ntitle: a\xEF\xBB\xBF b\n---\n",     // BOM inside a value
        "---\ntitle: \xFF\xFE bad\n---\n",        // invalid UTF-8
        "---\ntitle: \xC0\x80\n---\n",            // overlong encoding
        "---\ntitle: a\xE2\x80\xA8"
        "b\n---\n",  // line separator
        "---\ntitle: a\xC2\x85"
        "b\n---\n",                     // next line
        "---\ntitle:\tx\n---\n",        // tab after the colon
        "---\ntitle: a\tb\n---\n",      // tab inside
        "---\n\ttitle: x\n---\n",       // tab indent
        "---\naliases:\n\t- a\n---\n",  // tab-indented item
        "---\ntitle: x\x01\n---\n",     // control character
        "---\ntitle: x\x7F\n---\n",     // delete
        "---\na long title: abc\x7F"
        "defghijk\n---\n",  // delete amid a long run of ASCII
        "---\na long title: abcdefg\x1F"
        "hijk\n---\n",                                            // a control amid a long run of ASCII
        "---\n\xC2\xA0\ntitle: x\n---\n",                         // a no-break space alone on a line
        "---\n\xE3\x80\x80# c\ntitle: x\n---\n",                  // ideographic space before a comment
        "---\ntitle: x\n  # indented comment\ntags: [a]\n---\n",  // comment in a scalar entry
        "---\n# c\ntitle: x # c\n\n# c\n---\n",                   // comments everywhere
        "---\ntitle: 'a''b' # c\n---\n",
        "---\ntitle: \"a\\x41\\u00e9\"\n---\n",           // escapes left to the parser
        "---\ntitle: \"a\\\n  b\"\n---\n",                // escaped line break
        "---\ntitle: 'a\n  b'\n---\n",                    // multi-line quoted
        "---\ntitle: a\n  b\n  c\n---\n",                 // multi-line plain
        "---\ntitle: >\n  folded\n  text\n---\n",         // folded
        "---\ntitle: |-\n  kept\n---\n",                  // literal
        "---\nanchor: &a x\nalias: *a\n---\n",            // anchor and alias
        "---\nbase: &b\n  k: v\nmore:\n  <<: *b\n---\n",  // merge key
        "---\n!!map\nk: v\n---\n",                        // tag on the document
        "---\nk: !!int 3\n---\n",                         // tag on a value
        "---\nk: v\n  - stray\n---\n",                    // stray item
        "---\nk:\n- a\n- b\nj: c\n---\n",                 // indentless list then a key
        "---\nk:\n  - a\n- b\n---\n",                     // mixed indentation
        "---\nk:\n  - a\n\n  - b\n---\n",                 // blank line in a list
        "---\nk:\n  - [a, b]\n---\n",                     // nested flow list
        "---\nk:\n  - - a\n---\n",                        // nested block list
        "---\nk: [a, b\n---\n",                           // unclosed flow list
        "---\nk: [a,\n  b]\n---\n",                       // flow list over lines
        "---\nk: [a,\nb]\n---\n",                         // flow list with a stray line
        "---\nk: {a: 1}\n---\n",                          // flow mapping
        "---\nk: [\"a\", 'b', c d, e]\n---\n",
        "---\nk: [a, , b]\n---\n",  // empty flow item
        "---\nkey with spaces: v\n---\n",
        "---\nkey: with: colons\n---\n",         // value with ": "
        "---\nurl: http://x.org:80/a#b\n---\n",  // '#' inside a word
        "---\nk: a #\n---\n",                    // empty comment
        "---\nk:\n---\n",                        // empty value
        "---\nk:   \n---\n",                     // blank value
        "---\nk: ~\nj: null\n---\n",
        "---\n- a\n- b\n---\n",         // a list, no mapping
        "---\njust text\n---\n",        // a scalar document
        "---\nk: v\njust text\n---\n",  // a stray line
        "---\n%YAML 1.2\nk: v\n---\n",  // directive
        "---\n...\nk: v\n---\n",        // document end
        "---\n... : v\n---\n",
        "---\n.k: v\n---\n",
        "---\n_k: v\n---\n",
        "---\nk: \"unclosed\n---\n",
        "---\n\"quoted key\": v\n---\n",
        "---\n'single': [a]\n---\n",
        "---\nk: 'a'\nk2: \"b\" # c\nk3: [x] # c\n---\n",
        "---\nk: \"tab\\there\"\n---\n",
        "---\nk: \"\\\"\"\n---\n",
        "---\nk: -\n---\n",
        "---\nk: - a\n---\n",
        "---\nk: ?x\n---\n",
        "---\nk: :x\n---\n",
        "---\nk: a\\b\n---\n",
        "---\nk: 'a' 'b'\n---\n",
        "---\nk: [a]]\n---\n",
        "---\nk: []x\n---\n",
        "---\nk: [ ]\n---\n",
        "---\nk: [\"a\"b]\n---\n",
        "---\nk:\n  - \"a\" # c\n  - 'b'x\n---\n",
        "---\nk:\n  -\n  - \n---\n",
        "---\nk:\n  - a\n---\nj: b\n",
        "---\n---\n",
        "---\n\n---\n",
        "---\n# only\n---\n",
    };
    for (std::string_view text : texts) {
        SCOPED_TRACE(text);
        expect_same(text);
    }
}

// SplitMix64: the same sequence everywhere.
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <class T, std::size_t N>
    const T& pick(const T (&from)[N]) {
        return from[below(N)];
    }
};

// Front matter made of pieces that sit near the edges of both readings: every result the same.
TEST(QuickReading, AgreesWithTheParserOnGeneratedText) {
    const std::string_view keys[] = {"title", "tags", "aliases", "k",  "key with space", "1",   "_x",
                                     "ü",     "a:b",  "a #b",    "-k", "\"q\"",          "'s'", "title"};
    const std::string_view scalars[] = {
        "",        "x",        "two words", "C#",   "a # c", "12:30", "a: b", "'q'", "'it''s'", "\"d\"",
        "\"\\t\"", "\"\\n\"",  "-1",        "&a x", "*a",    "!t x",  "|",    ">",   "[a]",     "[a, 'b']",
        "[]",      "[a,]",     "{a: 1}",    "~",    "über",  "a\tb",  "\xFF", "a  ", "# c",     "'a' # c",
        "[a] #",   "[a b, c]", "\"a\" x",   ":x",   "?x",    "%x",    "@x",   "`x",  "x:",      "\xC2\xA0"};
    const std::string_view items[] = {"a", "'b'", "\"c\"", "", "a: b", "- a", "[a]", "x # c", "&a y", "\"\""};
    const std::string_view indents[] = {"", "  ", "    ", " "};
    const std::string_view extras[] = {"",      "# comment",   "  # indented", "   ",
                                       "stray", "  continued", "\xC2\xA0"};
    Rng rng{27};
    for (int round = 0; round < 3000; ++round) {
        std::string text = "---\n";
        const std::size_t count = 1 + rng.below(5);
        for (std::size_t e = 0; e < count; ++e) {
            text += rng.pick(keys);
            text += rng.below(8) == 0 ? ":" : ": ";
            if (rng.below(3) == 0) {
                const std::string_view indent = rng.pick(indents);
                const std::size_t n = rng.below(4);
                text += rng.below(2) == 0 ? "" : "# list";
                for (std::size_t i = 0; i < n; ++i) {
                    text += "\n";
                    text += rng.below(6) == 0 ? rng.pick(indents) : indent;
                    text += "- ";
                    text += rng.pick(items);
                }
            } else {
                text += rng.pick(scalars);
            }
            text += rng.below(10) == 0 ? "\r\n" : "\n";
            if (rng.below(6) == 0) {
                text += rng.pick(extras);
                text += "\n";
            }
        }
        text += "---\nbody\n";
        SCOPED_TRACE(round);
        expect_same(text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace quick_test
