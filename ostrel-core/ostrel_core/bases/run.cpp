/*
 * Evaluates one view of a base over the rows of an index and builds its columns, groups, summaries
 * and problem messages. `run` turns columns, sort entries and grouping into expressions, then
 * takes the rows one by one through the filters, the cells, the search text, the sort keys and the
 * group value, and afterwards sorts, limits, groups and summarises what passed. One `Runner` does
 * these evaluations on a single environment and step budget, and `at_row` must set it to a row
 * first. A failed evaluation gives a null value or an excluded row, and the run goes on.
 */
#include "ostrel_core/bases/run.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "ostrel_core/bases/expr/budget.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/fault.hpp"
#include "ostrel_core/bases/expr/parse.hpp"
#include "ostrel_core/bases/expr/sort_key.hpp"
#include "ostrel_core/bases/summary.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases {

namespace run_view {

using expr::Value;

// What a run keeps of a row that passed.
struct Record {
    std::size_t row = 0;
    // One cell for each column, in column order. `keys` follows `view.sort` in the same way, and
    // `before` and the summaries rely on these positions.
    std::vector<Value> cells;
    std::vector<expr::SortKey> keys;
    Value group;
};

// The evaluations of one run over one environment and one step budget, with the first failure per key.
class Runner {
  public:
    // Keeps a reference to `steps` and hands its address to the environment, so the budget must
    // outlive the runner.
    Runner(const Base& base, const expr::Index& index, std::optional<std::size_t> this_row,
           expr::RunBudget& steps)
        : budget_(steps),
          env_{.this_row = this_row,
               .locals = {},
               .index = index,
               .formulas = base.formulas,
               .row = 0,
               .depth = 0,
               .nesting = 0,
               .budget = expr::Budget(&budget_)} {}

    void at_row(std::size_t row) {
        env_.row = row;
        env_.locals.clear();
        env_.depth = 0;
        env_.nesting = 0;
    }

    // The value of `e` for the key it is evaluated for; null when it fails, the failure kept when it is
    // the key's first.
    Value value_for(const expr::Expr& e, const std::string& key) {
        // With the budget spent nothing more is evaluated: remaining values come out null, and
        // rows still to be filtered are left out by `passes`.
        if (out_of_steps()) return Value();
        auto v = env_.eval(e);
        if (v) return std::move(*v);
        // A failure that leaves the budget empty is put down to the budget and not to this key;
        // `report` then names it once for the whole run.
        if (out_of_steps()) return Value();
        const bool known = std::any_of(failures_.begin(), failures_.end(),
                                       [&](const auto& failure) { return failure.first == key; });
        if (!known) failures_.emplace_back(key, v.error().text());
        return Value();
    }

    // Whether `filter` holds for the row; a failure excludes the row and is kept when it is the first.
    bool passes(const Filter& filter) {
        if (out_of_steps()) return false;
        auto holds = filter.holds(env_);
        if (holds) return *holds;
        if (!out_of_steps() && !first_filter_failure_) first_filter_failure_ = holds.error().text();
        return false;
    }

    // Appends the run's problems to `errors`.
    void report(const Base& base, std::vector<std::string>& errors) const {
        // A view filter that does not parse is in `errors` before the rows are read, and `holds`
        // fails with the same text, so the search keeps that message from being listed twice.
        if (first_filter_failure_ &&
            std::find(errors.begin(), errors.end(), *first_filter_failure_) == errors.end())
            errors.push_back(*first_filter_failure_);
        for (const auto& [key, message] : failures_) errors.push_back(base.label(key) + ": " + message);
        if (spent_) errors.emplace_back(expr::kTooMuchWork);
    }

  private:
    // Whether the run's budget is spent (it stays spent).
    bool out_of_steps() {
        if (budget_.left() == 0) spent_ = true;
        return spent_;
    }

