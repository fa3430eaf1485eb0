// The main pane: the choice of what the current tab shows, and the reading page, the new-tab page (with no
// vault open, also shown when there is no tab), the unreadable banner and the cannot-show box. The editor is
// drawn in main_editor.cpp.
#include "ostrel_tui/draw/main_pane.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/names.hpp"
#include "ostrel_tui/draw/field.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/mark_ranges.hpp"
#include "ostrel_tui/draw/tabs.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "termkit/block.hpp"
#include "termkit/paragraph.hpp"
#include "termkit/scrollbar.hpp"

namespace ostrel_tui::draw {

namespace main_pane_cpp {

using ostrel_core::i18n::fill;
using ostrel_core::i18n::tr;
using ostrel_core::i18n::visible;
using termkit::Color;
using termkit::Line;
using termkit::Modifier;
using termkit::Rect;
using termkit::Span;
using termkit::Style;
using views::TabKind;

// Caps instead of wrapping: 70000 becomes 65535, where a bare cast would give 4464 and draw in the
// wrong place.
std::uint16_t u16(std::size_t v) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(v, 0xFFFF));
}

// The kinds that text_column may narrow to a centred 80 columns. Changes, File and Script tabs are
// left out and keep the full padded width, though reading_page draws them too.
bool reading_kind(TabKind kind) {
    return kind == TabKind::Note || kind == TabKind::Canvas || kind == TabKind::Output ||
           kind == TabKind::Agent;
}

void paragraph(Frame& frame, Rect area, std::vector<Line> lines, bool trim) {
    termkit::Paragraph p;
    p.text = termkit::Text(std::move(lines));
    p.wrap = termkit::Wrap{.trim = trim};
    p.render(area, frame.buf);
}

// The banner over the page of a file that could not be read whole; its one row.
void unreadable_banner(Frame& frame, const views::MainIn& in, Rect column) {
    const std::string text = fill(tr("“{}” could not be read. It is shown as far as it was read, and stays "
                                     "untouched: it cannot be edited."),
                                  {visible(in.tab->path)});
    paragraph(frame, column.row(0), {Line(Span(text, look::error(in.colours)))}, true);
}

// What the find line says when nothing was found: on a page that shows a file only in part, how much was
// searched. Of a file read in part only what was read is counted: its last line or row may be the one
// the reading stopped in, so the file may have no more of them.
std::string no_matches(const views::MainIn& in) {
    if (!in.page || !in.page->part) return std::string(tr("No matches."));
    const read::Part& part = *in.page->part;
    const std::string shown = ostrel_core::paths::thousands(part.shown);
    const std::string all = ostrel_core::paths::thousands(part.all);
    using ostrel_core::i18n::counted;
    // `all` is left out of these messages, since for a file read in part the total is not known.
    // The texts come as a singular and plural pair, chosen by part.shown.
    if (part.read_part) {
        return part.rows
                   ? counted(part.shown, shown, "No matches in the {} row shown of a file read in part",
                             "No matches in the {} rows shown of a file read in part")
                   : counted(part.shown, shown, "No matches in the {} line shown of a file read in part",
                             "No matches in the {} lines shown of a file read in part");
    }
    return fill(tr(part.rows ? "No matches in the {} rows shown; the file has {}"
                             : "No matches in the {} lines shown; the file has {}"),
                {shown, all});
}

// The find line in the last row of the column: the field, and the count at the right.
void find_line(Frame& frame, const views::MainIn& in, const views::FindShown& find, Rect row) {
    std::string count;
    // The given count goes before the size of the hit list, because that list may hold just a
    // stretch of the hits, starting at number `first`. With neither, the count is 0 and the line
    // says that nothing matched.
    const std::size_t n = find.count ? *find.count : find.hits ? find.hits->size() : 0;
    // An empty query shows neither a count nor the no-matches text.
    if (!find.field.text.empty()) {
        // `current` counts from zero: 2 of 12 hits reads "3 / 12". The cap keeps a `current`
        // beyond the hits in range, so 5 with 3 hits reads "3 / 3".
        count = n == 0 ? "  " + no_matches(in)
                       : "  " + std::to_string(std::min(find.current + 1, n)) + " / " + std::to_string(n);
    }
    // The count gets its columns first and the field takes the rest: "  3 / 12" is 8 columns, so a
    // row of 40 leaves the field 32. Capping at the row's width keeps that subtraction from going
    // below zero.
    const std::size_t cw = std::min<std::size_t>(columns(count), row.width);
    if (cw > 0) frame.buf.put(u16(row.right() - cw), row.y, count, look::dim(), u16(cw));
    const Rect field_area{row.x, row.y, u16(row.width - cw), 1};
    const Span label(fill("{} ", {std::string(tr("Find:"))}), look::fg(Color::cyan, in.colours));
    field(frame, in.colours, field_area, label, find.field, in.focused && !in.boxed);
}

