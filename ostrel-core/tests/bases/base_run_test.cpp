/*
 * Runs bases over small sets of rows and checks filtering, sorting, limits, grouping, cells,
 * summaries, problems and the work budget. YAML text goes through Base::parse, and run takes the
 * base, a view number, the row index, an optional row for `this` and a query, giving Results with
 * groups, total and errors. groups_of flattens the groups to text such as `open=Alpha,Delta;
 * =Gamma`, so one string pins both group order and row order. Except in the budget test, the rows
 * come from view_rows in the order Alpha, Beta, Gamma, Delta, Pic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/run.hpp"
#include "support/view_rows.hpp"

namespace base_run_test {

namespace expr = ostrel_core::bases::expr;
using ostrel_core::bases::Base;
using ostrel_core::bases::note_key;
using ostrel_core::bases::prop_expr;
using ostrel_core::bases::Results;
using ostrel_core::bases::run;
using test_view_rows::groups_of;
using test_view_rows::view_rows;
using Strings = std::vector<std::string>;

TEST(RunView, FiltersSortsLimitsAndGroups) {
    struct Case {
        const char* name;
        std::string base;
        std::string groups;
        std::size_t total;
    };
    // An empty label stands for a group without a key: `=` alone is one such group with no rows,
    // while empty text is no group at all. The total counts rows, not memberships, so it stays 5
    // when Alpha sits in both a and b. With limit 3 and groupBy status, Alpha, Beta and Gamma are
    // kept first and only then split. With groupOrder [a, 'null', b, ''] the empty group could
    // stand at place 1 or 3, and 1 wins, putting it between a and b.
    const Case cases[] = {
        {"no views: every row, file.name", "", "=Alpha,Beta,Gamma,Delta,Pic", 5},
        {"base and view filter",
         "filters: file.ext == 'md'\nviews:\n  - filters: {not: [status == 'done']}\n", "=Alpha,Gamma,Delta",
         3},
        {"and, or", "filters: {and: [{or: [done, price > 2]}, file.ext == 'md']}\n", "=Alpha,Beta,Delta", 3},
        {"empty or and not hold", "filters: {and: [{or: []}, {not: []}, {and: []}]}\n",
         "=Alpha,Beta,Gamma,Delta,Pic", 5},
        {"nothing passes: one group", "filters: 'false'\n", "=", 0},
        {"nothing passes, grouped: none", "views:\n  - groupBy: status\n    filters: 'false'\n", "", 0},
        {"sort ascending, empty last", "views:\n  - sort: [{property: price}]\n",
         "=Beta,Alpha,Delta,Gamma,Pic", 5},
        {"sort descending, empty still last", "views:\n  - sort: [{property: price, direction: DESC}]\n",
         "=Delta,Alpha,Beta,Gamma,Pic", 5},
        {"second key breaks ties, stable otherwise",
         "views:\n  - sort: [{property: done, direction: desc}, {property: file.name, direction: desc}]\n",
         "=Pic,Delta,Alpha,Beta,Gamma", 5},
        {"limit after the sort", "views:\n  - sort: [{property: price, direction: desc}]\n    limit: 2\n",
         "=Delta,Alpha", 2},
        {"limit above the rows", "views:\n  - limit: 30\n", "=Alpha,Beta,Gamma,Delta,Pic", 5},
        {"limit before grouping", "views:\n  - limit: 3\n    groupBy: status\n",
         "done=Beta; open=Alpha; =Gamma", 3},
        {"group by a list: each element, empty list null", "views:\n  - groupBy: kind\n",
         "a=Alpha; b=Alpha,Delta; =Beta,Gamma,Pic", 5},
        {"group descending: empty label first", "views:\n  - groupBy: {property: kind, direction: DESC}\n",
         "=Beta,Gamma,Pic; b=Alpha,Delta; a=Alpha", 5},
        {"number and text alike share a group, the first value its key",
         "formulas:\n  g: if(file.basename == 'Beta', 12, price)\nviews:\n  - groupBy: formula.g\n"
         "    filters: file.ext == 'md'\n",
         "10=Alpha; 12=Beta,Delta; =Gamma", 4},
        {"group order", "views:\n  - groupBy: kind\n    groupOrder: [b, a]\n",
         "b=Alpha,Delta; a=Alpha; =Beta,Gamma,Pic", 5},
        {"group order: null places the empty label",
         "views:\n  - groupBy: kind\n    groupOrder: [b, 'null', a]\n",
         "b=Alpha,Delta; =Beta,Gamma,Pic; a=Alpha", 5},
        {"group order: the smaller of '' and null",
         "views:\n  - groupBy: kind\n    groupOrder: [a, 'null', b, '']\n",
         "a=Alpha; =Beta,Gamma,Pic; b=Alpha,Delta", 5},
        {"a list of two equal labels joins the group twice",
         "formulas:\n  two: '[status, status]'\nviews:\n  - groupBy: formula.two\n    filters: file.basename "
         "== 'Beta'\n",
         "done=Beta,Beta", 1},
        {"a view number past the end runs the first", "views:\n  - name: A\n    filters: done\n  - name: B\n",
         "=Alpha,Delta,Pic", 3},
    };
    const expr::Index index = view_rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Base base = Base::parse(c.base);
        // View 7 lies past the end of every base here, which has two views at most, so each case
        // runs through the fallback to the first view.
        const Results r = run(base, 7, index, std::nullopt, "");
        EXPECT_EQ(groups_of(r, index), c.groups);
        EXPECT_EQ(r.total, c.total);
        EXPECT_EQ(r.errors, Strings{});
    }
}

TEST(RunView, ColumnsCellsAndQuery) {
    const expr::Index index = view_rows();
    const Base base = Base::parse(
        "formulas:\n  cost: price * qty\n"
        "views:\n  - order: [file.name, note.status, formula.cost, due date, this.name]\n");
    // Row 3, counted from 0, is Delta, so this.name shows Delta.md in each line.
    const Results r = run(base, 0, index, 3, "");
    ASSERT_EQ(r.columns, (Strings{"file.name", "note.status", "formula.cost", "due date", "this.name"}));
    ASSERT_EQ(r.groups.size(), 1u);
    Strings shown;
    for (const auto& row : r.groups[0].rows) {
        std::string line;
        // The bar after each cell keeps empty ones visible: Gamma has no status, cost or due date,
        // hence `Gamma.md||||Delta.md|`.
        for (const auto& cell : row.cells) line += expr::display(index, cell) + "|";
        shown.push_back(line);
    }
    EXPECT_EQ(shown, (Strings{"Alpha.md|open|20||Delta.md|", "Beta.md|done|10||Delta.md|",
                              "Gamma.md||||Delta.md|", "Delta.md|open|||Delta.md|", "Pic.png||||Delta.md|"}));
    EXPECT_FALSE(r.groups[0].key);
    EXPECT_EQ(r.errors, Strings{});

    struct Case {
        const char* query;
        std::string groups;
    };
    // Blanks around the query and letter case do not count, so `  ALP ` finds Alpha; `open` is
    // found in the status and not in a name. A query of blanks alone keeps all rows, and one that
    // matches nothing still leaves one group, now empty.
    const Case queries[] = {
        {"  ALP ", "=Alpha"},
        {"open", "=Alpha,Delta"},
        {"", "=Alpha,Beta,Gamma,Delta,Pic"},
        {" \t", "=Alpha,Beta,Gamma,Delta,Pic"},
        {"zzz", "="},
    };
    for (const Case& c : queries) {
        SCOPED_TRACE(c.query);
        const Results q = run(base, 0, index, std::nullopt, c.query);
        EXPECT_EQ(groups_of(q, index), c.groups);
        EXPECT_EQ(q.total, q.groups[0].rows.size());
    }
}

TEST(RunView, Problems) {
    struct Case {
        const char* name;
        std::string base;
        Strings errors;
        std::string groups;
    };
    // A filter that fails lets no rows through but keeps the one keyless group. In the last case
    // the failing sort and groupBy only add their problems: the rows keep their order in one
    // group. The column's problem goes under its display name Price, while the other two use their
    // own text.
    const Case cases[] = {
        {"a base that cannot be read: that problem alone", "views: [\n", {}, ""},
        {"a base filter that does not parse: listed once, every row out",
         "filters: 'status =='\nviews:\n  - order: [status]\n",
         {"status ==: unexpected end"},
         "="},
        {"a view filter that fails on rows: its first failure",
         "views:\n  - filters: {or: [nothing(), 'oops()']}\n",
         {"nothing(): unknown function nothing()"},
         "="},
        {"an invalid filter",
         "views:\n  - filters: {AND: []}\n",
         {"AND: []: not a filter (a formula, or one of \u201Cand\u201D, \u201Cor\u201D, \u201Cnot\u201D with "
          "a list)"},
         "="},
        {"a failing column: one problem under its heading, cells null",
         "formulas:\n  f: price.toFixed(1).nothing()\nproperties:\n  formula.f:\n    displayName: Price\n"
         "views:\n  - order: [formula.f, qty]\n    sort: [{property: nope()}]\n    groupBy: zip()\n",
         {"Price: text has no nothing()", "nope(): unknown function nope()", "zip(): unknown function zip()"},
         "=Alpha,Beta,Gamma,Delta,Pic"},
    };
    const expr::Index index = view_rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Base base = Base::parse(c.base);
        const Results r = run(base, 0, index, std::nullopt, "");
        Strings expected = c.errors;
        // The wording of a read failure is taken from the base itself, so the first case can leave
        // its list empty.
        if (base.error) expected = {*base.error};
        EXPECT_EQ(r.errors, expected);
        EXPECT_EQ(groups_of(r, index), c.groups);
        for (const auto& g : r.groups) {
            for (const auto& row : g.rows) {
                // Only the last case has rows left, and its first column is the failing formula.f.
                if (!row.cells.empty()) {
                    EXPECT_EQ(row.cells[0], expr::Value()) << row.row;
                }
            }
        }
    }
}

TEST(RunView, Summaries) {
    const expr::Index index = view_rows();
    // note.price and price name the same column and the first entry decides: the open group gives
    // 10 + 12 = 22, where Max would give 12. The entry `nothing` matches no column and is passed
    // over.
    const Base base = Base::parse(
        "views:\n  - order: [file.name, price, note.qty, done]\n"
        "    groupBy: status\n"
        "    summaries: {note.price: Sum, qty: Average, price: Max, nothing: Sum}\n");
    const Results r = run(base, 0, index, std::nullopt, "");
    using Opt = std::vector<std::optional<std::string>>;
    ASSERT_EQ(groups_of(r, index), "done=Beta; open=Alpha,Delta; =Gamma,Pic");
    EXPECT_EQ(r.groups[0].summaries, (Opt{std::nullopt, "2.5", "4", std::nullopt}));
    EXPECT_EQ(r.groups[1].summaries, (Opt{std::nullopt, "22", "2", std::nullopt}));
    // With no numbers in the group a sum is 0, but an average has no value and shows a dash.
    EXPECT_EQ(r.groups[2].summaries, (Opt{std::nullopt, "0", "\u2014", std::nullopt}));

    const Base empty =
        Base::parse("filters: 'false'\nviews:\n  - order: [price]\n    summaries: {price: Sum}\n");
    const Results none = run(empty, 0, index, std::nullopt, "");
    ASSERT_EQ(none.groups.size(), 1u);
    EXPECT_EQ(none.groups[0].summaries, (Opt{"0"}));
}

TEST(RunView, OneRunBudget) {
    std::vector<expr::Row> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(test_view_rows::view_row("n" + std::to_string(i) + ".md", "", "md"));
    const expr::Index index(std::move(rows));
    // A list of a hundred ones; mapping the list over itself takes about 100 x 100 steps for each
    // row, and .length then gives 100.
    std::string list = "[";
    for (int i = 0; i < 100; ++i) list += i ? ", 1" : "1";
    list += "]";
    // About 10,000 steps a row, each evaluation well within its own budget; the run has 100,000.
    const Base base = Base::parse("views:\n  - order: [\"" + list + ".map(" + list +
                                  ".map(value)).length\", file.basename]\n");
    expr::RunBudget steps(0);
    // Spends all but 100,000 steps of the budget, so the 40 rows, needing about 400,000, run out
    // partway.
    ASSERT_TRUE(steps.take(steps.left() - 100'000));
    const Results r = run(base, 0, index, std::nullopt, "", steps);
    ASSERT_EQ(r.groups.size(), 1u);
    ASSERT_EQ(r.groups[0].rows.size(), 40u);
    EXPECT_EQ(r.errors, std::vector<std::string>{"formula needs too much work"});
    EXPECT_EQ(r.groups[0].rows.front().cells,
              (std::vector<expr::Value>{expr::Value(100.0), expr::Value(std::string("n0"))}));
    // Once the steps are spent every later evaluation is null, the cheap ones too.
    EXPECT_EQ(r.groups[0].rows.back().cells, (std::vector<expr::Value>{expr::Value(), expr::Value()}));
}

TEST(RunView, ColumnExpressions) {
    struct Case {
        const char* column;
        const char* shown;  // on row 0
        std::optional<std::string> key;
    };
    // note_key gives the bare property name, or nothing when the column is a file, formula, this
    // or method-call one. It takes price-qty whole as a key, while the expression is still worked
    // out as 10 - 2 = 8.
    const Case cases[] = {
        {"file.name", "Alpha.md", std::nullopt},
        {"note.status", "open", "status"},
        {"status", "open", "status"},
        {"formula.x", "", std::nullopt},
        {"this.name", "", std::nullopt},
        {"price.round()", "10", std::nullopt},
        {"price-qty", "8", "price-qty"},
        {"note.due date", "", "due date"},
        {"", "", ""},
    };
    const expr::Index index = view_rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(note_key(c.column), c.key);
        // Evaluated by hand on row 0, Alpha, with no `this` row and no formulas; this.name and
        // formula.x then come out empty instead of failing.
        expr::Env env{
            .this_row = std::nullopt, .locals = {}, .index = index, .formulas = {}, .row = 0, .depth = 0};
        const auto v = env.eval(prop_expr(c.column));
        ASSERT_TRUE(v) << v.error().text();
        EXPECT_EQ(expr::display(index, *v), c.shown);
    }
}

}  // namespace base_run_test