    // Must be declared before `env_`, whose initialiser takes its address.
    expr::RunBudget& budget_;
    expr::Env env_;
    std::vector<std::pair<std::string, std::string>> failures_;
    std::optional<std::string> first_filter_failure_;
    bool spent_ = false;
};

// Row order: key by key, a descending entry reversed unless either key is empty.
bool before(const Record& a, const Record& b, const std::vector<std::pair<std::string, bool>>& sort) {
    for (std::size_t i = 0; i < sort.size(); ++i) {
        auto c = a.keys[i] <=> b.keys[i];
        if (c == 0) continue;
        // An empty key keeps its ascending place in a descending entry too, so the reversal
        // touches just the pairs where both rows have a key.
        const bool empty = std::holds_alternative<expr::EmptyKey>(a.keys[i].key) ||
                           std::holds_alternative<expr::EmptyKey>(b.keys[i].key);
        if (sort[i].second && !empty) return c > 0;
        return c < 0;
    }
    // Equal rows must give false: sorting needs a strict order, and the stable sort then leaves
    // them in index order.
    return false;
}

std::vector<Group> grouped(std::vector<Record> records, const View& view, const expr::Index& index) {
    std::vector<Group> groups;
    // Without grouping there is one group even when no row passed; with grouping, no rows give no
    // groups.
    if (!view.group_by) {
        Group all;
        all.rows.reserve(records.size());
        for (Record& r : records) all.rows.push_back(OutRow{r.row, std::move(r.cells)});
        groups.push_back(std::move(all));
        return groups;
    }
    std::unordered_map<std::string, std::size_t> by_label;
    // The record's cells are copied into every group but its last, which takes them over.
    auto add = [&](const Value& v, Record& r, bool last) {
        std::string label = expr::display(index, v);
        // Groups are told apart by their shown text, so values of different kinds that display
        // alike share one group, whose key is the first value met.
        auto [it, made] = by_label.try_emplace(label, groups.size());
        if (made) groups.push_back(Group{v, std::move(label), {}, {}});
        groups[it->second].rows.push_back(OutRow{r.row, last ? std::move(r.cells) : r.cells});
    };
    static const Value kNull;
    for (Record& r : records) {
        if (const auto* list = r.group.get<Value::List>()) {
            // The row of an empty list goes to the null group, as the loop below would add it
            // nowhere; a list of "a" and "b" puts its row in both groups.
            if (list->empty()) add(kNull, r, true);
            for (std::size_t i = 0; i < list->size(); ++i) add((*list)[i], r, i + 1 == list->size());
        } else {
            add(r.group, r, true);
        }
    }
    if (groups.size() < 2) return groups;
    std::vector<std::pair<expr::SortKey, std::size_t>> keyed;
    keyed.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        keyed.emplace_back(expr::sort_key(index, *groups[i].key), i);
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        // Ties fall back on the labels, which differ between groups, so the result does not depend
        // on the sort being stable.
        if (auto c = a.first <=> b.first; c != 0) return c < 0;
        return groups[a.second].label < groups[b.second].label;
    });
    // Reverses the whole list, ties and empty keys included, unlike `before`.
    if (view.group_desc) std::reverse(keyed.begin(), keyed.end());
    std::vector<Group> ordered;
    ordered.reserve(groups.size());
    for (const auto& [key, i] : keyed) ordered.push_back(std::move(groups[i]));
    if (view.group_order) {
        const auto& listed = *view.group_order;
        auto position = [&](const std::string& label) {
            auto at = [&](std::string_view text) {
                // A label that is not listed gets the position `listed.size()`, so its group comes
                // after the listed ones.
                return static_cast<std::size_t>(std::find(listed.begin(), listed.end(), text) -
                                                listed.begin());
            };
            // An empty label matches an entry "" or "null", whichever is listed first.
            return label.empty() ? std::min(at(""), at("null")) : at(label);
        };
        std::vector<std::pair<std::size_t, std::size_t>> placed;  // position, group
        for (std::size_t i = 0; i < ordered.size(); ++i) placed.emplace_back(position(ordered[i].label), i);
        // Groups a, b, c with the listing c, a have the positions 1, 2, 0 and come out as c, a, b;
        // being stable, the sort keeps unlisted groups in the order they had.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Group> out;
        out.reserve(ordered.size());
        for (const auto& [pos, i] : placed) out.push_back(std::move(ordered[i]));
        ordered = std::move(out);
    }
    return ordered;
}

// Whether the view's summary entry for `id` names column `column`.
bool names_column(std::string_view id, std::string_view column) {
    auto with_note = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() + 5 && a.starts_with("note.") && a.substr(5) == b;
    };
    return id == column || with_note(id, column) || with_note(column, id);
}

}  // namespace run_view

errors::Result<bool> Filter::holds(expr::Env& env) const {
    return std::visit(
        [&](const auto& n) -> errors::Result<bool> {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, Formula>) {
                if (!n.parsed) {
                    std::string joined;
                    for (const std::string& e : errors()) joined += e;
                    return expr::fault(std::move(joined));
                }
                auto v = env.eval(*n.parsed);
                if (!v) return expr::fault(n.text + ": " + v.error().text());
                return v->truthy();
            } else if constexpr (std::is_same_v<T, Invalid>) {
                std::string joined;
                for (const std::string& e : errors()) joined += e;
                return expr::fault(std::move(joined));
            } else {
                // "and" stops at the first item that fails to hold, "or" and "not" at the first that holds.
                constexpr bool stop_on = !std::is_same_v<T, And>;
                for (const Filter& item : n.items) {
                    auto h = item.holds(env);
                    // A failure ends the walk at once, even in an "or" where a later item would
                    // hold.
                    if (!h) return h;
                    // The deciding item settles an "or" as true, and an "and" or a "not" as false.
                    if (*h == stop_on) return std::is_same_v<T, Or>;
                }
                // Reaching the end means true for "and" and "not" and false for "or", except that
                // an "or" without items holds.
                return !std::is_same_v<T, Or> || n.items.empty();
            }
        },
        node);
}

Results run(const Base& base, std::size_t view, const expr::Index& index, std::optional<std::size_t> this_row,
            std::string_view query) {
    expr::RunBudget steps(index.rows.size());
    return run(base, view, index, this_row, query, steps);
}

