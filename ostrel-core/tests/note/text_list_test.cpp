#include "ostrel_core/note/text_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel_core::note {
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

}  // namespace text_list_test
}  // namespace ostrel_core::note
