#include "ostrel_core/text/text_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_core::text {
namespace text_list_test {

using Strings = std::vector<std::string>;

Strings strings_of(const TextList& list) {
    return Strings(list.begin(), list.end());
}

// Replacing a run of entries gives what the same replacement does on a list of strings, wherever the run
// lies and whatever its length, empty texts included.
TEST(TextList, ReplaceActsAsOnAListOfStrings) {
    struct Case {
        Strings list;
        std::size_t lo, hi;
        Strings with;
    };
    const Case cases[] = {
        {{}, 0, 0, {"a", "bc"}},
        {{"a", "bc", "def"}, 0, 0, {"x"}},
        {{"a", "bc", "def"}, 3, 3, {"x", ""}},
        {{"a", "bc", "def"}, 1, 2, {"yy"}},
        {{"a", "bc", "def"}, 1, 2, {}},
        {{"a", "bc", "def"}, 0, 3, {}},
        {{"a", "bc", "def"}, 0, 1, {"p", "q", "r"}},
        {{"a", "", "def"}, 1, 3, {"", ""}},
        {{"Area 9/Topic 3/Note 3999", "Note 1"}, 1, 2, {"Note 1#Heading 1", "日本語"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.list) + " [" + std::to_string(c.lo) + ", " +
                     std::to_string(c.hi) + ")");
        TextList list(c.list);
        list.replace(c.lo, c.hi, TextList(c.with));
        Strings want = c.list;
        want.erase(want.begin() + static_cast<std::ptrdiff_t>(c.lo),
                   want.begin() + static_cast<std::ptrdiff_t>(c.hi));
        want.insert(want.begin() + static_cast<std::ptrdiff_t>(c.lo), c.with.begin(), c.with.end());
        EXPECT_EQ(strings_of(list), want);
        EXPECT_EQ(list, TextList(want));
        EXPECT_EQ(list.size(), want.size());
    }
}

// Lists are equal exactly when their texts are, one by one: the same bytes cut at other places, or one
// empty text more, make another list.
TEST(TextList, EqualWhenEveryTextIs) {
    struct Case {
        Strings a, b;
        bool equal;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{"ab", "c"}, {"ab", "c"}, true},
        {{"ab", "c"}, {"a", "bc"}, false},
        {{"abc"}, {"ab", "c"}, false},
        {{"a"}, {"a", ""}, false},
        {{""}, {}, false},
        {{"a", "b"}, {"b", "a"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        EXPECT_EQ(TextList(c.a) == TextList(c.b), c.equal);
        EXPECT_EQ(TextList(c.a) == TextList(c.b), c.a == c.b);
    }
}

// The list reads like the strings it was made from: by index, from either end, and through iterators
// that algorithms taking random-access ranges accept.
TEST(TextList, ReadsAsItsTexts) {
    const TextList list{"Note 1", "", "Area 2/Note 3#^block"};
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "Note 1");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list.back(), "Area 2/Note 3#^block");
    EXPECT_EQ(list.end() - list.begin(), 3);
    EXPECT_EQ(*(list.begin() + 2), list[2]);
    EXPECT_EQ(std::find(list.begin(), list.end(), "") - list.begin(), 1);
    std::vector<std::string_view> backwards(list.begin(), list.end());
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards.front(), "Area 2/Note 3#^block");
    EXPECT_TRUE(TextList().empty());
}

// Filled text by text, with or without room made first (too little, enough or none), the list holds what a
// list of strings does; copies hold the same texts apart from it, and a list moved away leaves an empty one.
TEST(TextList, GrowsCopiesAndMovesAsAListOfStrings) {
    struct Case {
        std::size_t count;
        std::size_t room_count, room_bytes;
    };
    const Case cases[] = {{0, 0, 0},   {1, 0, 0},      {5, 0, 0},  {40, 0, 0},
                          {40, 3, 10}, {40, 40, 4000}, {7, 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " texts, room for " + std::to_string(c.room_count));
        Strings want;
        TextList list;
        list.reserve(c.room_count, c.room_bytes);
        for (std::size_t i = 0; i < c.count; ++i) {
            // Empty, short and long texts, so that the ends and the bytes run out of room at other times.
            want.push_back(i % 3 == 0 ? "" : std::string(i * 7 % 50, static_cast<char>('a' + i % 26)));
            list.push_back(want.back());
            ASSERT_EQ(strings_of(list), want);
        }
        EXPECT_EQ(list, TextList(want));
        TextList copy = list;
        EXPECT_EQ(strings_of(copy), want);
        copy.push_back("more");
        EXPECT_EQ(strings_of(list), want);
        TextList assigned{"x"};
        assigned = list;
        assigned = *&assigned;
        EXPECT_EQ(strings_of(assigned), want);
        TextList moved = std::move(assigned);
        EXPECT_EQ(strings_of(moved), want);
        EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move)
        assigned = copy;
        EXPECT_EQ(assigned.size(), want.size() + 1);
    }
}

// Copies share one block until one of them changes: each change, whichever holder makes it and however
// it changes the list, leaves every other holder reading what it read before; a holder that no longer
// shares its block changes it in place.
TEST(TextList, SharedCopiesKeepWhatTheyReadWhenOneChanges) {
    using Change = void (*)(TextList&);
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        {"push_back", [](TextList& l) { l.push_back("more"); }},
        {"push_back with room", [](TextList& l) { l.reserve(10, 100), l.push_back("x"); }},
        {"reserve", [](TextList& l) { l.reserve(1, 1); }},
        {"replace",
         [](TextList& l) {
             l.replace(0, 1, TextList{"y", "z"});
         }},
        {"assign", [](TextList& l) { l = TextList{"other"}; }},
        {"move from", [](TextList& l) { TextList taken = std::move(l); }},
    };
    const Strings texts{"Note 1", "", "Area 2/Note 3#^block"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shared<TextList> note(TextList{texts});
        Shared<TextList> row = note;
        Shared<TextList> other_row = row;
        EXPECT_TRUE(row.same(note));
        c.change(row.edit());
        EXPECT_EQ(strings_of(note), texts);
        EXPECT_EQ(strings_of(other_row), texts);
        EXPECT_FALSE(row.same(note));
        c.change(note.edit());
        EXPECT_EQ(strings_of(other_row), texts);
        EXPECT_EQ(note, row);
        // Held alone now: a change keeps the list in its block when it has room.
        TextList alone{"a"};
        alone.reserve(4, 64);
        const TextList before = alone;
        EXPECT_TRUE(before.same(alone));
        alone.push_back("b");
        EXPECT_FALSE(before.same(alone));
        const TextList kept = alone;
        TextList dropped = std::move(alone);
        dropped = TextList();
        EXPECT_EQ(strings_of(kept), (Strings{"a", "b"}));
    }
}

// Copies read and dropped on other threads while the owner changes its list: each thread reads the list
// it copied, whole, to the end.
TEST(TextList, CopiesOnOtherThreadsReadTheirOwnList) {
    Shared<TextList> note(TextList{"Note 0"});
    std::vector<std::thread> readers;
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t) {
        Shared<TextList> row = note;
        readers.emplace_back([row, &bad, t] {
            for (int i = 0; i < 2000; ++i) {
                Shared<TextList> copy = row;
                if (copy.size() != 1 || copy[0] != "Note 0") ++bad[static_cast<std::size_t>(t)];
            }
        });
        note.edit().push_back("Note " + std::to_string(t + 1));
        note = TextList{"Note 0"};
    }
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(bad, std::vector<int>(8, 0));
}

}  // namespace text_list_test
}  // namespace ostrel_core::text
