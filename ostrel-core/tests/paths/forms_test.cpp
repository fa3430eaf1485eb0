/*
 * Pins how the bytes of a path become text or a link and how they are read back. One group of
 * functions writes stored text, which is the path itself where that reads back as the same path
 * and an escaped form behind kPrefix where it does not; text_path reads both. exact_link and
 * exact_target do the same for links that start with a slash. Most tests fix the exact output and
 * then read it back, so a change to a writer needs the matching change in its reader. The last
 * test covers the percent helpers on their own, where decoding is lenient instead of exact.
 */
#include "ostrel_core/paths/forms.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/paths/percent.hpp"

namespace forms_test {

using namespace ostrel_core::paths;
using namespace std::string_literals;

// The hex escape ends at 'p', which is no hex digit, so the string is the byte 0x01 followed by
// "path:".
const std::string kPrefix = "\x01path:"s;

TEST(PathForms, BackslashNamesAreSpelledWhereTheyWouldSplit) {
    Path p("a\\b.md");
    EXPECT_EQ(rel_str(p), "a/b.md");
    EXPECT_EQ(shown(p), "a\\b.md");
    EXPECT_EQ(path_text(p), "a\\b.md");
    // rel_str turned the backslash into a slash, and "a/b.md" names a file b.md in a folder a,
    // another path. coded therefore drops the offered text and spells the path out; the backslash
    // itself needs no escape there.
    EXPECT_EQ(coded(p, rel_str(p)), kPrefix + "a\\b.md");
    EXPECT_EQ(exact_link(p), "/%01path%3Aa%5Cb.md");
    EXPECT_EQ(exact_target(exact_link(p)), p);
    // Path equality folds repeated separators and inner dots, so the bytes are compared as well to
    // show that nothing was normalised on the way.
    EXPECT_EQ(exact_target(exact_link(p))->bytes(), "a\\b.md");
}

TEST(PathForms, SpelledFormRoundTrips) {
    // The percent sign is escaped along with the invalid byte and the newline; left bare, it would
    // be read back as the start of an escape.
    Path p("a\xFF%\n"s);
    EXPECT_EQ(spelled(p), kPrefix + "a%FF%25%0A");
    ASSERT_TRUE(text_path(spelled(p)));
    EXPECT_EQ(text_path(spelled(p))->bytes(), "a\xFF%\n"s);
    // C1 controls are two escaped bytes; other non-ASCII characters stay.
    EXPECT_EQ(spelled(Path("\xC2\x85\xC3\xBC\x7F"s)), kPrefix + "%C2%85\xC3\xBC%7F");
    // The first three bytes of a four-byte character form no character, so each is escaped by
    // itself.
    EXPECT_EQ(spelled(Path("\xF0\x9F\x98"s)), kPrefix + "%F0%9F%98");
}

TEST(PathForms, TextPathReadsStoredTexts) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    // The prefix decides how a text is read. Behind it, each percent sign must start two hex
    // digits of either case, or there is no path at all; without it, "a%20b" is taken literally.
    // "\x01path" lacks the colon and so counts as a plain name.
    const Case cases[] = {
        {kPrefix, ""},
        {kPrefix + "%4", std::nullopt},
        {kPrefix + "%G1", std::nullopt},
        {kPrefix + "x%", std::nullopt},
        {kPrefix + "%c3%bc", "\xC3\xBC"},
        {"100%", "100%"},
        {"a%20b", "a%20b"},
        {"\x01path", "\x01path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        std::optional<Path> got = text_path(c.text);
        ASSERT_EQ(got.has_value(), c.bytes.has_value());
        if (got) {
            EXPECT_EQ(got->bytes(), *c.bytes);
        }
    }
    // Both CRLF and LF end an entry, and a line that text_path cannot read is left out without
    // failing the rest: four lines give three paths.
    std::vector<Path> list = text_paths("a\r\nb\n" + kPrefix + "%G1\nc");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].bytes(), "a");
    EXPECT_EQ(list[1].bytes(), "b");
    EXPECT_EQ(list[2].bytes(), "c");
}

TEST(PathForms, KeysAndAmbiguity) {
    EXPECT_EQ(path_key(Path("notes/plan.md")), "notes/plan.md");
    // This path is valid text, yet its key is prefixed. shown puts U+FFFD in place of bytes it
    // cannot show, so a bare U+FFFD in a key marks lost bytes, and the prefix tells a real one
    // apart.
    EXPECT_EQ(path_key(Path("x\xEF\xBF\xBDy"s)), kPrefix + "x\xEF\xBF\xBDy");
    EXPECT_EQ(path_key(Path("x\xFFy"s)), kPrefix + "x%FFy");
    EXPECT_FALSE(ambiguous_key(path_key(Path("x\xEF\xBF\xBDy"s))));
    EXPECT_TRUE(ambiguous_key(shown(Path("x\xFFy"s))));
    EXPECT_FALSE(ambiguous_key("plain"));
}

