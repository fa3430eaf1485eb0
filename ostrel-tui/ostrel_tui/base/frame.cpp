/*
 * Turns a made base table into styled lines. The frame function first settles which columns are
 * shown and how wide, and writes the head: views, type note, errors, column names and rule.
 * Frame::lines then draws a stretch of the body with those same columns and widths, so it needs
 * the frame built before it from the same table. The embedded form runs both steps over the whole
 * table with all columns fitted in, and notes which line holds which row.
 */
#include "ostrel_tui/base/frame.hpp"

#include <algorithm>
#include <string_view>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/base/cut.hpp"

namespace ostrel_tui::base {

namespace table = ostrel_core::bases::table;
using termkit::Color;
using termkit::Line;
using termkit::Modifier;
using termkit::Span;
using termkit::Style;

namespace frame_cpp {

// The widest a column gets, in display columns, however long its texts are.
constexpr std::size_t kMaxColumn = 30;

Style with(Modifier m) {
    Style s;
    s.add = m;
    return s;
}

// Without colours, reversed video takes the place of the red ground, so errors still stand out.
Style error_style(bool colours) {
    Style s;
    if (colours) {
        s.fg = Color::white;
        s.bg = Color::red;
        s.add = Modifier::Bold;
    } else {
        s.add = Modifier::Bold | Modifier(Modifier::Reversed);
    }
    return s;
}

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

Line views_line(const table::Table& t, std::size_t w) {
    Line line;
    const Style dim = with(Modifier::Dim);
    for (std::size_t i = 0; i < t.views.size(); ++i) {
        if (i > 0) line.spans.emplace_back(" · ", dim);
        if (i == t.view) {
            line.spans.emplace_back(" " + shown(t.views[i]) + " ",
                                    with(Modifier::Bold | Modifier(Modifier::Reversed)));
        } else {
            line.spans.emplace_back(shown(t.views[i]), dim);
        }
    }
    // Cut as a whole, so with many views the later ones fall off the end, the current one
    // included.
    return cut_line(line, w);
}

// The dim note of a view the terminal shows as a table; none for other types.
std::optional<Line> type_note(std::string_view type, bool colours, std::size_t w) {
    using ostrel_core::i18n::tr;
    Style dim = with(Modifier::Dim);
    std::string_view text;
    if (type == "kanban") {
        text = tr("Kanban view, shown as a table by its groups.");
    } else if (type == "list") {
        text = tr("List view, shown as a table.");
    } else if (type == "cards") {
        text = tr("Cards view, shown as a table.");
    } else if (type == "map") {
        text = tr("▢ Map view: the map is not shown in the terminal. Its rows:");
        if (colours) dim.fg = Color::yellow;
    } else {
        return std::nullopt;
    }
    return Line(Span(cut(text, w), dim));
}

// Shows whole columns from first_column on, for a table scrolled sideways. There has to be at
// least one column, since count - 1 would wrap at 0; frame returns before calling this for a table
// without heads.
void columns_from(Frame& f, const Layout& layout, std::size_t first_column) {
    const std::size_t last = f.count - 1;
    const std::size_t first = std::min(first_column, last);
    f.columns.push_back(first);
    // The first column is also held to the frame's width, so one column is shown however narrow
    // the frame is.
    f.widths.push_back(std::min({layout.widths[first], f.width, kMaxColumn}));
    std::size_t sum = f.widths.back();
    for (std::size_t c = first + 1; c < f.count; ++c) {
        // Widths so far plus 3 for each separator, the one before this column included. In a frame
        // of 40 with columns of 10, 20 and 15, the second ends at 13 + 20 = 33 and fits; the third
        // would end at 36 + 15 = 51, so it is left out.
        const std::size_t s = sum + 3 * f.columns.size();
        const std::size_t w = std::min(layout.widths[c], kMaxColumn);
        if (s + w > f.width) break;
        f.columns.push_back(c);
        f.widths.push_back(w);
        sum += w;
    }
    f.first = first;
    f.end = f.columns.back() + 1;
}

// Shows every column at once, narrowing them where the frame is too small instead of leaving some
// out. Like columns_from it needs at least one column.
void columns_fitted(Frame& f, const Layout& layout) {
    const std::size_t n = f.count;
    std::size_t sum = 0;
    for (std::size_t c = 0; c < n; ++c) {
        f.columns.push_back(c);
        f.widths.push_back(std::min(layout.widths[c], kMaxColumn));
        sum += f.widths.back();
    }
    const std::size_t gaps = 3 * (n - 1);
    // What the cells may take once the separators are paid for, but not less than 3 for each
    // column. A frame of 20 with three columns has gaps of 6 and a target of 14; a frame of 10
    // would leave 4, so the target is 9.
    const std::size_t target = std::max(f.width > gaps ? f.width - gaps : 0, 3 * n);
    while (sum > target) {
        std::size_t widest = 0;
        for (std::size_t c = 1; c < n; ++c) {
            // Ties go to the column furthest right. Widths 10, 4 and 6 with a target of 14 shrink
            // the first to 6, then the third to 5, then the first to 5, ending at 5, 4 and 5.
            if (f.widths[c] >= f.widths[widest]) widest = c;
        }
        if (f.widths[widest] < 4) break;
        --f.widths[widest];
        --sum;
    }
    f.first = 0;
    f.end = n;
}

}  // namespace frame_cpp

// Cells are cut and then padded to their exact widths, so the separators of head, rows and
// summaries stand under each other. Surplus widths or cells are ignored.
Line Frame::row_line(std::span<const std::size_t> widths,
                     std::span<const std::pair<std::string, termkit::Style>> cells) {
    Line line;
    const Style dim = frame_cpp::with(Modifier::Dim);
    const std::size_t n = std::min(widths.size(), cells.size());
    line.spans.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) line.spans.emplace_back(" │ ", dim);
        std::string text = cut(cells[i].first, widths[i]);
        // Measured again after the cut, because a cut before a wide cluster can leave the text
        // narrower than its column.
        const std::size_t w = ostrel_tui::base::width(text);
        if (w < widths[i]) text.append(widths[i] - w, ' ');
        line.spans.emplace_back(std::move(text), cells[i].second);
    }
    return line;
}

