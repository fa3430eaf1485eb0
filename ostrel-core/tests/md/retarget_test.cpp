/*
 * Rewrites link targets in a note through a decision function that gets the old target and returns
 * the new one, or nullopt to keep it. One test group covers wiki links and embeds, one Markdown
 * destinations, and the last runs both together and compares that with the two passes done in
 * sequence. A result of nullopt means that the text did not change.
 */
#include "ostrel_core/md/retarget.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using namespace ostrel_core::md;

// A decision function from a table of old targets to new ones.
Retarget table(std::map<std::string, std::string, std::less<>> moves) {
    // The lambda owns the map, so the returned function outlives this call. std::less<> lets find
    // take the string_view without building a string.
    return [moves = std::move(moves)](std::string_view target) -> std::optional<std::string> {
        auto it = moves.find(target);
        if (it == moves.end()) return std::nullopt;
        return it->second;
    };
}

struct Case {
    const char* text;
    std::optional<std::string> after;
};

TEST(Retarget, WikiLinksAndEmbeds) {
    // The keys show what the function is asked: the blanks in " Old " are kept, and "[[#Heading]]"
    // asks with an empty target.
    Retarget decide = table({{"Old", "New"},
                             {"folder/Old.md", "other/New.md"},
                             {" Old ", "Spaced"},
                             {"Ünï", "Ascii"},
                             {"", "Filled"}});
    // Only the target is replaced; the heading, the block id, the alias and the backslash before a
    // table's bar stay as written. Links in front matter are rewritten, those in code are not, and
    // "[t](Old)" is left to the URL pass.
    const Case cases[] = {
        {"[[Old]]", "[[New]]"},
        {"![[Old]]", "![[New]]"},
        {"see [[Old#Part|shown]] now", "see [[New#Part|shown]] now"},
        {"[[Old#^b1]] and [[Old|x]]", "[[New#^b1]] and [[New|x]]"},
        {"[[folder/Old.md#h]]", "[[other/New.md#h]]"},
        {"[[ Old ]]", "[[Spaced]]"},
        {"[[Ünï]]", "[[Ascii]]"},
        {"[[#Heading]]", "[[Filled#Heading]]"},
        {"| [[Old\\|shown]] | x |", "| [[New\\|shown]] | x |"},
        {"[[Old\\|shown]]", "[[New\\|shown]]"},
        {"---\nup: \"[[Old]]\"\n---\nbody", "---\nup: \"[[New]]\"\n---\nbody"},
        {"`[[Old]]` [[Old]]", "`[[Old]]` [[New]]"},
        {"```\n[[Old]]\n```\n", std::nullopt},
        {"[[Other]] [t](Old)", std::nullopt},
        {"no links at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(retarget(c.text, decide), c.after);
    }
}

TEST(Retarget, AsksOncePerLinkInTextOrder) {
    std::vector<std::string> asked;
    Retarget record = [&](std::string_view target) -> std::optional<std::string> {
        asked.emplace_back(target);
        return std::nullopt;
    };
    // The heading and the alias are cut off before asking, and the Markdown link "[c](d)" is
    // passed over.
    EXPECT_EQ(retarget("[[a]] ![[b#x]] [c](d) [[e|f]]", record), std::nullopt);
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "e"}));
}

TEST(RetargetUrls, MarkdownDestinations) {
    // Keys and values are plain paths: "old%20note.md#sec" is looked up as "old note.md", without
    // its fragment.
    Retarget decide = table({{"old note.md", "new note.md"},
                             {"./old.md", "./new.md"},
                             {"old.md", "My Notes/Plan (v2).md"},
                             {"a.md", "\u00FC\u00A0x\u0085#%<>.md"},
                             {"b.md", "bad>name.md"},
                             {"c.md", "x\xFFy.md"}});
    // A bare destination is percent-encoded again, so "Plan (v2).md" becomes "Plan%20%28v2%29.md",
    // while one in angle brackets is written raw. A ">" cannot stand inside angle brackets, so
    // "<b.md>" stays unchanged, whereas the bare "b.md" takes the new name with %3E.
    const Case cases[] = {
        {"[t](old%20note.md#sec)", "[t](new%20note.md#sec)"},
        {"[t](<old note.md>)", "[t](<new note.md>)"},
        {"[t](<old note.md#sec>)", "[t](<new note.md#sec>)"},
        {"[t](./old.md)", "[t](./new.md)"},
        {"[t](old.md \"title\")", "[t](My%20Notes/Plan%20%28v2%29.md \"title\")"},
        {"![img](a.md)", "![img](\u00FC%C2%A0x%C2%85%23%25%3C%3E.md)"},
        {"[t](<b.md>)", std::nullopt},
        {"[t](b.md)", "[t](bad%3Ename.md)"},
        {"[t](c.md)", "[t](x%FFy.md)"},
        {"`[t](old.md)`", std::nullopt},
        {"[[old.md]]", std::nullopt},
        {"[t](https://example.org/old.md)", std::nullopt},
        {"[t](#old.md)", std::nullopt},
        {"[t](other.md)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(retarget_urls(c.text, decide), c.after);
    }
}

TEST(RetargetUrls, SchemesAndAddressesAreNeverAsked) {
    std::vector<std::string> asked;
    Retarget record = [&](std::string_view target) -> std::optional<std::string> {
        asked.emplace_back(target);
        return std::nullopt;
    };
    EXPECT_EQ(retarget_urls("[a](mailto:x@y) [b](//host/p) [c](#top) [d](p.md#top) [e](C:x)", record),
              std::nullopt);
    // One letter before a colon is no scheme, so "C:x" is asked like a path, but "mailto:" is not.
    EXPECT_EQ(asked, (std::vector<std::string>{"p.md", "C:x"}));
}

// Both passes at once give what the wiki pass and then the URL pass over its result give: the links found
// for the first pass serve the second only while the text is unchanged.
TEST(RetargetBoth, WikiLinksThenMarkdownDestinations) {
    const Retarget wiki = table({{"a", "b"}});
    const Retarget url = table({{"a.md", "b.md"}, {"x.md", "y.md"}});
    const Case cases[] = {
        {"[[a]] and [l](a.md)", "[[b]] and [l](b.md)"},
        {"[[other]] and [l](a.md)", "[[other]] and [l](b.md)"},
        {"[[a]] only", "[[b]] only"},
        {"[l](x.md) only", "[l](y.md) only"},
        {"[[other]] and [l](other.md)", std::nullopt},
        {"no links", std::nullopt},
        {"[[a]] then `[l](a.md)` in code", "[[b]] then `[l](a.md)` in code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<std::string> wikis = retarget(c.text, wiki);
        std::optional<std::string> urls = retarget_urls(wikis ? *wikis : std::string(c.text), url);
        // The URL pass ran over the wiki result, so its output already holds both changes. If it
        // changed nothing, the wiki result stands, and that may be nullopt too.
        std::optional<std::string> want = urls ? urls : wikis;
        EXPECT_EQ(retarget_both(c.text, wiki, url), want);
        // Checking against the literal as well keeps both sides from agreeing on a wrong text.
        EXPECT_EQ(want, c.after);
    }
}

}  // namespace
