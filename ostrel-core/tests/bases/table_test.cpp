/*
 * Checks how a view of a base becomes a table of ready-to-show text. The first test turns single
 * values into cells, each with a text, an optional path to open and a look. The next builds a
 * whole table from a base and a set of rows, with its headings, groups, summaries and cells. The
 * last two look closer at headings and at the backlinks column. The rows mostly come from a shared
 * helper, and several expected values depend on their order and contents.
 */
#include "ostrel_core/bases/table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/view_rows.hpp"

namespace table_test {

namespace expr = ostrel_core::bases::expr;
namespace table = ostrel_core::bases::table;
using expr::Value;
using ostrel_core::bases::Base;
using ostrel_core::paths::Path;
using table::Cell;
using table::Look;
using test_view_rows::view_date;
using test_view_rows::view_rows;
using test_view_rows::view_text;
using Strings = std::vector<std::string>;

// Cells have their own wording, unlike plain display: booleans read Yes and No, and dates spell
// out the month.
TEST(BaseTable, Cells) {
    struct Case {
        const char* name;
        Value value;
        Cell cell;
    };
    const Case cases[] = {
        {"null", Value(), {"", std::nullopt, {Look::Plain{}}}},
        {"true", Value(true), {"Yes", std::nullopt, {Look::Plain{}}}},
        {"false", Value(false), {"No", std::nullopt, {Look::Plain{}}}},
        {"number", Value(2.5), {"2.5", std::nullopt, {Look::Plain{}}}},
        {"date", Value(view_date(2024, 3, 5)), {"Mar 5, 2024", std::nullopt, {Look::Plain{}}}},
        {"date and time",
         Value(view_date(2024, 12, 25, 14, 7)),
         {"Dec 25, 2024 14:07", std::nullopt, {Look::Plain{}}}},
        {"link to a note",
         Value(expr::Link{"[[beta]]", std::nullopt}),
         {"Beta", Path("Beta.md"), {Look::Link{}}}},
        {"link with its text",
         Value(expr::Link{"Projects/Alpha", "the plan"}),
         {"the plan", Path("Projects/Alpha.md"), {Look::Link{}}}},
        {"link to nothing",
         Value(expr::Link{"Missing", std::nullopt}),
         {"Missing", std::nullopt, {Look::Link{}}}},
        {"file", Value(expr::File{4}), {"Pic", Path("files/Pic.png"), {Look::Link{}}}},
        {"web address", view_text("https://x.org/a"), {"https://x.org/a", std::nullopt, {Look::Url{}}}},
        {"just the prefix", view_text("http://"), {"http://", std::nullopt, {Look::Url{}}}},
        {"prefix in capitals", view_text("HTTPS://x.org"), {"HTTPS://x.org", std::nullopt, {Look::Plain{}}}},
        {"prefix after a blank",
         view_text(" https://x.org"),
         {" https://x.org", std::nullopt, {Look::Plain{}}}},
        {"list of a link and a date",
         Value(Value::List{Value(expr::Link{"Beta", std::nullopt}), Value(view_date(2024, 3, 5))}),
         {"Beta, Mar 5, 2024", std::nullopt, {Look::List{{"Beta", "Mar 5, 2024"}}}}},
        {"list of booleans",
         Value(Value::List{Value(true), Value(false)}),
         {"Yes, No", std::nullopt, {Look::List{{"Yes", "No"}}}}},
        {"empty list", Value(Value::List{}), {"", std::nullopt, {Look::List{}}}},
        {"object", Value(Value::Object{{"a", Value(1.0)}}), {"a: 1", std::nullopt, {Look::Plain{}}}},
    };
    // `File{4}` in the cases is a position in these rows, so the fifth one has to stay
    // files/Pic.png.
    const expr::Index index = view_rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table::cell_of(c.value, index), c.cell);
    }
}

