// Running one view of a base over the vault's rows: the filters, one cell per column, a free-text query,
// the sort, the limit, the groups and the summaries of each group. Problems never stop a run: a formula
// that fails gives null where it was needed, and its first failure per column (or sort or group property)
// is reported in the result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/expr/budget.hpp"
#include "ostrel_core/bases/expr/expr.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases {

// One row of a result: its position in the index's rows and one value per column.
struct OutRow {
    std::size_t row = 0;
    std::vector<expr::Value> cells;
};

// One group of a result.
struct Group {
    // The value the group stands for; none for the one group of an ungrouped view.
    std::optional<expr::Value> key;
    // `display` of the key; empty for the group of an ungrouped view.
    std::string label;
    // In the view's sorted order.
    std::vector<OutRow> rows;
    // One per column: the summary text, none where the view asks for no summary.
    std::vector<std::optional<std::string>> summaries;
};

// The outcome of running one view.
struct Results {
    // The view's column ids; ["file.name"] when the view names none.
    std::vector<std::string> columns;
    // In display order: exactly one group without a key for an ungrouped view; none for a grouped view
    // without rows.
    std::vector<Group> groups;
    // The base's problems, the view filter's, the first filter failure, then one per failing column, sort
    // or group property ("{heading}: {message}").
    std::vector<std::string> errors;
    // The rows that passed, after the limit.
    std::size_t total = 0;
};

// Runs view `view` of `base` (the first view when the number is past the end) over `index`. `this_row` is
// the row `this` stands for; `query` keeps only rows whose basename or one of whose cells' texts contains
// it, letter case aside (blank: every row). A base that could not be read gives its one problem and
// nothing else. The whole run shares one step budget: once it is spent, every later evaluation gives null
// and the run reports "formula needs too much work" once.
Results run(const Base& base, std::size_t view, const expr::Index& index, std::optional<std::size_t> this_row,
            std::string_view query);
// The same run drawing on `steps`, a budget the caller holds (a run budget of the index's rows above).
Results run(const Base& base, std::size_t view, const expr::Index& index, std::optional<std::size_t> this_row,
            std::string_view query, expr::RunBudget& steps);

// The expression of a column id: the id read as a formula, or, when it does not read as one («due date»),
// the note property of that name (one leading "note." taken off).
expr::Expr prop_expr(std::string_view column);

// The note property a column shows plainly: the id without one leading "note."; none for ids that begin
// with "file.", "formula." or "this." or that hold "(".
std::optional<std::string> note_key(std::string_view column);

}  // namespace ostrel_core::bases