// The selected item's stretches on each row, flagged current.
std::vector<read::Mark> selection_on(const read::Page& page, std::optional<std::size_t> selected,
                                     std::size_t row) {
    std::vector<read::Mark> out;
    // A selection past the page's links marks nothing.
    if (!selected || *selected >= page.links.size()) return out;
    // Works on a copy, so the page keeps its own order. Sorting by row lets lower_bound find the
    // first stretch on this row, and the loop stops at the first spot of another row.
    std::vector<read::Spot> spots = page.links[*selected].spots;
    std::ranges::sort(spots, {}, &read::Spot::row);
    auto it = std::ranges::lower_bound(spots, row, {}, &read::Spot::row);
    for (; it != spots.end() && it->row == row; ++it) out.push_back({it->start, it->end, true});
    // The sort by row says nothing of the order within a row, so the marks are put in order of
    // their start here.
    std::ranges::sort(out, {}, &read::Mark::start);
    return out;
}

// Draws the rows of the page that fit `column`, with the selection and find hits laid over them.
// `pane` is the wider area around the column and serves to place the scrollbar at its right edge.
void reading_page(Frame& frame, const views::MainIn& in, Rect pane, Rect column) {
    Rect rows_area = column;
    // Comes before the check for a page, so the find line is drawn even when there is none. The
    // last row is taken from the rows area, which can leave it with no height at all; the code
    // below then draws no rows.
    if (in.find && column.height > 0) {
        find_line(frame, in, *in.find, column.row(u16(column.height - 1)));
        rows_area.height = u16(column.height - 1);
    }
    if (!in.page) return;
    const read::Page& page = *in.page;
    const std::size_t visible_rows = rows_area.height, n = page.rows.size();
    // Holds the last page full: with 100 rows, 30 of them visible, a top of 90 becomes 70. A page
    // that fits starts at 0. The model's own top is left as it was.
    const std::size_t top = std::min(in.top, n > visible_rows ? n - visible_rows : 0);
    const std::size_t end = std::min(top + visible_rows, n);
    std::vector<std::vector<read::Mark>> hits;
    if (in.find && in.find->hits && !in.find->hits->empty()) {
        // Turns the number among all hits into an index into this list: with first 40 and current
        // 42 it is 2. A current hit before the list's start gives none, where the unsigned
        // subtraction would wrap.
        const std::optional<std::size_t> current = in.find->current >= in.find->first
                                                       ? std::optional(in.find->current - in.find->first)
                                                       : std::nullopt;
        // The result is indexed from `top`, so row r has its marks at r - top.
        hits = read::marks(*in.find->hits, current, top, end);
    }
    const Style reversed = Style{}.added(Modifier::Reversed);
    // A page of a file's changes has its rows made now, for the visible range only.
    std::vector<Line> made;
    if (page.diff && in.diff_rows) made = in.diff_rows(top, end);
    // `made` starts at row `top`, not at row 0. Rows it does not cover come from page.rows, which
    // is also the case when it is empty.
    auto row_of = [&](std::size_t r) -> Line { return r - top < made.size() ? made[r - top] : page.rows[r]; };
    for (std::size_t r = top; r < end; ++r) {
        const std::vector<read::Mark> sel = selection_on(page, in.selected, r);
        // `hits` stays empty when there is no find or nothing was found, so the index is checked
        // before use.
        const std::vector<read::Mark>* row_hits = r - top < hits.size() ? &hits[r - top] : nullptr;
        const bool has_hits = row_hits != nullptr && !row_hits->empty();
        const std::uint16_t y = u16(rows_area.y + (r - top));
        if (sel.empty() && !has_hits) {
            frame.buf.put_line(rows_area.x, y, row_of(r), rows_area.width);
            continue;
        }
        // The selection goes on first and the hits over the line it gives, so a hit inside a
        // selected link is marked last. Both styles are the same for the selection because
        // selection_on flags each of its marks as current.
        Line line = sel.empty() ? row_of(r) : mark_ranges(row_of(r), sel, reversed, reversed);
        if (has_hits) line = mark_ranges(line, *row_hits, look::marked(in.colours), reversed);
        frame.buf.put_line(rows_area.x, y, line, rows_area.width);
    }
    // A bar is drawn when some rows do not fit. For 100 rows with 30 visible it gets 70, the
    // largest top the clamp above allows, so a top of 70 is the end of the page. It stands in the
    // pane's last column, which the padding keeps free of text in a pane wider than 4.
    if (n > visible_rows && visible_rows > 0 && pane.width > 0) {
        termkit::Scrollbar bar;
        bar.style = look::dim();
        const Rect strip{u16(pane.right() - 1), rows_area.y, 1, u16(visible_rows)};
        bar.render(strip, frame.buf, {n - visible_rows, top, visible_rows});
    }
}

