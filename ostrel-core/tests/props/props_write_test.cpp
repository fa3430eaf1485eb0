/*
 * Checks how property values become front matter text, from single scalars and keys through the
 * lines of one entry to whole blocks and edits of an existing note. The scalar test reads the
 * written text back with the parser, while the others compare exact results, so spacing and
 * quoting count. P and PL build the inputs, and no test depends on another having run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/props/read.hpp"
#include "ostrel_core/props/scalar.hpp"
#include "ostrel_core/props/write.hpp"

namespace props_write_test {

using namespace ostrel_core::props;

// A set quoted flag asks for quotes even where the text could stand bare, as the "42" entry below
// shows.
Prop P(std::string key, std::string text, bool quoted = false) {
    return Prop{std::move(key), Scalar{std::move(text), quoted}};
}
Prop PL(std::string key, std::vector<Item> items) {
    return Prop{std::move(key), List{std::move(items)}};
}

// Multi-line texts are left out: the reader holds them as nested values by design.
TEST(Scalar, ReadsBackAsItself) {
    // Many of these mean something to YAML at the start ([, &, -), in the middle (": ", " #") or
    // at the end (":"). The last text needs its length of 3, as the bare literal would end at the
    // NUL.
    const std::string texts[] = {
        "",         " x",       "x ",      "a: b",       "a #b",
        "end:",     "?q",       ":x",      ",x",         "[x",
        "]x",       "{x",       "}x",      "#x",         "&x",
        "*x",       "!x",       "|x",      ">x",         "'x",
        "\"x",      "%x",       "@x",      "`x",         "-x",
        "- x",      "-",        "a\tb",    "cr\r",       "\x1b[31m",
        "\xC2\x85", "\u2028",   "\u2029",  "\uFEFF",     "\uFFFE",
        "\uFFFF",   "back\\sl", "q\"uote", "mix: \"#\\", "plain text",
        "Grüße",    "a#b",      "x:y",     "\x7f",       std::string("n\0l", 3),
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        std::string written = scalar(t, false);
        // A missing quote shows up here: a bare "a #b" would come back as "a", because " #" starts
        // a comment.
        auto read = yaml_value("k: " + written, "k", true);
        ASSERT_TRUE(read.has_value()) << written;
        const auto* s = std::get_if<Scalar>(&*read);
        ASSERT_NE(s, nullptr) << written;
        EXPECT_EQ(s->text, t) << written;
    }
    // These two pin the written form itself: both characters appear as escapes inside double
    // quotes, which keeps the value on one line.
    EXPECT_EQ(scalar("\u2028", false), "\"\\u2028\"");
    EXPECT_EQ(scalar("a\nb", false), "\"a\\nb\"");
}

TEST(KeyOut, QuotesWhatAKeyCannotHoldBare) {
    struct Case {
        std::string key;
        std::string expected;
    };
    const Case cases[] = {
        {"title", "title"},   {"my key", "my key"}, {"a:b", "\"a:b\""},
        {"a: b", "\"a: b\""}, {"#tag", "\"#tag\""}, {"", "\"\""},
        {"end:", "\"end:\""}, {"-x", "\"-x\""},     {"42", "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(key_out(c.key), c.expected);
    }
}

TEST(EntryLines, EachValueShape) {
    using Lines = std::vector<std::string>;
    // A list drops the comment tail, filled or empty. "b c" is quoted because of its flag, "#x"
    // because it would otherwise start a comment.
    EXPECT_EQ(entry_lines("k", PL("k", {{"a", false}, {"b c", true}, {"#x", false}}), " # no"),
              (Lines{"k:", "  - a", "  - \"b c\"", "  - \"#x\""}));
    EXPECT_EQ(entry_lines("k", PL("k", {}), " # no"), (Lines{"k: []"}));
    EXPECT_EQ(entry_lines("k", Prop{"k", Nested{{"k:", "  x: 1\r"}}}, ""), (Lines{"k:", "  x: 1\r"}));
    // The first argument is copied as the key's written form, so the single quotes stay although
    // the property's key is k.
    EXPECT_EQ(entry_lines("'k'", P("k", "v"), " # c"), (Lines{"'k': v # c"}));
    EXPECT_EQ(entry_lines("k", P("k", "42", true), ""), (Lines{"k: \"42\""}));
    // An unquoted empty text leaves the key bare, but a comment behind it or a set flag brings out
    // the "".
    EXPECT_EQ(entry_lines("k", P("k", ""), ""), (Lines{"k:"}));
    EXPECT_EQ(entry_lines("k", P("k", ""), " # c"), (Lines{"k: \"\" # c"}));
    EXPECT_EQ(entry_lines("k", P("k", "", true), ""), (Lines{"k: \"\""}));
}

TEST(FrontMatterWrite, GeneratedBlocks) {
    EXPECT_EQ(write({}), "");
    std::vector<Prop> props{P("title", "A: B"), PL("tags", {{"x", false}}), P("a:b", "1"), P("done", "")};
    EXPECT_EQ(write(props), "---\ntitle: \"A: B\"\ntags:\n  - x\n\"a:b\": 1\ndone:\n---");

    std::vector<Prop> one{P("a", "x")};
    EXPECT_EQ(prepend("body\n", one), "---\na: x\n---\nbody\n");
    EXPECT_EQ(prepend("", one), "---\na: x\n---\n");
    // Without properties no fences are added, yet the blank lines at the start of the text still
    // go.
    EXPECT_EQ(prepend("\n\nbody\n", {}), "body\n");
    EXPECT_EQ(prepend("\n\n", {}), "");
}

// `replace` with whole property lists, as templates use it.
TEST(Replace, RewritesOnlyWhatChanged) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<Prop> props;
        std::string after;
    };
    // The uneven spacing in b would not survive being written afresh, since entry_lines puts list
    // items on lines of their own; an unchanged entry must therefore be copied.
    const std::string note = "---\n# lead\na: 1 # one\n\nb:   [x,  y]\n'c d': \"q\"\n# tail\n---\nbody\n";
    // Lines outside the entries keep their old order. In the reordered case "# lead" and the blank
    // line come before 'c d', which stood below them; a follows with its comment, b goes because
    // it is not listed, and "# tail" closes the block.
    const Case cases[] = {
        {"all unchanged keeps every byte",
         note,
         {P("a", "1"), PL("b", {{"x", false}, {"y", false}}), P("c d", "q", true)},
         note},
        {"reordered follows the new order, uncovered lines copied once",
         note,
         {P("c d", "q", true), P("a", "1")},
         "---\n# lead\n\n'c d': \"q\"\na: 1 # one\n# tail\n---\nbody\n"},
        {"dropped entries go with their lines",
         note,
         {P("c d", "q", true)},
         "---\n# lead\n\n'c d': \"q\"\n# tail\n---\nbody\n"},
        {"new property after the last old one, before a trailing comment",
         note,
         {P("a", "1"), PL("b", {{"x", false}, {"y", false}}), P("c d", "q", true), P("e", "new")},
         "---\n# lead\na: 1 # one\n\nb:   [x,  y]\n'c d': \"q\"\ne: new\n# tail\n---\nbody\n"},
        {"no properties and no comment drops the block", "---\na: 1\n\n---\nbody\nmore", {}, "body\nmore"},
        {"no properties keeps a block with a comment",
         "---\na: 1\n# keep\n---\nbody",
         {},
         "---\n# keep\n---\nbody"},
        {"no front matter gets one", "text\n", {P("a", "1")}, "---\na: 1\n---\ntext\n"},
        {"stray lines are found by their lines",
         "---\nnot a property\na: 1\n---\n",
         {Prop{"", Nested{{"not a property", "a: 1"}}}, P("b", "2")},
         "---\nnot a property\na: 1\nb: 2\n---\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replace(c.before, c.props), c.after);
    }
}

TEST(ListLines, ItemLinesOnly) {
    std::vector<std::string_view> entry{"tags:", "  - a", "  # c", "", "\t- b", "  -"};
    EXPECT_EQ(list_lines(entry), (std::vector<std::size_t>{1, 4, 5}));
    std::vector<std::string_view> key_only{"- a: [x]"};
    EXPECT_TRUE(list_lines(key_only).empty());
}

}  // namespace props_write_test
