/*
 * Runs a view and reshapes its result into texts, looks and file keys, so that whoever draws the
 * table needs no knowledge of values. `table` picks the view, calls `run` and turns each group
 * into a part. Each cell goes through `cell_at`, which settles the cases that depend on the column
 * or the row, and then to `cell_of`, which looks at the value alone. Lists keep one text per item
 * as well as the joined text.
 */
#include "ostrel_core/bases/table.hpp"

#include <optional>
#include <span>
#include <utility>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/display.hpp"

namespace ostrel_core::bases::table {

namespace table_cells {

// The cell of the column of the rows linking to row `number`: `value` is the list of their links, in the
// order of `linked_from`, so each shows the base name of the row the index already resolved it to.
std::optional<Cell> backlinks_cell(const expr::Value& value, std::size_t number, const expr::Index& index) {
    // The list's own entries are not read; the index supplies the rows, and the size check is the
    // only test that the two belong together. On a mismatch there is no cell, and `cell_at` falls
    // back to `cell_of`.
    const expr::Value::List* list = value.get<expr::Value::List>();
    const std::span<const std::uint32_t> from = index.linked_from(number);
    if (list == nullptr || list->size() != from.size()) return std::nullopt;
    Look::List items;
    std::string text;
    items.items.reserve(from.size());
    for (const std::uint32_t r : from) {
        if (!items.items.empty()) text += ", ";
        items.items.push_back(index.rows[r].basename);
        text += items.items.back();
    }
    return Cell{std::move(text), std::nullopt, {std::move(items)}};
}

// The cell of column `column` in row `number` of the index.
Cell cell_at(std::string_view column, const expr::Value& value, std::size_t number, const expr::Index& index,
             bool plain) {
    const expr::Row& row = index.rows[number];
    // The value is ignored here: the name and the target both come from the row itself.
    if (column == "file.name" || column == "file.basename")
        return Cell{row.basename, row.key, {Look::Name{}}};
    if (column == "file.backlinks") {
        if (std::optional<Cell> cell = backlinks_cell(value, number, index)) return std::move(*cell);
    }
    // All four conditions must hold for a checkbox. A boolean from a formula column fails
    // `note_key`, and one in a row that is not a Markdown file fails the extension test, so both
    // are shown as "Yes" or "No".
    if (const bool* b = value.get<bool>(); b != nullptr && !plain && row.ext == "md" && note_key(column))
        return Cell{fmt_value(value, index), std::nullopt, {Look::Check{*b}}};
    return cell_of(value, index);
}

// The text of `cell_of(value, index)`, without the rest of the cell.
std::string text_of(const expr::Value& value, const expr::Index& index) {
    if (const expr::Link* link = value.get<expr::Link>()) {
        // The link's own display text wins; the target is resolved only when there is none.
        if (const auto shown = link->display()) return std::string(*shown);
        const auto row = index.resolve(link->target());
        return row ? index.rows[*row].basename : std::string(link->target());
    }
    // A nested list is flattened to its joined text: "a" beside the list "b", "c" gives the items
    // "a" and "b, c", and the whole cell reads "a, b, c".
    if (value.kind() == expr::Kind::List) return cell_of(value, index).text;
    if (const std::string* s = value.get<std::string>()) return *s;
    return fmt_value(value, index);
}

}  // namespace table_cells

Table table(const Base& base, std::size_t view, const expr::Index& index, std::optional<std::size_t> this_row,
            bool plain) {
    Table out;
    // Clamped before the call because `run` would take the first view for a number past the end,
    // while this function takes the last: number 5 of 3 views becomes 2. Both then work on the
    // same view.
    if (view >= base.views.size()) view = base.views.empty() ? 0 : base.views.size() - 1;
    Results result = run(base, view, index, this_row, "");
    // Stands in when the base has no views, so `shown` always refers to a live object; being
    // static, it is built once.
    static const View kNoView;
    const View& shown = view < base.views.size() ? base.views[view] : kNoView;
    for (const View& v : base.views) out.views.push_back(v.name);
    out.view_type = shown.type;
    out.view = view;
    out.total = result.total;
    out.errors = std::move(result.errors);
    // `result.columns` is read here and again for each cell below, so it must not be moved from as
    // the errors are.
    for (const std::string& c : result.columns) out.heads.push_back(head(base, shown, c));
    out.parts.reserve(result.groups.size());
    for (Group& g : result.groups) {
        Part part;
        // An ungrouped view's group has no key and keeps an unset title; only a group with a key
        // but a blank label becomes "None".
        if (g.key) part.title = g.label.empty() ? std::string("None") : std::move(g.label);
        part.rows.reserve(g.rows.size());
        for (const OutRow& r : g.rows) {
            const expr::Row& row = index.rows[r.row];
            Row out_row{{}, row.key};
            out_row.cells.reserve(r.cells.size());
            // Cells and columns are matched by position, so each row needs its cells in the order
            // of `result.columns`.
            for (std::size_t j = 0; j < r.cells.size(); ++j)
                out_row.cells.push_back(
                    table_cells::cell_at(result.columns[j], r.cells[j], r.row, index, plain));
            part.rows.push_back(std::move(out_row));
        }
        part.summaries = std::move(g.summaries);
        out.parts.push_back(std::move(part));
    }
    return out;
}

std::string head(const Base& base, const View& view, std::string_view column) {
    std::string out = base.label(column);
    // Ids are compared as written, so a sort by "note.due" puts no arrow on a column "due". Later
    // sort entries never show one.
    if (!view.sort.empty() && view.sort.front().first == column)
        out += view.sort.front().second ? "  \u2193" : "  \u2191";
    return out;
}

Cell cell_of(const expr::Value& value, const expr::Index& index) {
    if (const expr::Link* link = value.get<expr::Link>()) {
        // `display` of a link, with its target resolved once for both.
        const auto row = index.resolve(link->target());
        // An unresolved link still looks like a link but has no target, so there is no file to
        // open.
        if (!row)
            return Cell{std::string(link->display().value_or(link->target())), std::nullopt, {Look::Link{}}};
        const expr::Row& to = index.rows[*row];
        return Cell{std::string(link->display().value_or(to.basename)), to.key, {Look::Link{}}};
    }
    if (const expr::File* file = value.get<expr::File>()) {
        // A row number outside the index gives a blank cell instead of reading past the end of the
        // rows.
        if (file->row >= index.rows.size()) return Cell{{}, std::nullopt, {Look::Link{}}};
        const expr::Row& row = index.rows[file->row];
        return Cell{row.basename, row.key, {Look::Link{}}};
    }
    if (const std::string* s = value.get<std::string>();
        s && (s->starts_with("http://") || s->starts_with("https://")))
        return Cell{*s, std::nullopt, {Look::Url{}}};
    if (const expr::Value::List* list = value.get<expr::Value::List>()) {
        Look::List items;
        std::string text;
        items.items.reserve(list->size());
        for (const expr::Value& item : *list) {
            if (!items.items.empty()) text += ", ";
            items.items.push_back(table_cells::text_of(item, index));
            text += items.items.back();
        }
        return Cell{std::move(text), std::nullopt, {std::move(items)}};
    }
    return Cell{fmt_value(value, index), std::nullopt, {Look::Plain{}}};
}

std::string fmt_value(const expr::Value& value, const expr::Index& index) {
    if (const bool* b = value.get<bool>()) return *b ? "Yes" : "No";
    if (const expr::Date* d = value.get<expr::Date>()) {
        std::string out = format_date(d->at, "MMM D, YYYY");
        // The time is added only when the date carries one, so a date without a time is not shown
        // as if it were midnight.
        if (d->has_time) out += format_date(d->at, " HH:mm");
        return out;
    }
    return expr::display(index, value);
}

}  // namespace ostrel_core::bases::table
