/*
 * Parses a base's text, has the core build one view of it as a table, and walks that table once to
 * work out its body lines and natural column widths. `make` ties the steps together: it picks the
 * view's index, builds the table and then lays it out. `cell` is for later, when a single cell is
 * turned into styled text. `made::cell_width` has to measure the same text that `cell` gives,
 * since the widths found here decide how much room that text is offered.
 */
#include "ostrel_tui/base/made.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_tui/base/cut.hpp"

namespace ostrel_tui::base {

namespace table = ostrel_core::bases::table;

namespace made {

// An index is passed on as it is, without a check against the number of views; only a name is
// searched for.
std::size_t view_index(const ostrel_core::bases::Base& parsed, const Which& view) {
    if (const auto* n = std::get_if<std::size_t>(&view)) return *n;
    const std::string_view name = std::get<std::string_view>(view);
    for (std::size_t i = 0; i < parsed.views.size(); ++i) {
        if (parsed.views[i].name == name) return i;
    }
    return 0;
}

// A cell's width in its column: what `cell` shows, a checkbox 3.
std::size_t cell_width(const table::Cell& c) {
    // Both "[x]" and "[ ]" take three columns, so the state of the box does not matter.
    if (std::holds_alternative<table::Look::Check>(c.look.as)) return 3;
    if (const auto* list = std::get_if<table::Look::List>(&c.look.as)) {
        std::size_t w = 0;
        // Every item but the first adds 2 for the ", " that `cell` puts before it: items 2 and 1
        // wide give 2 + 2 + 1 = 5.
        for (std::size_t i = 0; i < list->items.size(); ++i)
            w += (i > 0 ? 2 : 0) + width(shown(list->items[i]));
        return w;
    }
    return width(shown(c.text));
}

}  // namespace made

// Goes through the groups in order, adding lines and widening columns in the same pass. A titled
// group with two rows and a summary, followed by a titled group with one row, gives heading, row,
// row, summary, heading, row, so `row_lines` is {1, 2, 5} and the rows are numbered 0, 1, 2.
Layout layout(const table::Table& t) {
    Layout out;
    const std::size_t columns = t.heads.size();
    // A table without columns gets no headings, rows or summaries, and `row_lines` stays empty.
    if (columns > 0) {
        out.widths.reserve(columns);
        for (const std::string& head : t.heads)
            out.widths.push_back(std::max<std::size_t>(1, width(shown(head))));
        std::size_t result = 0;
        for (std::size_t g = 0; g < t.parts.size(); ++g) {
            const table::Part& part = t.parts[g];
            if (part.title) out.lines.push_back({BodyLine::Kind::Heading, g, 0, 0});
            for (std::size_t r = 0; r < part.rows.size(); ++r) {
                // Must come before the push below: the size at this moment is the index the row's
                // line is about to get.
                out.row_lines.push_back(out.lines.size());
                out.lines.push_back({BodyLine::Kind::Row, g, r, result++});
                const std::vector<table::Cell>& cells = part.rows[r].cells;
                for (std::size_t c = 0; c < cells.size() && c < columns; ++c) {
                    out.widths[c] = std::max(out.widths[c], made::cell_width(cells[c]));
                }
            }
            bool any = false;
            // The bound on `columns` keeps `c` inside `widths`. A group whose summaries are all
            // unset gets no summary line.
            for (std::size_t c = 0; c < part.summaries.size() && c < columns; ++c) {
                if (!part.summaries[c]) continue;
                any = true;
                out.widths[c] = std::max(out.widths[c], width(shown(*part.summaries[c])));
            }
            if (any) out.lines.push_back({BodyLine::Kind::Summary, g, 0, 0});
        }
    }
    if (t.total == 0) out.lines.push_back({BodyLine::Kind::NoResults, 0, 0, 0});
    return out;
}

Made make(std::string_view text, Which view, const ostrel_core::bases::expr::Index& index,
          std::optional<std::size_t> this_row, bool embed) {
    const ostrel_core::bases::Base parsed = ostrel_core::bases::Base::parse(text);
    const std::size_t n = made::view_index(parsed, view);
    auto [t, seen] =
        ostrel_core::clock::seen([&] { return table::table(parsed, n, index, this_row, embed); });
    Made out{std::move(t), {}, seen};
    // Works from `out.table`, because `t` has been moved from by now.
    out.layout = layout(out.table);
    return out;
}

std::pair<std::string, termkit::Style> cell(const table::Cell& c, bool colours) {
    using termkit::Color;
    using termkit::Modifier;
    termkit::Style style;
    // Looks whose text is not in `c.text`, the checkbox and the list, return early; the others
    // only set the style and share the return at the end.
    return std::visit(
        [&](const auto& look) -> std::pair<std::string, termkit::Style> {
            using L = std::decay_t<decltype(look)>;
            if constexpr (std::is_same_v<L, table::Look::Name>) {
                style.add = Modifier::Bold;
            } else if constexpr (std::is_same_v<L, table::Look::Link>) {
                if (colours) style.fg = Color::cyan;
                style.add = Modifier::Underlined;
                // Added to the modifiers already set, so an unresolved link stays underlined as
                // well as dim.
                if (!c.target) style.add = style.add | Modifier(Modifier::Dim);
            } else if constexpr (std::is_same_v<L, table::Look::Url>) {
                if (colours) style.fg = Color::blue;
                style.add = Modifier::Underlined;
            } else if constexpr (std::is_same_v<L, table::Look::Check>) {
                if (colours) style.fg = Color::cyan;
                return {look.on ? "[x]" : "[ ]", style};
            } else if constexpr (std::is_same_v<L, table::Look::List>) {
                std::string joined;
                for (std::size_t i = 0; i < look.items.size(); ++i) {
                    if (i > 0) joined += ", ";
                    joined += look.items[i];
                }
                return {shown(joined), style};
            }
            return {shown(c.text), style};
        },
        c.look.as);
}

}  // namespace ostrel_tui::base