TEST(PathForms, CodedKeepsTextOnlyWhenItNamesThePath) {
    // "a/b" equals "a/./b" by components, so the offered text is kept although its bytes differ.
    // The tab below is spelled out even though the offered text matches the path byte for byte.
    EXPECT_EQ(coded(Path("a/./b"), "a/b"), "a/b");
    EXPECT_EQ(coded(Path("a/./b"), "a/c"), kPrefix + "a/./b");
    EXPECT_EQ(coded(Path("a\tb"), "a\tb"), kPrefix + "a%09b");
    EXPECT_EQ(path_text(Path("x\xFF"s)), kPrefix + "x%FF");
    EXPECT_EQ(path_text(Path("Caf\xC3\xA9/n.md")), "Caf\xC3\xA9/n.md");
}

// Printable ASCII paths are their own text; a control or DEL among them, or a form that reads back as
// another path, is spelled out.
TEST(PathForms, PathTextOfAsciiPaths) {
    struct Case {
        Path path;
        std::string text;
    };
    // 0x1F and 0x7F lie just outside printable ASCII on either side. The last row adds a C1
    // control, so the DEL must also be escaped in a path that is not pure ASCII.
    const Case cases[] = {
        {Path("notes/a b~c (1).md"), "notes/a b~c (1).md"},
        {Path("/home/x/vault number 3/notes/recent 1.md"), "/home/x/vault number 3/notes/recent 1.md"},
        {Path("a/./b"), "a/./b"},
        {Path(""), ""},
        {Path("a\x7F.md"), kPrefix + "a%7F.md"},
        {Path("a\x1F.md"), kPrefix + "a%1F.md"},
        {Path("a\x7F\xC2\x85.md"s), kPrefix + "a%7F%C2%85.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.bytes());
        EXPECT_EQ(path_text(c.path), c.text);
        EXPECT_EQ(text_path(path_text(c.path)), c.path);
    }
}

TEST(PathForms, ExactLinks) {
    struct Case {
        std::string path;
        std::string link;
    };
    // The first literals are cut before "code" because 'c' would otherwise be read as another
    // digit of the hex escape. A space is escaped at the end of a path but kept inside it.
    const Case cases[] = {
        {"\xC3\x9Cn\xC3\xAF"
         "code 1.md",
         "/\xC3\x9Cn\xC3\xAF"
         "code 1.md"},
        {"a+b#c.md", "/a%2Bb%23c.md"},
        {"Plan ", "/Plan%20"},
        {"50%.md", "/50%25.md"},
        {"dir/(x) it's & co=@~!;,.md", "/dir/(x) it's & co=@~!;,.md"},
        {"a?b", "/a%3Fb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(exact_link(Path(c.path)), c.link);
        std::optional<Path> back = exact_target(c.link);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bytes(), c.path);
    }
    // Outer whitespace is trimmed and a plus is read as a space, which is why exact_link must
    // escape a trailing space and a real plus.
    EXPECT_EQ(exact_target("  /a+b.md \n")->bytes(), "a b.md");
    EXPECT_FALSE(exact_target("a.md"));
    EXPECT_FALSE(exact_target("   "));
}

TEST(PathForms, ExactLinksRoundTripHostilePaths) {
    // The last entry is a path whose own bytes start with the prefix. Stored unchanged it would
    // read back as "x", so path_text has to spell it out.
    const std::string hostile[] = {"\xFF\xFE", "a\\b",         "tab\there", "%",           "+ +",
                                   "#",        "\x7F",         "\xC2\x9F",  "line\nbreak", " lead",
                                   "trail ",   "\xE2\x80\xA8", "\x01path:x"};
    for (const std::string& bytes : hostile) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        Path p(bytes);
        std::optional<Path> back = exact_target(exact_link(p));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bytes(), bytes);
        std::optional<Path> stored = text_path(path_text(p));
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, p);
    }
}

TEST(PathForms, LinkPlain) {
    for (char c : std::string(" -_.,/()'&=@~!;")) EXPECT_TRUE(link_plain(static_cast<unsigned char>(c))) << c;
    EXPECT_TRUE(link_plain(U'\u00e9'));
    EXPECT_TRUE(link_plain(U'\u0663'));
    for (char c : std::string("+%#?:\"<>[]|\\*"))
        EXPECT_FALSE(link_plain(static_cast<unsigned char>(c))) << c;
}

TEST(Percent, DecodeAndEncode) {
    // Unlike text_path, this decoder leaves a broken escape as it stands and turns bytes that are
    // not UTF-8 into U+FFFD.
    EXPECT_EQ(pct_decoded("50%", false), "50%");
    EXPECT_EQ(pct_decoded("%zz", false), "%zz");
    EXPECT_EQ(pct_decoded("%C3%bc", false), "\xC3\xBC");
    EXPECT_EQ(pct_decoded("%FF", false), "\xEF\xBF\xBD");
    EXPECT_EQ(pct_decoded("a+b%2B", false), "a+b+");
    // The flag turns only a literal plus into a space; the one that comes out of %2B stays a plus.
    EXPECT_EQ(pct_decoded("a+b%2B", true), "a b+");
    EXPECT_EQ(pct_decoded("%4", false), "%4");
    // Spaces and non-ASCII bytes are escaped here, while exact_link keeps them readable; the slash
    // stays in both.
    EXPECT_EQ(pct_encode("a b/\xC3\xBC~-._+"), "a%20b/%C3%BC~-._%2B");
    EXPECT_EQ(pct_encode("\n"), "%0A");
}

}  // namespace forms_test