Results run(const Base& base, std::size_t view_number, const expr::Index& index,
            std::optional<std::size_t> this_row, std::string_view query, expr::RunBudget& steps) {
    Results out;
    if (base.error) {
        out.errors.push_back(*base.error);
        return out;
    }
    static const View kNoView;
    // A view number out of range falls back to the first view, and a base without views to an
    // empty static one, which outlives the reference.
    const View& view = view_number < base.views.size() ? base.views[view_number]
                       : base.views.empty()            ? kNoView
                                                       : base.views.front();
    out.columns = view.order.empty() ? std::vector<std::string>{"file.name"} : view.order;
    std::vector<expr::Expr> cells;
    for (const std::string& c : out.columns) cells.push_back(prop_expr(c));
    std::vector<expr::Expr> sorts;
    for (const auto& [property, desc] : view.sort) sorts.push_back(prop_expr(property));
    std::optional<expr::Expr> group;
    if (view.group_by) group = prop_expr(*view.group_by);
    std::string wanted;
    text::lower_into(wanted, text::trim(query));

    out.errors = base.errors();
    if (view.filter)
        for (std::string& e : view.filter->errors()) out.errors.push_back(std::move(e));

    run_view::Runner runner(base, index, this_row, steps);
    std::vector<run_view::Record> records;
    std::string lowered;
    for (std::size_t r = 0; r < index.rows.size(); ++r) {
        runner.at_row(r);
        if (base.filter && !runner.passes(*base.filter)) continue;
        if (view.filter && !runner.passes(*view.filter)) continue;
        run_view::Record rec;
        rec.row = r;
        rec.cells.reserve(cells.size());
        for (std::size_t j = 0; j < cells.size(); ++j)
            rec.cells.push_back(runner.value_for(cells[j], out.columns[j]));
        // The search comes after the cells because it looks in their shown text; a row dropped
        // here may still have left a failure for the report.
        if (!wanted.empty()) {
            text::lower_into(lowered, index.rows[r].basename);
            bool hit = lowered.find(wanted) != std::string::npos;
            for (std::size_t j = 0; !hit && j < rec.cells.size(); ++j) {
                text::lower_into(lowered, expr::display(index, rec.cells[j]));
                hit = lowered.find(wanted) != std::string::npos;
            }
            if (!hit) continue;
        }
        rec.keys.reserve(sorts.size());
        for (std::size_t i = 0; i < sorts.size(); ++i)
            rec.keys.push_back(expr::sort_key(index, runner.value_for(sorts[i], view.sort[i].first)));
        if (group) rec.group = runner.value_for(*group, *view.group_by);
        records.push_back(std::move(rec));
    }
    runner.report(base, out.errors);

    if (!view.sort.empty())
        std::stable_sort(records.begin(), records.end(),
                         [&](const auto& a, const auto& b) { return run_view::before(a, b, view.sort); });
    // The limit applies to the sorted rows before grouping, so a row that lands in two groups
    // counts once here and in `total`, but enters the summaries of both.
    if (view.limit && *view.limit < records.size()) records.resize(static_cast<std::size_t>(*view.limit));
    out.total = records.size();
    out.groups = run_view::grouped(std::move(records), view, index);

    std::vector<std::optional<std::string>> asked(out.columns.size());
    for (std::size_t j = 0; j < out.columns.size(); ++j)
        for (const auto& [id, name] : view.summaries)
            if (run_view::names_column(id, out.columns[j])) {
                asked[j] = name;
                // The first matching entry wins when the view names one column twice, as "due" and
                // as "note.due".
                break;
            }
    std::vector<expr::Value> values;
    for (Group& g : out.groups) {
        g.summaries.assign(out.columns.size(), std::nullopt);
        for (std::size_t j = 0; j < out.columns.size(); ++j) {
            if (!asked[j]) continue;
            values.clear();
            for (const OutRow& row : g.rows) values.push_back(row.cells[j]);
            g.summaries[j] = summary(*asked[j], values, base, index);
        }
    }
    return out;
}

// A column is read as a formula first, and text that does not parse is taken as the name of a note
// property: if "note.a b" fails to parse, the tree is the member "a b" of the name "note".
expr::Expr prop_expr(std::string_view column) {
    if (auto tree = expr::parse(column)) return std::move(*tree);
    std::string_view name = column;
    if (name.starts_with("note.")) name.remove_prefix(5);
    return expr::Expr(expr::node::Member{expr::Box(expr::Expr(expr::node::Name{"note"})), std::string(name)});
}

// Both "note.due" and "due" give "due"; "file.name" gives none, and so does text with an opening
// parenthesis in it, such as a call.
std::optional<std::string> note_key(std::string_view column) {
    if (column.starts_with("file.") || column.starts_with("formula.") || column.starts_with("this.") ||
        column.find('(') != std::string_view::npos)
        return std::nullopt;
    if (column.starts_with("note.")) column.remove_prefix(5);
    return std::string(column);
}

}  // namespace ostrel_core::bases
