/*
 * Tests the menu that opens while typing a command after "/" or a link target after "[[". First
 * offer reads the line up to the caret and returns the matching entries with the position where
 * the query starts; then take replaces the typed part with the chosen entry. Command entries carry
 * an edit operation, link entries carry none. A fixed clock makes the date and time snippets
 * predictable.
 */
#include "ostrel_core/edit/slash.hpp"

#include <gtest/gtest.h>

#include "edit/marked.hpp"
#include "ostrel_core/clock/clock.hpp"

namespace slash_test {

using namespace ostrel_core::edit;
using edit_test::mark;
using edit_test::unmark;
namespace clock = ostrel_core::clock;

// The clock standing still at 2026-03-07 09:05:30 UTC.
class FixedClock final : public clock::Source {
  public:
    clock::SysTime wall() const override {
        using namespace std::chrono;
        // The snippets expected below, 2026-03-07 and 09:05, come from this moment.
        return std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + hours{9} + minutes{5} + seconds{30};
    }
    clock::Instant instant() const override { return {}; }
    // With no zone given, the time snippet shows the UTC time unchanged.
    const date::time_zone* zone() const override { return nullptr; }
};

class Slash : public ::testing::Test {
  protected:
    FixedClock fixed;
    // Must stay below the clock it is built from: members are destroyed in reverse order, so the
    // guard goes first and never outlives that clock.
    clock::Override guard{fixed};
};

// No menu gives an empty list, so a table row can state "nothing offered" as an empty set of
// items.
std::vector<std::string> labels(const std::optional<Offer>& menu) {
    std::vector<std::string> out;
    if (menu) {
        for (const OfferItem& item : menu->items) out.push_back(item.label);
    }
    return out;
}

const std::vector<std::string> kNoNames;

TEST_F(Slash, CommandTableAndSnippets) {
    auto table = slash_commands();
    // Stops the test on a wrong count, because the loop and the fixed row numbers below index by
    // it.
    ASSERT_EQ(table.size(), 22u);
    const char* names[] = {"Heading 1",    "Heading 2",   "Heading 3",       "Bullet list", "Numbered list",
                           "Task",         "Quote",       "Callout",         "Code block",  "Table",
                           "Divider",      "Math block",  "Mermaid diagram", "Footnote",    "Internal link",
                           "Embed file",   "Bold",        "Italic",          "Highlight",   "Base",
                           "Today's date", "Current time"};
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].first, names[i]);

    struct Snippet {
        std::size_t row;
        std::size_t bytes;
    };
    // The sizes include the NUL that marks the caret: the code block has two fences of 3, two line
    // ends and the NUL, 9 bytes in all.
    const Snippet sizes[] = {{7, 14}, {8, 9}, {9, 46}, {10, 5}, {11, 7}, {12, 46}, {19, 100}};
    for (const Snippet& s : sizes) {
        SCOPED_TRACE(table[s.row].first);
        EXPECT_EQ(std::get<EditOp::Insert>(table[s.row].second.op).snippet.size(), s.bytes);
    }
    // Called without arguments, slash_commands takes date and time from the clock in force.
    EXPECT_EQ(std::get<EditOp::Insert>(table[20].second.op).snippet, "2026-03-07");
    EXPECT_EQ(std::get<EditOp::Insert>(table[21].second.op).snippet, "09:05");
    EXPECT_EQ(table[0].second, (EditOp{EditOp::Line{{LineKind::Type::Heading, 1}}}));
    EXPECT_EQ(table[17].second, (EditOp{EditOp::Wrap{"*", "*"}}));
}

