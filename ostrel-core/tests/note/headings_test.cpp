#include "ostrel_core/note/headings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_core::note {
namespace headings_test {

using List = std::vector<Heading>;

List list_of(const Headings& hs) {
    return List(hs.begin(), hs.end());
}

std::string shown(const List& hs) {
    std::string out;
    for (const Heading& h : hs)
        out += std::to_string(h.level) + ":" + std::string(h.text) + "@" + std::to_string(h.line) + " ";
    return out;
}

// The packed list reads back what it was given, and replacing a run of headings gives what the same
// replacement does on a plain list with the lines after the run moved: new texts, the same texts at other
// levels or lines (changed in place), runs at either end, lines moved up and down.
TEST(Headings, ReplaceActsAsOnAPlainList) {
    const std::string long_text(100, 'x');
    struct Case {
        List list;
        std::size_t lo, hi;
        List with;
        std::ptrdiff_t dline;
    };
    const Case cases[] = {
        {{}, 0, 0, {{1, "A", 0}}, 0},
        {{{1, "A", 0}, {2, "B", 4}, {6, long_text, 9}}, 1, 2, {{2, "B", 4}}, 3},
        {{{1, "A", 0}, {2, "B", 4}, {6, long_text, 9}}, 1, 2, {{3, "B", 5}}, -1},
        {{{1, "A", 0}, {2, "B", 4}, {6, long_text, 9}}, 1, 2, {{2, "C", 4}}, 0},
        {{{1, "A", 0}, {2, "B", 4}, {6, long_text, 9}}, 0, 3, {}, 0},
        {{{1, "A", 0}, {2, "B", 4}, {6, long_text, 9}}, 1, 1, {{4, "", 2}, {5, "日本語", 3}}, 2},
        {{{1, "A", 0}, {2, "B", 4}, {6, long_text, 9}}, 3, 3, {{1, "End", 12}}, 0},
        {{{1, "A", 10}, {2, "B", 14}}, 0, 0, {}, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.list) + "[" + std::to_string(c.lo) + ", " + std::to_string(c.hi) + ") " +
                     shown(c.with));
        Headings hs(c.list);
        ASSERT_EQ(list_of(hs), c.list);
        const Headings before = hs;

        List want(c.list.begin(), c.list.begin() + static_cast<std::ptrdiff_t>(c.lo));
        want.insert(want.end(), c.with.begin(), c.with.end());
        for (std::size_t i = c.hi; i < c.list.size(); ++i) {
            Heading h = c.list[i];
            h.line = static_cast<std::uint64_t>(static_cast<std::ptrdiff_t>(h.line) + c.dline);
            want.push_back(h);
        }
        hs.replace(c.lo, c.hi, c.with, c.dline);
        EXPECT_EQ(shown(list_of(hs)), shown(want));
        EXPECT_EQ(hs, Headings(want));
        // A copy taken before keeps what it held.
        EXPECT_EQ(list_of(before), c.list);
        for (std::uint64_t line = 0; line < 20; ++line) {
            std::size_t first = 0;
            while (first < want.size() && want[first].line < line) ++first;
            EXPECT_EQ(hs.first_from(line), first) << line;
        }
    }
}

}  // namespace headings_test
}  // namespace ostrel_core::note