Frame frame(const Made& made, bool colours, std::size_t width, std::size_t first_column, bool fit_all) {
    using namespace frame_cpp;
    const table::Table& t = made.table;
    Frame f;
    // Widths below 5 are all treated as 4, so even a width of 0 gives a small frame.
    f.width = width < 5 ? 4 : width;
    f.count = t.heads.size();
    if (!t.views.empty()) f.head.push_back(views_line(t, f.width));
    if (std::optional<Line> note = type_note(t.view_type, colours, f.width))
        f.head.push_back(std::move(*note));
    // At most three errors are shown, so they can't push the table out of sight.
    for (std::size_t i = 0; i < t.errors.size() && i < 3; ++i) {
        const std::string text = ostrel_core::i18n::fill("⚠ {}", {shown(t.errors[i])});
        f.head.emplace_back(Span(cut(text, f.width), error_style(colours)));
    }
    // A table without columns keeps its views, note and errors but gets no heads and no rule; this
    // also guards the column functions, which subtract 1 from the count.
    if (f.count == 0) return f;
    if (fit_all) {
        columns_fitted(f, made.layout);
    } else {
        columns_from(f, made.layout, first_column);
    }
    std::vector<std::pair<std::string, Style>> heads;
    heads.reserve(f.columns.size());
    for (const std::size_t c : f.columns)
        heads.emplace_back(shown(t.heads[c]), with(Modifier::Bold | Modifier(Modifier::Dim)));
    f.head.push_back(Frame::row_line(f.widths, heads));
    std::string rule;
    for (std::size_t i = 0; i < f.widths.size(); ++i) {
        // Three columns wide like the separator of the rows, so each cross falls under a bar:
        // widths 3 and 2 give a rule of 8.
        if (i > 0) rule += "─┼─";
        rule += repeat("─", f.widths[i]);
    }
    f.head.emplace_back(Span(std::move(rule), with(Modifier::Dim)));
    return f;
}