TEST(BaseTable, ShapesTheView) {
    const expr::Index index = view_rows();
    // Lists the same data under several names: `done`, `note.done` and the formula `d` hold equal
    // values, and `file.basename` and `file.name` both name the file. That shows what depends on
    // the column and what on the value.
    const Base base = Base::parse(
        "properties:\n  status:\n    displayName: State\n"
        "views:\n"
        "  - name: First\n    type: cards\n"
        "  - name: Second\n    type: board\n"
        "    order: [file.basename, status, done, note.done, formula.d, file.name, up, site]\n"
        "    sort: [{property: status, direction: desc}, {property: done}]\n"
        "    groupBy: status\n    summaries: {done: Checked}\n"
        "formulas:\n  d: done\n");
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "base tab");
        // There are two views, so number 9 is out of range and falls to the last one, index 1.
        const table::Table t = table::table(base, 9, index, std::nullopt, plain);
        EXPECT_EQ(t.views, (Strings{"First", "Second"}));
        EXPECT_EQ(t.view, 1u);
        EXPECT_EQ(t.view_type, "board");
        EXPECT_EQ(t.total, 5u);
        EXPECT_EQ(t.errors, Strings{});
        // The display name replaces "status" in the heading. The arrow marks the first sort key
        // alone, so `done`, the second key, has none.
        EXPECT_EQ(t.heads,
                  (Strings{"file name", "State  \u2193", "done", "done", "d", "file name", "up", "site"}));
        ASSERT_EQ(t.parts.size(), 3u);
        // The groups run from "done" to "open" although the view sorts status downwards, so that
        // sort does not turn them round. Rows without a status come last under "None".
        EXPECT_EQ(t.parts[0].title, "done");
        EXPECT_EQ(t.parts[1].title, "open");
        EXPECT_EQ(t.parts[2].title, "None");
        // Summaries line up with the columns, and index 2 is `done`. The count covers this group's
        // two rows; files/Pic.png, in another group, has a Yes as well and is not counted.
        EXPECT_EQ(t.parts[1].summaries[2], "2");
        ASSERT_EQ(t.parts[1].rows.size(), 2u);
        const table::Row& alpha = t.parts[1].rows[0];
        EXPECT_EQ(alpha.key, Path("Projects/Alpha.md"));
        // A plain table has no checkboxes. In the other mode they appear for the property columns,
        // but not for the formula column, though its value is also true.
        const Look check = plain ? Look{Look::Plain{}} : Look{Look::Check{true}};
        const std::vector<Cell> cells = {
            {"Alpha", Path("Projects/Alpha.md"), {Look::Name{}}},
            {"open", std::nullopt, {Look::Plain{}}},
            {"Yes", std::nullopt, check},
            {"Yes", std::nullopt, check},
            {"Yes", std::nullopt, {Look::Plain{}}},
            {"Alpha", Path("Projects/Alpha.md"), {Look::Name{}}},
            {"Beta", Path("Beta.md"), {Look::Link{}}},
            {"https://x.org", std::nullopt, {Look::Url{}}},
        };
        EXPECT_EQ(alpha.cells, cells);
        // A file that is no note never shows a checkbox; a row without the property shows an empty cell.
        ASSERT_EQ(t.parts[2].rows.size(), 2u);
        EXPECT_EQ(t.parts[2].rows[0].key, Path("files/Pic.png"));
        EXPECT_EQ(t.parts[2].rows[0].cells[2], (Cell{"Yes", std::nullopt, {Look::Plain{}}}));
        EXPECT_EQ(t.parts[2].rows[1].cells[2], (Cell{"", std::nullopt, {Look::Plain{}}}));
    }
    // Without an `order` the view falls back to the file name as its one column, and without
    // `groupBy` the rows form a single part that has no title.
    const table::Table first = table::table(base, 0, index, std::nullopt, false);
    EXPECT_EQ(first.view_type, "cards");
    ASSERT_EQ(first.parts.size(), 1u);
    EXPECT_EQ(first.parts[0].title, std::nullopt);
    EXPECT_EQ(first.heads, Strings{"file name"});
}

TEST(BaseTable, Headings) {
    struct Case {
        const char* view;
        const char* column;
        const char* head;
    };
    // A sort without a direction is ascending, and the direction is read in any letter case, as
    // "Desc" shows. `note.status` and `status` count as the same property when looking for the
    // sorted column. A formula's heading drops its prefix.
    const Case cases[] = {
        {"sort: [{property: status}]", "status", "status  \u2191"},
        {"sort: [{property: status, direction: Desc}]", "status", "status  \u2193"},
        {"sort: [{property: status}, {property: price}]", "price", "price"},
        {"sort: [{property: note.status}]", "status", "status"},
        {"{}", "formula.total", "total"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        // The case's text becomes the one item of the `views` list, so "{}" stands for a view with
        // no settings.
        const Base base = Base::parse(std::string("views:\n  - ") + c.view + "\n");
        EXPECT_EQ(table::head(base, base.views[0], c.column), c.head);
    }
}

// The backlinks column names each linking row by its own base name, in row order, also where two rows'
// paths differ only in letter case; a row nobody links to shows an empty list.
TEST(BaseTable, BacklinksColumnNamesTheLinkingRows) {
    // Builds the path from folder and name, leaving out the slash for a row at the top level, so
    // that key, path and name agree.
    const auto row = [](std::string folder, std::string base, std::vector<std::string> links) {
        expr::Row r;
        r.folder = folder;
        r.basename = base;
        r.name = base + ".md";
        r.path = folder.empty() ? r.name : folder + "/" + r.name;
        r.key = Path(r.path);
        r.ext = "md";
        r.links.edit() = std::move(links);
        return r;
    };
    // "idea" links to Target twice, once with its own link text, and must be named once. Other
    // links to "Idea", which has to reach the row of that exact spelling and not its lower-case
    // twin.
    const expr::Index index(std::vector<expr::Row>{row("", "Target", {}), row("notes", "Idea", {"Target"}),
                                                   row("notes", "idea", {"[[Target|t]]", "Target"}),
                                                   row("", "Other", {"Target", "Idea"})});
    const Base base = Base::parse("views:\n  - name: T\n    order: [file.name, file.backlinks]\n");
    const table::Table t = table::table(base, 0, index, std::nullopt, false);
    ASSERT_EQ(t.parts.size(), 1u);
    ASSERT_EQ(t.parts[0].rows.size(), 4u);
    std::vector<Cell> got;
    // Column 1 is `file.backlinks`, second in the view's order; `at` throws if the row came out
    // shorter.
    for (const table::Row& r : t.parts[0].rows) got.push_back(r.cells.at(1));
    // One cell per row, in the order the rows were given: Target, Idea, idea, Other. The last two
    // have no links to them, and their empty cells keep the list look.
    const std::vector<Cell> want = {
        {"Idea, idea, Other", std::nullopt, {Look::List{{"Idea", "idea", "Other"}}}},
        {"Other", std::nullopt, {Look::List{{"Other"}}}},
        {"", std::nullopt, {Look::List{}}},
        {"", std::nullopt, {Look::List{}}},
    };
    EXPECT_EQ(got, want);
}

}  // namespace table_test