void new_tab(Frame& frame, const views::MainIn& in, Rect area) {
    // The text starts one row down, so a single row has no room for it; this also keeps the height
    // below from wrapping.
    if (area.height < 2) return;
    const Rect below{area.x, u16(area.y + 1), area.width, u16(area.height - 1)};
    std::vector<Line> lines;
    if (in.vault_open) {
        lines = {Line(Span(std::string(tr("New tab")), look::bold())), Line(""),
                 Line(std::string(tr("Open a note from the file tree: Tab to go there, Enter to open."))),
                 Line(Span(std::string(tr("? shows the keys.")), look::dim()))};
    } else {
        const Style cyan = look::fg(Color::cyan, in.colours);
        lines = {Line(Span(std::string(tr("No vault is open.")), look::bold())), Line(""),
                 Line(std::string(tr("Start the terminal app with a vault folder:"))),
                 Line(Span("  quondel-tui <folder>", cyan)), Line(Span("  quondel --tui <folder>", cyan))};
        if (!in.known_vaults.empty()) {
            lines.emplace_back("");
            lines.emplace_back(std::string(tr("Known vaults:")));
            for (const std::string& v : in.known_vaults)
                lines.emplace_back(Span("  " + visible(v), look::dim()));
        }
    }
    paragraph(frame, below, std::move(lines), false);
}

// What the box names the tab by: a file's path, a web page's address, the graph view's title.
std::string title_of(const views::Tab& tab) {
    if (views::shows_file(tab.kind)) return tab.path;
    if (tab.kind == TabKind::Web) return tab.path.empty() ? tab.title : tab.path;
    if (tab.kind == TabKind::Graph) return tab.title;
    return {};
}

// Draws a box with the tab's kind and title, a file's size and time when known, and the advice to
// open it in the window. It reads in.tab without a check, so the caller must have a tab; `main`
// returns earlier when there is none.
void cannot_show(Frame& frame, const views::MainIn& in, Rect area) {
    const views::Tab& tab = *in.tab;
    const bool facts = in.facts && views::shows_file(tab.kind);
    const std::size_t w = area.width, h = area.height;
    // Two columns stay free on each side up to a width of 64: an area of 100 gives 64, one of 50
    // gives 46. At 4 or less the width is 0 and the empty box ends the drawing below.
    const std::size_t bw = std::min<std::size_t>(w > 4 ? w - 4 : 0, 64);
    const std::size_t bh = std::min<std::size_t>(facts ? 10 : 9, h);
    // Centred across, but with a third of the free height above it: a box of 9 in 30 rows starts 7
    // rows down.
    const Rect box{u16(area.x + (w - bw) / 2), u16(area.y + (h - bh) / 3), u16(bw), u16(bh)};
    if (box.is_empty()) return;
    termkit::Block block;
    block.border_style = look::dim();
    block.render(box, frame.buf);
    std::vector<Line> lines;
    const Style label = look::fg(Color::yellow, in.colours).added(Modifier::Bold | Modifier::Dim);
    lines.emplace_back(Span(fill("▢ {}", {std::string(tr(kind_of(tab)))}), label));
    lines.emplace_back(visible(title_of(tab)));
    if (facts) {
        const std::string size = ostrel_core::content::size_text(in.facts->size);
        // The time may be missing even when the size is known; the size then stands alone, without
        // the dot.
        lines.emplace_back(
            Span(in.facts->modified ? fill("{} · {}", {size, *in.facts->modified}) : size, look::dim()));
    }
    lines.emplace_back("");
    lines.emplace_back(std::string(tr("The terminal cannot show this yet.")));
    lines.emplace_back(Span(std::string(tr("Open it in the window: quondel without --tui.")), look::dim()));
    paragraph(frame, block.inner(box), std::move(lines), false);
}

