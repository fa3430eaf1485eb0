// A small vault of formula rows for the tables of functions and methods, and `outcome`, which evaluates a
// formula over one of its rows to "kind:shown text" or "error: message".
//   0 Projects/2024/Plan.md  tags #Area/Home, project; links Beta, Missing Note, [[Beta|b]]; properties
//                            price 7.5, status done, due 2024-05-01, up [[Beta]], gone [[Missing Note]],
//                            count '12'
//   1 Beta.md                tags Project/alpha; links Projects/2024/Plan; property Due (capital D)
//   2 img/Pic.png            no tags, links or properties
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/parse.hpp"

namespace test_formulas {

namespace fx = ostrel_core::bases::expr;

inline fx::Row formula_row(std::string path, std::string folder, std::string ext) {
    fx::Row r;
    r.key = ostrel_core::paths::Path(path);
    r.path = path;
    r.name = path.substr(path.rfind('/') + 1);
    r.basename = r.name.substr(0, r.name.rfind('.'));
    r.folder = std::move(folder);
    r.ext = std::move(ext);
    return r;
}

inline fx::Index formula_rows() {
    using fx::Value;
    std::vector<fx::Row> rows;
    rows.push_back(formula_row("Projects/2024/Plan.md", "Projects/2024", "md"));
    rows.push_back(formula_row("Beta.md", "", "md"));
    rows.push_back(formula_row("img/Pic.png", "img", "png"));
    fx::Date due;
    due.at = fx::DateTime{.year = 2024, .month = 5, .day = 1};
    rows[0].tags = {"#Area/Home", "project"};
    rows[0].links = {"Beta", "Missing Note", "[[Beta|b]]"};
    rows[0].properties = {{"price", Value(7.5)},
                          {"status", Value(std::string("done"))},
                          {"due", Value(due)},
                          {"up", Value(fx::Link{"[[Beta]]", std::nullopt})},
                          {"gone", Value(fx::Link{"[[Missing Note]]", std::nullopt})},
                          {"count", Value(std::string("12"))}};
    rows[1].tags = {"Project/alpha"};
    rows[1].links = {"Projects/2024/Plan"};
    rows[1].properties = {{"Due", Value(std::string("soon"))}};
    return fx::Index(std::move(rows));
}

// "kind:display" of the formula's value over row `row`, or "error: " and its message.
inline std::string outcome(const fx::Index& index, std::string_view formula, std::size_t row = 0) {
    auto tree = fx::parse(formula);
    if (!tree) return "parse error: " + tree.error().text();
    fx::Env env{
        .this_row = std::nullopt, .locals = {}, .index = index, .formulas = {}, .row = row, .depth = 0};
    auto v = env.eval(*tree);
    if (!v) return "error: " + v.error().text();
    return std::string(v->type_name()) + ":" + fx::display(index, *v);
}

// One formula of a table and what it gives on row `row` of `formula_rows()`: the kind ":" the shown text, or
// "error: " and the message.
struct Case {
    const char* formula;
    const char* expected;
    std::size_t row = 0;
};

// Checks every case of the table against the rows of `formula_rows()`.
inline void expect_outcomes(const std::vector<Case>& cases) {
    const fx::Index index = formula_rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(outcome(index, c.formula, c.row), c.expected);
    }
}

}  // namespace test_formulas
