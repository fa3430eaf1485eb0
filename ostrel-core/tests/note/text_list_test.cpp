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

}  // namespace text_list_test
}  // namespace ostrel_core::note
