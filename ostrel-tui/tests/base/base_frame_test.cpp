/*
 * Tables are built by hand, measured with layout and drawn with frame or embedded, and the text
 * and styles of the resulting lines are compared with literals. A Made holds the table together
 * with its layout, so the tests fill the table first and measure it afterwards. A frame picks and
 * sizes the columns for one terminal width and holds the head lines, and its lines method then
 * draws the result rows with the same widths. Text and style are checked apart: texts strips the
 * styles, while single spans are picked by index to look at colours and modifiers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/base/cut.hpp"
#include "ostrel_tui/base/frame.hpp"
#include "ostrel_tui/read/page.hpp"

namespace ostrel_tui::base {
namespace base_frame_test {

namespace table = ostrel_core::bases::table;
using termkit::Modifier;

// A cell without a path and with the Plain look gets no style of its own, so only its text and
// width matter to a test.
table::Cell plain(std::string text) {
    return {std::move(text), std::nullopt, {table::Look::Plain{}}};
}

// A table of one ungrouped part whose columns have the given natural widths: a heading "h" and one row
// of cells "x" repeated to each width.
Made made_of(const std::vector<std::size_t>& widths, std::string type = "table") {
    Made m;
    m.table.views = {"Main"};
    m.table.view_type = std::move(type);
    table::Row row;
    row.key = ostrel_core::paths::Path("A.md");
    for (const std::size_t w : widths) {
        m.table.heads.push_back("h");
        row.cells.push_back(plain(std::string(w, 'x')));
    }
    // The part has no group label and one empty summary slot per column, so neither a group
    // heading nor a summary line is drawn and the row of "x" is the last line.
    m.table.parts.push_back({std::nullopt, {row}, std::vector<std::optional<std::string>>(widths.size())});
    m.table.total = 1;
    // The layout is measured from the rows and headings, so it has to come after the table is
    // complete.
    m.layout = layout(m.table);
    return m;
}

// Joins the spans of each line into one string, which lets a test compare wording and padding
// without spelling out styles.
std::vector<std::string> texts(const std::vector<termkit::Line>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(read::row_text(l));
    return out;
}

// With the last argument false, columns are taken from the first one on as long as they fit, and
// the others are left out rather than narrowed. Neighbouring columns are three apart, the width of
// " │ ".
TEST(BaseFrame, ColumnsFromAFirstColumnWhileTheyFit) {
    struct Case {
        const char* name;
        std::vector<std::size_t> natural;
        std::size_t width;
        std::size_t first;
        std::vector<std::size_t> columns;
        std::vector<std::size_t> widths;
    };
    // From the second column on, 20 + 3 + 15 makes 38, which fits in 40. In the second case the 50
    // is limited to 30 and then to the 20 that there are, so at least one column is shown however
    // narrow the terminal is.
    const Case cases[] = {
        {"two of three fit in 40 (10 + 3 + 20; the third needs 51)", {10, 20, 15}, 40, 0, {0, 1}, {10, 20}},
        {"a first column wider than the width is shown alone, cut to it", {50, 5}, 20, 0, {0}, {20}},
        {"no column is wider than 30", {45, 45}, 100, 0, {0, 1}, {30, 30}},
        {"from the second column on", {10, 20, 15}, 40, 1, {1, 2}, {20, 15}},
        {"a first column past the last is the last", {10, 20, 15}, 40, 9, {2}, {15}},
        {"a width below 5 counts as 4", {10}, 2, 0, {0}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made m = made_of(c.natural);
        const Frame f = frame(m, true, c.width, c.first, false);
        EXPECT_EQ(f.columns, c.columns);
        EXPECT_EQ(f.widths, c.widths);
        // A first column past the last is moved back, so 9 of three columns gives 2 here, not the
        // number asked for.
        EXPECT_EQ(f.first, c.columns.front());
        // The end is one past the last column shown, while the count below covers hidden columns
        // too.
        EXPECT_EQ(f.end, c.columns.back() + 1);
        EXPECT_EQ(f.count, c.natural.size());
    }
}

// With the last argument true no column is left out; the widest ones give way until the sum fits
// or they reach their lower limit.
TEST(BaseFrame, FittingAllColumnsNarrowsTheWidestLastFirst) {
    struct Case {
        const char* name;
        std::vector<std::size_t> natural;
        std::size_t width;
        std::vector<std::size_t> widths;
    };
    // Five columns have four gaps of 3, so 60 leaves 60 - 12 = 48, shared as 10, 10, 10, 9, 9: the
    // later ones lose the odd columns. For 2, 40 and 3 in 20 there are 14 left after two gaps, and
    // the middle one gets 14 - 2 - 3 = 9.
    const Case cases[] = {
        {"five of 30 into 60: target 48", {30, 30, 30, 30, 30}, 60, {10, 10, 10, 9, 9}},
        {"five of 30 into 20: three columns each at least", {30, 30, 30, 30, 30}, 20, {3, 3, 3, 3, 3}},
        {"narrow columns are never taken below 4 when wider ones can give", {2, 40, 3}, 20, {2, 9, 3}},
        {"columns that fit keep their natural width", {5, 6}, 40, {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Made m = made_of(c.natural);
        const Frame f = frame(m, true, c.width, 0, true);
        EXPECT_EQ(f.widths, c.widths);
        EXPECT_EQ(f.columns.size(), c.natural.size());
    }
    // Lines wider than a too narrow width are not cut: five columns of 3 and four gaps make 27.
    const Made m = made_of({30, 30, 30, 30, 30});
    const Embedded e = embedded(m, true, 20);
    EXPECT_EQ(width(read::row_text(e.lines.back())), 27u);
}

// The view's type changes only the note between the line of views and the header; a plain table
// has no note. The heading "h" is padded to the column's width of 3, and the rule below it is as
// long.
TEST(BaseFrame, HeadLinesByViewType) {
    struct Case {
        std::string type;
        std::vector<std::string> head;
    };
    const Case cases[] = {
        {"table", {" Main ", "h  ", "───"}},
        {"kanban", {" Main ", "Kanban view, shown as a table by its groups.", "h  ", "───"}},
        {"list", {" Main ", "List view, shown as a table.", "h  ", "───"}},
        {"map", {" Main ", "▢ Map view: the map is not shown in the terminal. Its rows:", "h  ", "───"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const Made m = made_of({3}, c.type);
        EXPECT_EQ(texts(frame(m, true, 80, 0, false).head), c.head);
    }
}

TEST(BaseFrame, ViewsLineErrorsAndNoResults) {
    Made m;
    m.table.views = {"One", "Two", "Three"};
    m.table.view = 1;
    m.table.view_type = "table";
    m.table.heads = {"Name", "Status  ↑"};
    // Four errors are given but the head shows the first three.
    m.table.errors = {"first", "second", "third", "fourth"};
    // A part without rows leaves the total at its default, which is what brings up "No results"
    // below.
    m.table.parts.push_back({std::nullopt, {}, {std::nullopt, std::nullopt}});
    m.layout = layout(m.table);
    const Frame f = frame(m, true, 30, 0, false);
    EXPECT_EQ(texts(f.head), (std::vector<std::string>{"One ·  Two  · Three", "⚠ first", "⚠ second",
                                                       "⚠ third", "Name │ Status  ↑", "─────┼──────────"}));
    // The spans are "One", the separator and then " Two ", so index 2 is the view in use, the one
    // at index 1 of the table's views.
    EXPECT_EQ(f.head[0].spans[2].style.add, Modifier::Bold | Modifier(Modifier::Reversed));
    EXPECT_EQ(f.head[1].spans[0].style.bg, termkit::Color::red);
    // Without colours an error can't have a red background, so it is set off by bold and reversed
    // text instead.
    EXPECT_EQ(frame(m, false, 30, 0, false).head[1].spans[0].style.add,
              Modifier::Bold | Modifier(Modifier::Reversed));
    EXPECT_EQ(texts(f.lines(m, true, 0, 9, false, 0)), std::vector<std::string>{"No results"});
    // The line of views is cut to the width.
    EXPECT_EQ(read::row_text(frame(m, true, 10, 0, false).head[0]), "One ·  Tw…");
}

TEST(BaseFrame, GroupsRowsSummariesAndTheSelection) {
    Made m;
    m.table.views = {"V"};
    m.table.view_type = "table";
    m.table.heads = {"Name", "Done", "Qty"};
    // The key is set before the cells because the name cell takes its path from it.
    const auto row = [](std::string name, bool done, std::string qty) {
        table::Row r;
        r.key = ostrel_core::paths::Path(name + ".md");
        r.cells = {
            {name, r.key, {table::Look::Name{}}}, {"", std::nullopt, {table::Look::Check{done}}}, plain(qty)};
        return r;
    };
    m.table.parts.push_back({"a rather long group label",
                             {row("Alpha", true, "2"), row("Beta", false, "40")},
                             {std::nullopt, std::nullopt, "Sum 42"}});
    m.table.parts.push_back({"b",
                             {row("A very long note name that is wider than thirty", false, "1")},
                             {std::nullopt, std::nullopt, std::nullopt}});
    m.table.total = 3;
    m.layout = layout(m.table);
    // Natural widths are not limited yet: 47 is the long note name, 4 the heading "Done" and 6 the
    // summary "Sum 42", which is wider than the quantities.
    EXPECT_EQ(m.layout.widths, (std::vector<std::size_t>{47, 4, 6}));
    // Positions of the rows among the result lines: heading 0, Alpha 1, Beta 2, summary 3, heading
    // 4, the long name 5.
    EXPECT_EQ(m.layout.row_lines, (std::vector<std::size_t>{1, 2, 5}));

    const Frame f = frame(m, true, 24, 0, false);
    EXPECT_EQ(f.widths, (std::vector<std::size_t>{24}));
    const Frame all = frame(m, true, 60, 0, false);
    // The layout's 47 becomes 30 in the frame, and 30 + 3 + 4 + 3 + 6 = 46 fits in 60.
    EXPECT_EQ(all.widths, (std::vector<std::size_t>{30, 4, 6}));
    const std::vector<termkit::Line> lines = all.lines(m, true, 0, 99, true, 1);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{
                                "▾ a rather long group label  2  Sum 42",
                                "Alpha                          │ [x]  │ 2     ",
                                "Beta                           │ [ ]  │ 40    ",
                                "                               │      │ Sum 42",
                                "▾ b  1",
                                "A very long note name that is… │ [ ]  │ 1     ",
                            }));
    // The heading is cut to the width; result rows are not.
    EXPECT_EQ(read::row_text(frame(m, true, 20, 0, true).lines(m, true, 0, 1, false, 0)[0]),
              "▾ a rather long gro…");
    EXPECT_EQ(lines[1].spans[0].style.add, Modifier::Bold);
    EXPECT_EQ(lines[1].spans[2].style.fg, termkit::Color::cyan);
    // The whole selected line is reversed, separators included, so every span is checked.
    for (const auto& s : lines[2].spans)
        EXPECT_TRUE((s.style.add & Modifier::Reversed) == Modifier::Reversed);
    EXPECT_TRUE((lines[1].spans[0].style.add & Modifier::Reversed) != Modifier::Reversed);
    // Cells and separators alternate, which puts the third column's summary at span 4.
    EXPECT_EQ(lines[3].spans[4].style.add, Modifier::Dim);

    const Embedded e = embedded(m, true, 80);
    ASSERT_EQ(e.rows.size(), 3u);
    EXPECT_EQ(e.rows[0].first, 1 + 2 + 1);  // the views line, header and rule, then the group heading
    EXPECT_EQ(e.rows[0].second, ostrel_core::paths::Path("Alpha.md"));
    EXPECT_EQ(e.rows[2].first, 3 + 5);
    EXPECT_EQ(read::row_text(e.lines[e.rows[2].first]).substr(0, 6), "A very");
}

// A cell's look decides both its text and its style. A link counts as resolved when the cell has a
// path, and a checkbox is drawn from its flag, whatever text the cell holds. Without colours the
// underline stays, so links can still be told apart.
TEST(BaseFrame, CellsByKind) {
    struct Case {
        const char* name;
        table::Cell cell;
        bool colours;
        std::string text;
        termkit::Style style;
    };
    termkit::Style bold, link, dim_link, url, check, plain_link;
    bold.add = Modifier::Bold;
    link.fg = termkit::Color::cyan;
    link.add = Modifier::Underlined;
    dim_link = link;
    dim_link.add = Modifier::Underlined | Modifier(Modifier::Dim);
    url.fg = termkit::Color::blue;
    url.add = Modifier::Underlined;
    check.fg = termkit::Color::cyan;
    plain_link.add = Modifier::Underlined;
    const ostrel_core::paths::Path p("B.md");
    const Case cases[] = {
        {"plain, control characters blanked", plain("a\tb"), true, "a b", {}},
        {"the row's name", {"Alpha", p, {table::Look::Name{}}}, true, "Alpha", bold},
        {"a link that resolves", {"B", p, {table::Look::Link{}}}, true, "B", link},
        {"a link that does not", {"Gone", std::nullopt, {table::Look::Link{}}}, true, "Gone", dim_link},
        {"a link without colours", {"B", p, {table::Look::Link{}}}, false, "B", plain_link},
        {"a web address", {"https://x.org", std::nullopt, {table::Look::Url{}}}, true, "https://x.org", url},
        {"a checkbox on", {"true", std::nullopt, {table::Look::Check{true}}}, true, "[x]", check},
        {"a checkbox off without colours", {"", std::nullopt, {table::Look::Check{false}}}, false, "[ ]", {}},
        {"a list", {"a, b", std::nullopt, {table::Look::List{{"a", "b"}}}}, true, "a, b", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [text, style] = cell(c.cell, c.colours);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(style, c.style);
    }
}

}  // namespace base_frame_test
}  // namespace ostrel_tui::base
