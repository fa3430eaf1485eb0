#include "ostrel_tui/app/base_tab.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/frame.hpp"
#include "ostrel_tui/base/made.hpp"
#include "support/app_setup.hpp"

namespace base_tab_test {

using ostrel_core::paths::Path;
using ostrel_tui::app::App;
using ostrel_tui::testing::AppSetup;

constexpr const char* kBase =
    "views:\n  - type: table\n    name: By status\n    order: [file.name, qty]\n    filters: qty > 0\n"
    "    groupBy: status\n    summaries:\n      qty: Sum\n  - type: list\n    name: All\n";

struct Vault {
    AppSetup s;
    Vault() {
        s.start({"x/a.md"});
        s.write("x/a.md", "---\nstatus: open\nqty: 2\n---\n");
        s.write("x/b.md", "---\nstatus: open\nqty: 3\n---\n");
        s.write("x/c.md", "---\nstatus: done\nqty: 7\n---\n");
        s.write("t.base", kBase);
        App& a = s.app();
        a.take_in(a.core.rescan(a.docs));
        s.open("t.base");
    }
};

std::vector<std::string> screen(App& a) {
    termkit::Buffer buf(termkit::Rect{0, 0, a.size.width, a.size.height});
    ostrel_tui::draw::draw(a, buf);
    return buf.rows();
}

TEST(BaseTab, DrawsTheFirstViewAsATableWithItsStatusLine) {
    Vault v;
    App& a = v.s.app();
    a.resize(60, 16);
    a.left_shown = false;
    const std::vector<std::string> rows = screen(a);
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    for (const char* want : {" By status  · All", "file name │ qty", "▾ done  1  7", "▾ open  2  5",
                             "a         │ 2", "          │ 5", "3 results"}) {
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
    }
}

TEST(BaseTab, TheMadeTableIsKeptUntilTheBaseOrTheVaultChanges) {
    Vault v;
    App& a = v.s.app();
    const auto first = ostrel_tui::app::base_shown_in(a, 60, 20);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->made->table.total, 3u);
    EXPECT_EQ(ostrel_tui::app::base_shown_in(a, 40, 10)->made, first->made);  // another size: same table

    v.s.write("x/d.md", "---\nstatus: open\nqty: 1\n---\n");
    a.take_in(a.core.rescan(a.docs));
    const auto after = ostrel_tui::app::base_shown_in(a, 60, 20);
    EXPECT_NE(after->made, first->made);
    EXPECT_EQ(after->made->table.total, 4u);

    // Another view of the same base is made afresh.
    ostrel_tui::views::BaseView state = *ostrel_tui::app::base_view(a);
    state.view = 1;
    a.bases[v.s.current_id()] = state;
    const auto list = ostrel_tui::app::base_shown_in(a, 60, 20);
    EXPECT_EQ(list->view, 1u);
    EXPECT_EQ(list->made->table.view_type, "list");
}

TEST(BaseTab, LayoutKeepsTheSelectedRowWithItsHeadingAndSummary) {
    Vault v;
    App& a = v.s.app();
    // Lines: 0 heading done, 1 c, 2 summary, 3 heading open, 4 a, 5 b, 6 summary.
    struct Case {
        const char* name;
        std::size_t row, top, height;
        std::size_t want_top, head, body;
        bool status;
    };
    const Case cases[] = {
        {"the first row of a group keeps its heading", 1, 5, 7, 3, 3, 3, true},
        {"the last row of a group keeps its summary", 2, 0, 7, 4, 3, 3, true},
        {"a height of 1: one body line, no head, no status", 0, 0, 1, 1, 0, 1, false},
        {"a selected row past the last is the last", 9, 0, 20, 0, 3, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_tui::views::BaseView state = *ostrel_tui::app::base_view(a);
        state.row = c.row;
        state.top = c.top;
        a.bases[v.s.current_id()] = state;
        const auto shown = ostrel_tui::app::base_shown_in(a, 60, c.height);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->top, c.want_top);
        EXPECT_EQ(shown->head, c.head);
        EXPECT_EQ(shown->body, c.body);
        EXPECT_EQ(shown->status, c.status);
        EXPECT_LE(shown->row, 2u);
    }
}

}  // namespace base_tab_test