std::vector<Line> Frame::lines(const Made& made, bool colours, std::size_t first, std::size_t end,
                               bool selected, std::size_t row) const {
    using ostrel_core::i18n::tr;
    const table::Table& t = made.table;
    const std::vector<BodyLine>& body = made.layout.lines;
    // Callers may ask past the end of the body; an empty or reversed range gives no lines.
    end = std::min(end, body.size());
    std::vector<Line> out;
    if (first >= end) return out;
    out.reserve(end - first);
    const Style dim = frame_cpp::with(Modifier::Dim);
    std::vector<std::pair<std::string, Style>> cells;
    for (std::size_t i = first; i < end; ++i) {
        const BodyLine& b = body[i];
        switch (b.kind) {
            case BodyLine::Kind::Heading: {
                const table::Part& part = t.parts[b.group];
                Line line;
                line.spans.emplace_back("▾ ");
                line.spans.emplace_back(shown(part.title.value_or("")), frame_cpp::with(Modifier::Bold));
                // The number of rows in the group, followed by those of its summaries that are
                // present.
                std::string rest = "  " + std::to_string(part.rows.size());
                for (const auto& s : part.summaries) {
                    if (s) rest += "  " + shown(*s);
                }
                line.spans.emplace_back(std::move(rest), dim);
                out.push_back(cut_line(line, width));
                break;
            }
            case BodyLine::Kind::Row: {
                const table::Row& r = t.parts[b.group].rows[b.row];
                cells.clear();
                for (const std::size_t c : columns) {
                    if (c < r.cells.size()) {
                        cells.push_back(cell(r.cells[c], colours));
                    } else {
                        // A row with fewer cells than the table has columns gets blanks here, so
                        // the columns after it stay in place.
                        cells.emplace_back(std::string(), Style{});
                    }
                }
                Line line = row_line(widths, cells);
                if (selected && b.result == row) {
                    // The reversal is added to each span, separators included, so the selection
                    // runs across the whole row and the cells keep their own styles.
                    for (Span& s : line.spans) s.style.add = s.style.add | Modifier(Modifier::Reversed);
                }
                out.push_back(std::move(line));
                break;
            }
            case BodyLine::Kind::Summary: {
                const table::Part& part = t.parts[b.group];
                cells.clear();
                for (const std::size_t c : columns) {
                    // A column without a summary still gets an empty cell, which keeps the others
                    // under their columns.
                    const bool has = c < part.summaries.size() && part.summaries[c];
                    cells.emplace_back(has ? shown(*part.summaries[c]) : std::string(), dim);
                }
                out.push_back(row_line(widths, cells));
                break;
            }
            case BodyLine::Kind::NoResults:
                out.emplace_back(Span(std::string(tr("No results")), dim));
                break;
        }
    }
    return out;
}

// Draws the whole table at once, without scrolling or a selection, and pairs the line of each row
// with that row's key.
Embedded embedded(const Made& made, bool colours, std::size_t width) {
    const Frame f = frame(made, colours, width, 0, true);
    Embedded out;
    out.lines = f.head;
    std::vector<Line> body = f.lines(made, colours, 0, made.layout.lines.size(), false, 0);
    out.lines.insert(out.lines.end(), std::make_move_iterator(body.begin()),
                     std::make_move_iterator(body.end()));
    const std::vector<BodyLine>& lines = made.layout.lines;
    for (const std::size_t at : made.layout.row_lines) {
        const BodyLine& b = lines[at];
        if (b.kind != BodyLine::Kind::Row) continue;
        out.rows.emplace_back(at + f.head.size(), made.table.parts[b.group].rows[b.row].key);
    }
    return out;
}

}  // namespace ostrel_tui::base
