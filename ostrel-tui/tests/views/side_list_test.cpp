#include "ostrel_tui/draw/side_list.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ostrel_tui/draw/fit.hpp"
#include "support/screen.hpp"

namespace side_list_test {

using namespace ostrel_tui::draw;
using ostrel_tui::testing::runs;
namespace v = ostrel_tui::views;
using termkit::Buffer;
using termkit::Rect;

std::vector<v::SideRow> numbered(std::size_t n) {
    std::vector<v::SideRow> rows;
    for (std::size_t i = 0; i < n; ++i) rows.push_back({"row " + std::to_string(i), "", true, 8});
    return rows;
}

// The list scrolls so that the selected row shows with a line below it when there is one.
TEST(SideList, Scrolling) {
    struct Case {
        std::size_t selected;
        std::string first, last;
    };
    const Case cases[] = {
        {9, "row 1", "row 10"}, {0, "row 0", "row 9"}, {29, "row 20", "row 29"}, {15, "row 7", "row 16"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        Buffer buf(Rect{0, 0, 12, 10});
        Frame frame{buf, buf.area(), std::nullopt};
        side_list(frame, true, buf.area(), numbered(30), c.selected, true);
        std::vector<std::string> rows = buf.rows();
        for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
        EXPECT_EQ(rows.front(), c.first);
        EXPECT_EQ(rows.back(), c.last);
    }
}

// Looks: a note wider than the list wraps into dim rows that cannot be selected; a hint that does not fit
// beside its text is left out; git changes carry their letter with colours off; the selected row is
// marked across the width by the focus.
TEST(SideList, Looks) {
    struct Case {
        const char* name;
        std::vector<v::SideRow> rows;
        std::size_t selected;
        bool colours, focused;
        std::vector<std::string> expected;  // a list 16 × 4
    };
    const Case cases[] = {
        {"a wrapped note",
         {{"No backlinks found in this vault.", "", false, 6}, {"a", "", true, 7}},
         0,
         true,
         true,
         {"[No backlinks|dim][    |]", "[found in this|dim][   |]", "[vault.|dim][          |]",
          "[a|reversed fg=c6][               |reversed]"}},
        {"hints",
         {{"file", "folder", true, 7}, {"a longer name", "folder", true, 7}},
         1,
         true,
         false,
         {"[file| fg=c6][      |][folder|dim]", "[a longer name|bold+underlined fg=c6][   |bold+underlined]",
          "[                |]", "[                |]"}},
        {"changes without colours",
         {{"added.md", "", true, 0}, {"a very long name.md", "", true, 1}},
         5,
         false,
         true,
         {"[added.md|][ A|dim][      |]", "[a very long n…|reversed][ M|dim+reversed]", "[                |]",
          "[                |]"}},
        {"changes with colours",
         {{"gone.md", "", true, 2}, {"both.md", "", true, 4}},
         0,
         true,
         true,
         {"[gone.md|reversed fg=c1][         |reversed]", "[both.md| fg=c5][         |]",
          "[                |]", "[                |]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buf(Rect{0, 0, 16, 4});
        Frame frame{buf, buf.area(), std::nullopt};
        side_list(frame, c.colours, buf.area(), c.rows, clamp_selected(c.rows, c.selected), c.focused);
        std::vector<std::string> rows;
        for (std::uint16_t y = 0; y < 4; ++y) rows.push_back(runs(buf, y, 0, 16));
        EXPECT_EQ(rows, c.expected);
    }
}

// A matching line of search results: shortened at its front so that the first occurrence shows, every
// occurrence marked, and no marks where lower-casing changes the byte length.
TEST(SideList, FoundLines) {
    struct Case {
        const char* name;
        std::string text, query;
        std::size_t room;
        bool colours;
        std::string expected;
    };
    const Case cases[] = {
        {"every occurrence, any case", "xxAbyyab", "ab", 20, true,
         "[xx|dim][Ab| fg=c0 bg=c3][yy|dim][ab| fg=c0 bg=c3]"},
        {"reversed without colours", "xxAbyyab", "ab", 20, false,
         "[xx|dim][Ab|reversed][yy|dim][ab|reversed]"},
        {"lower-casing changes the length", "\u0130stanbul ab", "ab", 20, true, "[\u0130stanbul ab|dim]"},
        {"no occurrence", "plain text", "zz", 20, true, "[plain text|dim]"},
        {"an occurrence that fits stays in place", "aaaa target", "target", 12, true,
         "[aaaa |dim][target| fg=c0 bg=c3]"},
        {"the front gives way, the indent stays", "  aaaaaaaaaaaaaaaaaaaaaaaaaaaa target here", "target", 16,
         true, "[  \u2026a |dim][target| fg=c0 bg=c3][ here|dim]"},
        {"the whole front goes when the room is small", "aaaa target", "target", 8, true,
         "[\u2026|dim][target| fg=c0 bg=c3]"},
        {"a match cut at the room's end is not marked", "aaaa target", "target", 6, true,
         "[\u2026targ\u2026|dim]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termkit::Line line(found_line(c.text, c.query, c.room, c.colours));
        EXPECT_EQ(ostrel_tui::testing::spans(line), c.expected);
    }
}

// Drawing and the hit test agree at every scroll position: over random lists (headings, wrapped notes,
// hints, selectable rows; lists at least 12 wide, so a selectable row's number always shows), areas and
// selections, the row side_pick names is the row drawn there, the
// selected row is the one marked, and lines that cannot be selected (or lie below the list) give none.
TEST(SideList, PickAgreesWithDrawing) {
    std::mt19937 rng(7);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const char* words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur"};
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::vector<v::SideRow> rows;
        std::size_t targets = 0;
        const std::size_t n = pick(25);
        for (std::size_t i = 0; i < n; ++i) {
            v::SideRow r;
            r.look = static_cast<std::uint8_t>(pick(12));
            r.target = r.look != 5 && r.look != 6 && pick(4) != 0;
            if (r.target) {
                r.text = "#" + std::to_string(targets++);
            }
            for (std::size_t k = pick(r.look == 6 ? 14 : 4); k > 0; --k)
                r.text += std::string(" ") + words[pick(6)];
            if (r.text.empty()) r.text = "x";
            if (r.text.front() == ' ') r.text.erase(0, 1);
            if (pick(3) == 0) r.hint = pick(2) == 0 ? "h" : "hint";
            rows.push_back(r);
        }
        const Rect area{static_cast<std::uint16_t>(pick(4)), static_cast<std::uint16_t>(pick(3)),
                        static_cast<std::uint16_t>(12 + pick(25)), static_cast<std::uint16_t>(1 + pick(12))};
        const std::size_t selected = targets == 0 ? 0 : pick(targets);
        Buffer buf(Rect{0, 0, 40, 16});
        Frame frame{buf, buf.area(), std::nullopt};
        side_list(frame, pick(2) == 0, area, rows, selected, true);
        for (std::uint16_t y = 0; y < 16; ++y) {
            const std::optional<std::size_t> hit = side_pick(rows, area, selected, y);
            std::string drawn;
            for (std::uint16_t x = area.x; x < area.x + area.width; ++x) drawn += buf.at(x, y).symbol;
            if (y < area.y || y >= area.y + area.height) {
                EXPECT_EQ(hit, std::nullopt);
                continue;
            }
            if (!hit) {
                EXPECT_NE(drawn.front(), '#') << drawn;
                continue;
            }
            const std::string number = std::to_string(*hit);
            EXPECT_EQ(drawn.substr(0, 1 + number.size()), "#" + number) << drawn;
            EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(drawn[1 + number.size()]))) << drawn;
            EXPECT_EQ(buf.at(area.x, y).style().add.has(termkit::Modifier::Reversed), *hit == selected);
        }
    }
    // An empty list draws nothing and takes no click.
    Buffer buf(Rect{0, 0, 10, 4});
    Frame frame{buf, buf.area(), std::nullopt};
    side_list(frame, true, buf.area(), {}, 0, true);
    EXPECT_EQ(runs(buf, 0, 0, 10), "[          |]");
    EXPECT_EQ(side_pick({}, buf.area(), 0, 0), std::nullopt);
}

// A note wider than the list takes as many lines as it wraps into; none of them can be picked, and the rows
// after it keep their selection indexes.
TEST(SideList, WrappedNotesTakeNoSelection) {
    std::vector<v::SideRow> rows{{"first", "", true, 7}};
    std::string note;
    while (note.size() < 100) note += "wrapped words ";
    rows.push_back({note, "", false, 6});
    rows.push_back({"second", "", true, 7});
    const Rect area{0, 0, 30, 12};
    const std::size_t parts = wrap_words(ostrel_core::i18n::visible(note), 30).size();
    ASSERT_GE(parts, 4u);
    EXPECT_EQ(side_pick(rows, area, 0, 0), 0u);
    for (std::uint16_t y = 1; y <= parts; ++y) EXPECT_EQ(side_pick(rows, area, 0, y), std::nullopt);
    EXPECT_EQ(side_pick(rows, area, 0, static_cast<std::uint16_t>(parts + 1)), 1u);
    EXPECT_EQ(side_pick(rows, area, 0, static_cast<std::uint16_t>(parts + 2)), std::nullopt);
}

// A click lands on the entry drawn under it: headings, wrapped messages and rows outside the list
// have none; the list's scrolling is the drawing's.
TEST(SideList, PickingTheRowUnderAClick) {
    std::vector<v::SideRow> rows{{"Heading", "", false, 5},
                                 {"a message long enough to wrap onto rows", "", false, 6}};
    for (std::size_t i = 0; i < 20; ++i) {
        rows.push_back({"row " + std::to_string(i), "9", true, 7});
        if (i % 3 == 0) rows.push_back({"  context", "", false, 9});
    }
    struct Case {
        Rect area;
        std::size_t selected;
    };
    const Case cases[] = {{{3, 2, 12, 10}, 0}, {{3, 2, 12, 10}, 12}, {{0, 5, 30, 4}, 19}, {{1, 1, 8, 40}, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.area.width) + "x" + std::to_string(c.area.height) + " at " +
                     std::to_string(c.selected));
        Buffer buf(Rect{0, 0, 40, 50});
        Frame frame{buf, buf.area(), std::nullopt};
        side_list(frame, true, c.area, rows, c.selected, true);
        const std::vector<std::string> drawn = buf.rows();
        for (std::uint16_t y = 0; y < 50; ++y) {
            SCOPED_TRACE(y);
            const std::optional<std::size_t> pick = side_pick(rows, c.area, c.selected, y);
            const std::string text = drawn[y].substr(c.area.x, c.area.width);
            if (y < c.area.y || y >= c.area.bottom() || text.rfind("row ", 0) != 0) {
                EXPECT_EQ(pick, std::nullopt);
            } else {
                EXPECT_EQ(pick, std::stoul(text.substr(4)));
            }
        }
    }
}

}  // namespace side_list_test
