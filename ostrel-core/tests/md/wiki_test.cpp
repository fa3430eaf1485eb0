/*
 * Takes wiki links apart, lists the links, embeds and tags of a note, and sorts link destinations
 * and embedded files into kinds. Most tests are tables of input and expected output. An unset
 * optional and an empty string mean different things here: no alias against an empty alias, no
 * local path against an empty one.
 */
#include "ostrel_core/md/wiki.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/md/tags.hpp"
#include "ostrel_core/md/targets.hpp"

namespace {

using namespace ostrel_core::md;
using ostrel_core::paths::Path;

TEST(Wiki, Parts) {
    struct Case {
        std::string inside;
        std::string target;
        std::optional<std::string> alias;
        std::string link_text;
        std::string shown;
    };
    // The first bar splits off the alias and the first "#" ends the target, so "a#b#c|d|e" gives
    // "a" and "d|e". A single backslash before the bar is dropped as a table escape, but two are
    // kept. Without an alias the shown text puts " > " for the "#" and leaves out the caret of a
    // block id.
    const Case cases[] = {
        {"Plan#Goals|the goals", "Plan", "the goals", "Plan#Goals", "the goals"},
        {"Plan#Goals", "Plan", std::nullopt, "Plan#Goals", "Plan > Goals"},
        {"Plan#^ab12", "Plan", std::nullopt, "Plan#^ab12", "Plan > ab12"},
        {"#Goals", "", std::nullopt, "#Goals", "Goals"},
        {"Plan", "Plan", std::nullopt, "Plan", "Plan"},
        {"Plan|", "Plan", "", "Plan", ""},
        {"Plan\\|Goals", "Plan", "Goals", "Plan", "Goals"},
        {"Plan\\\\|Goals", "Plan\\\\", "Goals", "Plan\\\\", "Goals"},
        {"a#b#c|d|e", "a", "d|e", "a#b#c", "d|e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inside);
        EXPECT_EQ(link_target(c.inside), c.target);
        EXPECT_EQ(link_split(c.inside).second, c.alias);
        auto [text, shown] = wiki_parts(c.inside);
        EXPECT_EQ(text, c.link_text);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(Wiki, DerivedLists) {
    std::string text = "[[ a |b]] [[#h]] ![[x#y]] [m](n)\n| ![[ t\\|u ]] |";
    // Targets are trimmed, but the alias "u " keeps its blank. "[[#h]]" has no target and is left
    // out, and embeds are listed among the links.
    EXPECT_EQ(wikilinks(text),
              (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"x", "x#y"}, {"t", "u "}}));
    EXPECT_EQ(embeds(text), (std::vector<std::string>{"x", "t"}));

    std::string note = "a [[X]] b [[x|y]]\nno [[Y]]\n![[X#h]]\n[[X]] and [[X]]";
    // A line comes out whole and once, even with two matching links. The heading is cut off before
    // the predicate is asked, so "X#h" matches "X".
    EXPECT_EQ(link_lines(note, [](std::string_view t) { return t == "X"; }),
              (std::vector<std::string_view>{"a [[X]] b [[x|y]]", "![[X#h]]", "[[X]] and [[X]]"}));
}

TEST(Tags, FindsTags) {
    struct Case {
        std::string text;
        std::vector<std::string_view> tags;
    };
    // A tag needs the text start or whitespace before it and at least one character that is not a
    // digit: "#2024" is dropped, "#2024-plan" and "#-" are kept. Repeated tags stay in the list,
    // in text order. Some literals are split so that a following "b" is not read into the hex
    // escape.
    const Case cases[] = {
        {"#tag", {"#tag"}},
        {"(#tag)", {}},
        {"a#tag", {}},
        {"#tag.", {"#tag"}},
        {"#a/b-c_d", {"#a/b-c_d"}},
        {"#123", {}},
        {"#2024 #v2 #2024-plan", {"#v2", "#2024-plan"}},
        {"#\xC3\xBC"
         "ber",
         {"#\xC3\xBC"
          "ber"}},
        {"#", {}},
        {"# #a", {"#a"}},
        {"##a", {}},
        {"#a#b", {"#a"}},
        {"x\xE3\x80\x80#tag", {"#tag"}},  // after U+3000
        {"\xC3\xA4#tag", {}},             // after a letter
        {"#a\xFF"
         "b",
         {"#a"}},  // an invalid byte ends the body
        {"\xFF#a", {}},
        {"#\xE6\x97\xA5\xE8\xAE\xB0 #\xD9\xA3",
         {"#\xE6\x97\xA5\xE8\xAE\xB0"}},  // CJK letters; an Arabic digit only
        {"#a #a\n\t#b", {"#a", "#a", "#b"}},
        {"#-", {"#-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(tags_in(c.text), c.tags);
    }
}

TEST(Targets, UrlPath) {
    struct Case {
        std::string destination;
        std::optional<std::string> path;
    };
    // Destinations with a scheme, a host or nothing but a fragment give no path. A single letter
    // before the colon is no scheme, and neither is "a b", since a blank cannot stand in one.
    // "%FF" decodes to an invalid byte, which becomes U+FFFD.
    const Case cases[] = {
        {"my%20note.md", "my note.md"},
        {"https://example.org/x", std::nullopt},
        {"mailto:a@b", std::nullopt},
        {"x+y-z.1:rest", std::nullopt},
        {"//host/x", std::nullopt},
        {"#top", std::nullopt},
        {"note.md#part", "note.md"},
        {"C:x", "C:x"},
        {"a b:c", "a b:c"},
        {"a+b.md", "a+b.md"},
        {"%FF", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        EXPECT_EQ(url_path(c.destination), c.path);
    }
}

TEST(Targets, Kinds) {
    EXPECT_TRUE(is_image("a/photo.PNG"));
    EXPECT_FALSE(is_image("a.pdf"));
    EXPECT_TRUE(is_media("a.pdf"));
    EXPECT_TRUE(is_media("clip.webm"));
    EXPECT_FALSE(is_media("a.md"));

    struct Case {
        std::string target;
        std::optional<std::string> path;
        int kind;
    };
    // The extension of the path decides, not the target: "p" with "p.PNG" gives 1. Case is ignored
    // for "PNG" and "Canvas", but "n.MD" gives 9 where "n.md" gives 7.
    const Case cases[] = {
        {"x", std::nullopt, 10},  {"v.BASE", "v.base", 0}, {"p", "p.PNG", 1},       {"d", "d.pdf", 2},
        {"s", "s.mp3", 3},        {"t", "t.csv", 4},       {"w", "w.xlsx", 5},      {"doc", "doc.docx", 6},
        {"slides", "s.pptx", 6},  {"n", "n.md", 7},        {"n", "n.MD", 9},        {"c", "c.Canvas", 8},
        {"f", "folder/noext", 9}, {"z", "z.zip", 9},       {"q", "bad\xFF.png", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        std::optional<Path> resolved;
        // Without a path the optional stays unset, which gives kind 10.
        if (c.path) resolved = Path(*c.path);
        EXPECT_EQ(doc::embedded(c.target, resolved), c.kind);
    }
}

}  // namespace