void recovery_title(Frame& frame, const views::MainIn& in, Rect area) {
    if (area.is_empty()) return;
    Line line;
    line.spans.emplace_back(std::string(tr("File recovery")),
                            look::fg(Color::magenta, in.colours).added(Modifier::Bold));
    line.spans.emplace_back(
        fill("   {}",
             {std::string(tr("Esc closes · Enter opens · h back · r restore · y copy · D changes"))}),
        look::dim());
    frame.buf.put_line(area.x, area.y, line, area.width);
}

}  // namespace main_pane_cpp

// Takes one column off each side, so 80 becomes 78. An area of 4 columns or fewer is kept whole,
// since it has none to spare.
termkit::Rect padded(termkit::Rect area) {
    if (area.width <= 4) return area;
    return {static_cast<std::uint16_t>(area.x + 1), area.y, static_cast<std::uint16_t>(area.width - 2),
            area.height};
}

// Where the text of a tab stands: the padded area, or 80 columns centred in it for a reading kind
// with `readable` set. An area of 120 pads to 118, and the column starts 19 further in. The editor
// takes its column from here too, so a note keeps its place between reading and editing.
termkit::Rect text_column(termkit::Rect area, const views::MainIn& in) {
    const termkit::Rect p = padded(area);
    if (!in.readable || in.tab == nullptr || !main_pane_cpp::reading_kind(in.tab->kind) || p.width < 81)
        return p;
    return {static_cast<std::uint16_t>(p.x + (p.width - 80) / 2), p.y, 80, p.height};
}

// Draws the main pane by the first case that holds: file recovery, no tab, then the tab's kind.
// The order matters, as everything after the null check reads the tab.
void main(Frame& frame, const views::MainIn& in, termkit::Rect area) {
    using namespace main_pane_cpp;
    // Clipped to the buffer first, so that the areas worked out below start from one that lies
    // inside it.
    area = area.intersection(frame.buf.area());
    if (area.is_empty()) return;
    if (in.recovery_open) {
        recovery_title(frame, in, padded(area));
        // The painter gets the whole area, the title's row included, and runs after the title is
        // drawn.
        if (in.recovery) in.recovery(frame, area);
        return;
    }
    if (in.tab == nullptr) {
        // No tab at all: on a first start with no folder, where no vault is open either, the pane still
        // tells how to open one.
        if (!in.vault_open) new_tab(frame, in, padded(area));
        return;
    }
    const views::Tab& tab = *in.tab;
    const Rect column = text_column(area, in);
    switch (tab.kind) {
        case TabKind::Note:
        case TabKind::Script:
            if (in.editor != nullptr) {
                // Gets the whole area rather than `column`, because editor_pane calls text_column
                // itself and would otherwise pad twice.
                editor_pane(frame, in, *in.editor, area);
                return;
            }
            if (in.unreadable) {
                unreadable_banner(frame, in, column);
                // One row for the banner and one blank below it. The cap keeps a pane one row high
                // from wrapping; the page then gets a height of 0. `area` and `column` have the
                // same top and height, so one value serves both.
                const std::uint16_t down = std::min<std::uint16_t>(2, column.height);
                reading_page(frame, in, {area.x, u16(area.y + down), area.width, u16(area.height - down)},
                             {column.x, u16(column.y + down), column.width, u16(column.height - down)});
                return;
            }
            reading_page(frame, in, area, column);
            return;
        case TabKind::Canvas:
        case TabKind::Output:
        case TabKind::Changes:
        case TabKind::Agent:
            reading_page(frame, in, area, column);
            return;
        case TabKind::File:
            if (in.file_shown) {
                reading_page(frame, in, area, column);
            } else {
                cannot_show(frame, in, area);
            }
            return;
        case TabKind::Base:
            // Without a painter for the base, the tab falls back to the box.
            if (in.base) {
                in.base(frame, padded(area));
            } else {
                cannot_show(frame, in, area);
            }
            return;
        case TabKind::New:
            new_tab(frame, in, padded(area));
            return;
        case TabKind::Graph:
        case TabKind::Web:
            cannot_show(frame, in, area);
            return;
    }
}

}  // namespace ostrel_tui::draw
