/*
 * Turns plain git data into styled terminal lines and renders them one screen row at a time. Both
 * draw functions treat their content as one virtual column of rows, work out which slice is on
 * screen, build a line for each row in it and hand that to `put`, which applies the selection
 * style. They differ in scrolling: the history derives its first row from the selection on every
 * call, while the change list takes it from the caller. No state is kept between calls.
 */
#include "ostrel_tui/git/panel.hpp"

#include <algorithm>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::git {

namespace panel_cpp {

using ostrel_core::git::Tone;
using ostrel_core::i18n::tr;
using ostrel_core::i18n::visible;
using termkit::Color;
using termkit::Line;
using termkit::Span;
using termkit::Style;

// `i` counts from the top of `area`, not from the top of the content, so callers subtract their
// first visible row before calling.
void put(draw::Frame& frame, termkit::Rect area, std::size_t i, Line line, bool selected, bool focused) {
    if (selected) line.style = look::selected(focused);
    frame.buf.render_line(area.row(static_cast<std::uint16_t>(i)), line);
}

// The last characters of a text that fit in `width` columns, or empty when not even one does.
std::string tail(std::string_view text, std::size_t width) {
    // Walks backwards one character at a time and stops at the first that does not fit:
    // "docs/notes" in 6 columns gives "/notes".
    std::size_t start = text.size(), cols = 0;
    while (start > 0) {
        std::size_t at = start - 1;
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        const std::size_t w = draw::columns(text.substr(at, start - at));
        if (cols + w > width) break;
        cols += w;
        start = at;
    }
    return std::string(text.substr(start));
}

}  // namespace panel_cpp

termkit::Style tone_style(ostrel_core::git::Tone tone, bool colours) {
    using namespace panel_cpp;
    switch (tone) {
        case Tone::Title:
            return look::bold();
        case Tone::Info:
            return look::dim();
        case Tone::Warn:
            return look::fg(Color::magenta, colours).added(termkit::Modifier::Bold);
    }
    // A tone without a case above keeps the default style.
    return {};
}

termkit::Style kind_style(std::uint8_t kind, bool colours) {
    using termkit::Color;
    switch (kind) {
        case 0:
            return look::fg(Color::green, colours);
        // Kinds 1 and 3 share a colour; only the letter in front of the name tells them apart.
        case 1:
        case 3:
            return look::fg(Color::yellow, colours);
        case 2:
            return look::fg(Color::red, colours);
        default:
            return look::fg(Color::magenta, colours);
    }
}

termkit::Line file_row(const ostrel_core::git::Changes::Entry& entry, std::size_t w, bool colours) {
    using namespace panel_cpp;
    const std::string name = visible(entry.path.file_name());
    std::string folder;
    if (entry.path.has_parent()) folder = visible(ostrel_core::paths::rel_str(entry.path.parent()));
    const std::size_t nw = draw::columns(name);
    if (!folder.empty()) {
        // The folder gets what the name leaves after 4 columns (letter, space and a gap of two),
        // but at least a third of the row. With w = 30 and a name of 10 columns that is 16; with a
        // name of 28 it is 10, and the name is cut instead.
        const std::size_t budget = std::max(w / 3, w > nw + 4 ? w - nw - 4 : 0);
        if (draw::columns(folder) > budget) {
            // One column of the budget goes to the ellipsis. When nothing fits beside it the
            // folder is dropped altogether, and the name gets its room below.
            const std::string kept = budget > 1 ? tail(folder, budget - 1) : std::string();
            folder = kept.empty() ? std::string() : "…" + kept;
        }
    }
    const std::size_t fw = draw::columns(folder);
    const std::size_t room = folder.empty() ? (w > 2 ? w - 2 : 0) : (w > fw + 4 ? w - (fw + 4) : 0);
    Line line;
    const std::string left = std::string(kind_letter(entry.kind)) + " " + draw::cut(name, room);
    const std::size_t lw = draw::columns(left);
    line.spans.emplace_back(left, kind_style(entry.kind, colours));
    if (!folder.empty()) {
        // The widths are unsigned, so the comparison keeps a very narrow row from wrapping round
        // to a huge padding.
        line.spans.emplace_back(std::string(w > lw + fw ? w - lw - fw : 0, ' '));
        line.spans.emplace_back(folder, look::dim());
    } else if (w > lw) {
        line.spans.emplace_back(std::string(w - lw, ' '));
    }
    return line;
}

