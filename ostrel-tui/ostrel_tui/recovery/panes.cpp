/*
 * Draws the recovery view by splitting the area in three: the list on the left, a gap, and the
 * selected snapshot's rows on the right. The rows come ready made from `recovery_rows`, and a
 * message takes their place when there are none. What to draw is read from `app.recovery`, which
 * drawing leaves unchanged. Last, the range of rows drawn is reported to `recovery_presented`, the
 * step that later lets the snapshot be restored or copied.
 */
#include "ostrel_tui/recovery/panes.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/snapshots/labels.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/main_pane.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/recovery/ops.hpp"
#include "termkit/paragraph.hpp"

namespace ostrel_tui::recovery {

using draw::Frame;

namespace panes_cpp {

namespace i18n = ostrel_core::i18n;
using termkit::Line;
using termkit::Rect;
using termkit::Span;
using termkit::Style;

// Stops at 65535 instead of wrapping, so that an oversized value cannot turn into a small
// coordinate or size.
std::uint16_t u16(std::size_t v) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(v, 0xFFFF));
}

void wrapped(Frame& frame, Rect area, std::string_view text, const Style& style) {
    termkit::Paragraph p;
    p.text = termkit::Text(std::vector<Line>{Line(Span(std::string(text), style))});
    p.wrap = termkit::Wrap{.trim = true};
    p.render(area, frame.buf);
}

// The rows of the list pane from its `top` row, the selected one marked.
void list_rows(Frame& frame, Rect area, const std::vector<std::string>& rows, std::size_t sel, bool focused) {
    if (area.is_empty()) return;
    const std::size_t visible = area.height;
    // The list keeps no scroll of its own: its first row follows from the selection, which sits on
    // the last line once it is past the first screen. Row 12 in 10 lines starts the list at 3.
    const std::size_t first = sel >= visible ? sel - visible + 1 : 0;
    for (std::size_t i = first; i < rows.size() && i - first < visible; ++i) {
        const Rect row = area.row(u16(i - first));
        frame.buf.put(row.x, row.y, draw::cut(i18n::visible(rows[i]), row.width), look::plain(), row.width);
        // Set after the text, which is put in the plain style, and over the whole row, so the mark
        // reaches past a short name.
        if (i == sel) frame.buf.set_style(row, look::selected(focused));
    }
}

// Needs `app.recovery` to be set; `recovery` below checks that before it calls.
void list_pane(Frame& frame, const app::App& app, Rect area) {
    const views::Rec& rec = *app.recovery;
    const bool focused = app.focus == views::Focus::Main;
    if (!rec.snapshots) {
        std::vector<std::string> names;
        names.reserve(rec.entries.size());
        for (const auto& e : rec.entries) names.push_back(e.label);
        list_rows(frame, area, names, rec.entry, focused);
        return;
    }
    if (area.is_empty()) return;
    const std::string label = rec.selected() ? rec.selected()->label : std::string();
    frame.buf.put(area.x, area.y, draw::cut(i18n::fill("‹ {}", {i18n::visible(label)}), area.width),
                  look::bold(), area.width);
    // The file's label took the first line, so the list gets one line less. At height 1 nothing is
    // left, and `list_rows` returns at once.
    const Rect below{area.x, u16(area.y + 1u), area.width, u16(area.height > 0 ? area.height - 1u : 0u)};
    if (rec.snapshots->empty()) {
        if (!below.is_empty())
            frame.buf.put(below.x, below.y, draw::cut(i18n::tr("No snapshots."), below.width), look::dim(),
                          below.width);
        return;
    }
    std::vector<std::int64_t> times;
    times.reserve(rec.snapshots->size());
    for (const views::SnapAt& s : *rec.snapshots) times.push_back(s.first);
    // `rec.snap` marks the row by its index, which relies on one label for each snapshot in the
    // same order.
    list_rows(frame, below, ostrel_core::snapshots::snap_labels(times), rec.snap, focused);
}

}  // namespace panes_cpp

std::array<termkit::Rect, 3> recovery_panes(termkit::Rect main) {
    using panes_cpp::u16;
    termkit::Rect a{main.x, u16(main.y + 2u), main.width, u16(main.height >= 2 ? main.height - 2u : 0u)};
    if (main.height < 2) a.height = 0;
    if (main.width > 4) {
        a.x = u16(a.x + 1u);
        a.width = u16(a.width - 2u);
    }
    const std::size_t w = a.width;
    // For w = 78 the list is max(16, 26) = 26 wide and the rest 51. For w = 30 the 16 wins, for w
    // = 150 the limit of 40, and for w = 10 the list takes all 10.
    const std::size_t list = std::max(std::min<std::size_t>(16, w), std::min<std::size_t>(w / 3, 40));
    // Stays at 1 even when the list took the whole width, so this pane can then lie outside the
    // main pane; `recovery` cuts it back before drawing.
    const std::size_t rest = w > list + 1 ? w - list - 1 : 1;
    return {termkit::Rect{a.x, a.y, u16(list), a.height}, termkit::Rect{u16(a.x + list), a.y, 1, a.height},
            termkit::Rect{u16(a.x + list + 1), a.y, u16(rest), a.height}};
}

void recovery(Frame& frame, app::App& app, termkit::Rect area, bool presentable) {
    using namespace panes_cpp;
    if (!app.recovery) return;
    const Rect padded_area = draw::padded(area);
    if (app.recovery->entries.empty()) {
        const Rect below{padded_area.x, u16(padded_area.y + 2u), padded_area.width,
                         u16(padded_area.height > 2 ? padded_area.height - 2u : 0u)};
        wrapped(frame, below, i18n::tr("No snapshots yet. They are taken while you edit notes."),
                look::plain());
        return;
    }
    const std::array<Rect, 3> panes = recovery_panes(area);
    list_pane(frame, app, panes[0]);
    // The snapshot pane never draws past the main pane, however narrow.
    const Rect pane = panes[2].intersection(area);
    // Asks with the uncut width, as `scroll_room` in view.cpp does, so that scrolling and drawing
    // can share one cached set of rows.
    const std::shared_ptr<const views::RecRows> rows = recovery::recovery_rows(app, panes[2].width);
    if (!rows) {
        wrapped(frame, pane,
                app.recovery->snapshots ? i18n::tr("Choose a snapshot on the left.")
                                        : i18n::tr("Enter shows the snapshots of the file."),
                look::plain());
        return;
    }
    const std::size_t n = rows->lines.size();
    const std::size_t h = pane.height;
    // The stored scroll may be past the end when the rows became fewer or the pane taller. It is
    // limited for this frame and not written back: 50 rows in 20 lines start at 30 at most.
    const std::size_t first = std::min(app.recovery->scroll, n > h ? n - h : 0);
    const std::size_t end = std::min(n, first + h);
    for (std::size_t i = first; i < end; ++i)
        frame.buf.put_line(pane.x, u16(pane.y + (i - first)), rows->lines[i], pane.width);
    // A pane cut narrower than its rows were built for does not count as presented, since the ends
    // of the rows may not have been visible.
    if (presentable && pane.width == panes[2].width) recovery::recovery_presented(app, first, end);
}

}  // namespace ostrel_tui::recovery