TEST_F(Slash, WhenCommandsAreOffered) {
    const std::vector<std::string> headings = {"Heading 1", "Heading 2", "Heading 3"};
    const std::vector<std::string> first_ten = {"Heading 1",     "Heading 2", "Heading 3", "Bullet list",
                                                "Numbered list", "Task",      "Quote",     "Callout",
                                                "Code block",    "Table"};
    struct Case {
        const char* text;
        std::vector<std::string> items;
        std::size_t start;
    };
    // The slash must stand at the line start or after a space; a tab or a letter before it doesn't
    // count, and a space in the query ends it. A "[[" earlier on the line rules commands out, even
    // when that link is closed. The start is the character after the slash: in "é /he" the slash
    // is at 2, so 3. A bare slash lists just the first ten commands.
    const Case cases[] = {
        {"/he‸", headings, 1},
        {"word /he‸", headings, 6},
        {"a\n/HE‸\nb", headings, 3},
        {"é /he‸", headings, 3},
        {"/‸", first_ten, 1},
        {"word/he‸", {}, 0},
        {"word\t/he‸", {}, 0},
        {"/he ‸", {}, 0},
        {"/ he‸", {}, 0},
        {"/xyzzy‸", {}, 0},
        {"/aaaaaaaaaaaaaaaaaaaaaaaa‸", {}, 0},
        {"no slash‸", {}, 0},
        {"/he‸ after", headings, 1},
        {"[[a]] /he‸", {}, 0},
        {"[[a /he‸", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto in = unmark(c.text);
        std::optional<Offer> menu = offer(in.text, in.start, kNoNames);
        EXPECT_EQ(labels(menu), c.items);
        if (menu) {
            EXPECT_EQ(menu->start, CharPos(c.start));
            EXPECT_TRUE(menu->items[0].op.has_value());
        }
    }
}

TEST_F(Slash, WhenLinkTargetsAreOffered) {
    const std::vector<std::string> names = {"Project plan",        "Other", "Project plan#Goals",
                                            "Project plan#Budget", "plan",  "Pro"};
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // Names with a "#" are offered only once the query has one too, so "plan" doesn't bring up the
    // headings of "Project plan". Case is ignored, and a "|" or a closing "]]" ends the query.
    const Case cases[] = {
        {"[[Pro‸", {"Pro", "Project plan"}},
        {"see [[plan‸", {"plan", "Project plan"}},
        {"[[PROJECT PLAN#go‸", {"Project plan#Goals"}},
        {"[[project plan#‸", {"Project plan#Goals", "Project plan#Budget"}},
        {"[[Other#x‸", {}},
        {"[[Pro|‸", {}},
        {"[[Pro]] x‸", {}},
        {"[[zzz‸", {}},
        {"[[a]] [[Oth‸", {"Other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto in = unmark(c.text);
        std::optional<Offer> menu = offer(in.text, in.start, names);
        EXPECT_EQ(labels(menu), c.items);
        if (menu) {
            EXPECT_FALSE(menu->items[0].op.has_value());
        }
    }
}

TEST_F(Slash, LinkTargetsRankByScoreThenLengthAndKeepEight) {
    std::vector<std::string> names = {"abcd", "ab", "xab", "x#ab"};
    // The match at the start puts "abcd" before the shorter "xab": length decides only between
    // equal scores. "x#ab" is left out because the query has no "#".
    EXPECT_EQ(labels(offer("[[ab", CharPos(4), names)), (std::vector<std::string>{"ab", "abcd", "xab"}));

    names.clear();
    // Builds names from twelve times "a" down to a single "l", longest first, so the expected
    // order can't come from the input order. The eight shortest have lengths 1 to 8, which ends
    // the list at eight times "e".
    for (char c = 'a'; c <= 'l'; ++c) names.push_back(std::string(static_cast<std::size_t>('m' - c), c));
    std::optional<Offer> menu = offer("[[", CharPos(2), names);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->query, "");
    EXPECT_EQ(menu->start, CharPos(2));
    ASSERT_EQ(menu->items.size(), 8u);
    EXPECT_EQ(menu->items.front().label, "l");
    EXPECT_EQ(menu->items.back().label, "eeeeeeee");
}

TEST_F(Slash, TakingAnEntry) {
    const std::vector<std::string> names = {"Project plan"};
    struct Case {
        const char* before;
        std::size_t index;
        const char* after;
    };
    // The typed command is removed before its operation runs, so "# /he" with entry 1 turns the
    // existing heading into "## ". A "]]" already behind the caret is reused instead of doubled.
    // Index 5 lies past the three headings and changes nothing.
    const Case cases[] = {
        {"/he‸", 1, "## ‸"},
        {"# /he‸", 1, "## ‸"},
        {"x\n/code‸\ny", 0, "x\n```\n‸\n```\ny"},
        {"/foot‸", 0, "[^1]‸"},
        {"a /bold‸ b", 0, "a **‸** b"},
        {"/today‸", 0, "2026-03-07‸"},
        {"/current‸", 0, "09:05‸"},
        {"- a /num‸", 0, "1. a ‸"},
        {"[[Pro‸", 0, "[[Project plan]]‸"},
        {"[[Pro‸]] x", 0, "[[Project plan]]‸ x"},
        {"é [[pro‸", 0, "é [[Project plan]]‸"},
        {"/he‸", 5, "/he‸"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        auto in = unmark(c.before);
        std::optional<Offer> menu = offer(in.text, in.start, names);
        ASSERT_TRUE(menu);
        Selection sel = take(in.text, in.start, *menu, c.index);
        EXPECT_EQ(mark(in.text, sel.first, sel.second), c.after);
    }
}

TEST_F(Slash, AnOfferThatDoesNotFitTheCaretChangesNothing) {
    std::string text = "/he";
    std::optional<Offer> menu = offer(text, CharPos(3), kNoNames);
    ASSERT_TRUE(menu);
    Offer stale = *menu;
    // A start behind the caret leaves no query between the two, so take must return the caret as
    // it was.
    stale.start = CharPos(7);
    EXPECT_EQ(take(text, CharPos(3), stale, 0), Selection(3, 3));
    // The start follows the slash, so it can't be 0: there would be no character before it to
    // remove. The text isn't reset between the calls, as neither may change it.
    stale.start = CharPos(0);
    EXPECT_EQ(take(text, CharPos(3), stale, 0), Selection(3, 3));
    EXPECT_EQ(text, "/he");
}

}  // namespace slash_test