void draw_history(draw::Frame& frame, const History& history, std::size_t selected, bool colours,
                  bool focused, termkit::Rect area) {
    using namespace panel_cpp;
    if (area.is_empty()) return;
    const std::size_t w = area.width, h = area.height;
    const std::size_t a = history.uncommitted() ? 1 : 0, c = history.commits.size(), k = history.lines.size();
    const bool last = history.more == 1 || history.more == 2;
    // A commit takes two rows, its summary and its details; the other parts take one row per line.
    const std::size_t rows = k + a + 2 * c + (last ? 1 : 0);
    const std::size_t entries = history.entries();
    // The selection counts entries, not rows, and the clamp keeps it valid when the list has
    // become shorter.
    const std::optional<std::size_t> sel =
        entries == 0 ? std::nullopt : std::optional(std::min(selected, entries - 1));
    // The first and the last row of the selected entry.
    std::size_t s = 0, s_end = 0;
    if (sel) {
        if (a == 1 && *sel == 0) {
            s = k;
            s_end = k + 1;
        } else if (*sel - a < c) {
            s = k + a + 2 * (*sel - a);
            s_end = s + 2;
        } else {
            s = rows - 1;
            s_end = rows;
        }
    }
    // Scrolls just far enough to show the selected commit's two rows and one more below, without
    // leaving blank rows at the end. With h = 10 and s = 12, 30 rows give first = 5, but 14 rows
    // give 4.
    const std::size_t first = std::min(s + 3 > h ? s + 3 - h : 0, rows > h ? rows - h : 0);
    for (std::size_t r = first; r < rows && r - first < h; ++r) {
        Line line;
        if (r < k) {
            line = Line(Span(draw::cut(visible(history.lines[r].second), w),
                             tone_style(history.lines[r].first, colours)));
        } else if (a == 1 && r == k) {
            const std::string text =
                std::string(kind_letter(history.kind)) + " " + std::string(tr("Uncommitted changes"));
            line = Line(Span(draw::cut(text, w), kind_style(history.kind, colours)));
        } else if (r - k - a < 2 * c) {
            // With k = 3 and a = 1, row 7 is offset 3: commit 1, and being odd, its detail row.
            const ostrel_core::git::Commit& commit = history.commits[(r - k - a) / 2];
            if ((r - k - a) % 2 == 0) {
                line = Line(Span(draw::cut(visible(commit.summary), w)));
            } else {
                const std::string text =
                    "  " + commit.date() + "  " + visible(commit.author) + "  " + visible(commit.short_id);
                line = Line(Span(draw::cut(text, w), look::dim()));
            }
        } else if (history.more == 1) {
            line = Line(Span(draw::cut(tr("Reading the history…"), w), look::dim()));
        } else {
            line = Line(Span(draw::cut(tr("Show more"), w), look::fg(Color::cyan, colours)));
        }
        put(frame, area, r - first, std::move(line), sel && r >= s && r < s_end, focused);
    }
}

void draw_changes(draw::Frame& frame, const GitLines& lines, const ostrel_core::git::Changes* changes,
                  std::size_t selected, bool colours, bool focused, termkit::Rect area) {
    using namespace panel_cpp;
    if (area.is_empty()) return;
    const std::size_t w = area.width, h = area.height, k = lines.lines.size();
    // Only the change list's rows on screen are made.
    std::vector<ChangeRow> list;
    std::size_t rows = k, list_first = 0;
    std::optional<std::size_t> sel_row;
    if (changes != nullptr && !changes->entries.empty()) {
        rows += change_row_count(*changes);
        // Rows of the change list already scrolled off the top. With k = 4, lines.first = 6 and h
        // = 10, this is 2 and the rows made are [2, 12), so screen row 0 is list[0].
        list_first = std::max(lines.first, k) - k;
        list = change_rows(*changes, list_first, lines.first + h > k ? lines.first + h - k : 0);
        // The index is turned into the row of a file, so a group heading is never highlighted. The
        // check for an empty list above keeps size() - 1 from wrapping.
        sel_row = k + row_of(*changes, std::min(selected, changes->entries.size() - 1));
    }
    for (std::size_t r = lines.first; r < rows && r - lines.first < h; ++r) {
        Line line;
        if (r < k) {
            const auto& [tone, text] = lines.lines[r];
            line = Line(Span(draw::cut(visible(text), w), tone_style(tone, colours)));
        } else if (const ChangeRow& row = list[r - k - list_first]; row.file == nullptr) {
            line.spans.emplace_back(draw::cut(tr(row.title), w), look::bold());
            const std::string count = "  " + std::to_string(row.count);
            const std::size_t used = line.width();
            // The count gets only the columns the title leaves, and is left out when there are
            // none.
            if (used < w) line.spans.emplace_back(draw::cut(count, w - used), look::dim());
        } else {
            line = file_row(*row.file, w, colours);
        }
        put(frame, area, r - lines.first, std::move(line), sel_row == r, focused);
    }
}

}  // namespace ostrel_tui::git
