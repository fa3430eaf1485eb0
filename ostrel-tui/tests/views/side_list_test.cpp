#include "ostrel_tui/views/side_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
            const std::optional<std::size_t> pick = side_pick(c.area, rows, c.selected, y);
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
