/*
 * Draws the requested rows of a diff page from the index and the file diff, keeping nothing
 * between calls. diff_lines splits the range into head rows, which are copied, diff rows, which go
 * to side_by_side or one_column, and blank rows past the end. Both drawers take their column
 * widths from the index, because its stretches were wrapped for exactly those. Positions from the
 * index are checked against the diff before use, since the two may no longer match.
 */
#include "ostrel_tui/git/diff_lines.hpp"

#include <algorithm>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/look/look.hpp"

namespace ostrel_tui::git {

namespace diff_lines_cpp {

using ostrel_core::git::DiffLine;
using ostrel_core::git::DiffPair;
using ostrel_core::git::DiffRow;
using ostrel_core::git::FileDiff;
using termkit::Line;
using termkit::Span;
using termkit::Style;

// A number right-aligned in n − 1 columns and a space; n spaces without one.
std::string number(std::optional<std::uint32_t> no, std::size_t n) {
    // With n = 5, 42 becomes two spaces, "42" and a space. A number with more than n − 1 digits is
    // not cut and makes the field wider.
    if (!no) return std::string(n, ' ');
    std::string digits = std::to_string(*no);
    const std::size_t w = n > 0 ? n - 1 : 0;
    if (digits.size() < w) digits.insert(0, w - digits.size(), ' ');
    return digits + ' ';
}

// The bytes of a stretch, clamped to the text in case the line is now shorter than when it was
// indexed. start is clamped first because std::clamp needs its lower bound not to exceed the
// upper. The result is a view, so the text must outlive it.
std::string_view piece(const std::string& text, const Seg& seg) {
    const std::size_t start = std::min<std::size_t>(seg.start, text.size());
    const std::size_t end = std::clamp<std::size_t>(seg.end, start, text.size());
    return std::string_view(text).substr(start, end - start);
}

// Used by one_column; half colours by side instead. Other origins keep the default style.
Style origin_style(DiffLine::Origin origin, bool colours) {
    if (origin == DiffLine::Added) return look::fg(termkit::Color::green, colours);
    if (origin == DiffLine::Removed) return look::fg(termkit::Color::red, colours);
    return {};
}

// The text of a segment as shown, padded with spaces to m columns (cut when wider, which a segment of a
// character wider than m is).
std::string padded(std::string_view text, std::size_t m) {
    // Measured after conversion, since a tab is one byte but four columns. Returning early when w
    // > m also keeps m - w from wrapping round.
    std::string s = shown(text);
    const std::size_t w = draw::columns(s);
    if (w > m) return draw::cut(s, m);
    s.append(m - w, ' ');
    return s;
}

std::string no_newline() {
    return std::string(ostrel_core::i18n::tr("No newline at end of file"));
}

// A header is cut to the page width, not wrapped, because index_diff gives it a single screen row.
Line header(const DiffIndex& x, const FileDiff& d, std::size_t h) {
    if (h >= d.headers.size()) return {};
    return Line(Span(draw::cut(shown(d.headers[h]), x.width), look::dim()));
}

// Lays out a row as the old number, the new number, a two-column sign and the text, which is the
// 2n + 2 columns index_diff takes off the width.
Line one_column(const DiffIndex& x, const FileDiff& d, const At& at, bool colours) {
    if (at.row >= d.rows.size()) return {};
    const DiffRow& r = d.rows[at.row];
    switch (r.kind) {
        case DiffRow::Header:
            return header(x, d, r.index);
        case DiffRow::Marker:
            // Indented by the number fields and the sign, so the note starts in the text column.
            return Line(
                std::vector<Span>{Span(std::string(2 * x.n + 2, ' ')), Span(no_newline(), look::dim())});
        case DiffRow::Line:
            break;
    }
    if (r.index >= d.lines.size()) return {};
    const DiffLine& l = d.lines[r.index];
    Line line;
    if (at.first) {
        line.spans.emplace_back(number(l.old_no, x.n) + number(l.new_no, x.n), look::dim());
    } else {
        // A wrapped line shows its numbers and sign on its first row only; blanks of the same
        // width keep the later rows aligned.
        line.spans.emplace_back(std::string(2 * x.n, ' '), look::dim());
    }
    const Style style = origin_style(l.origin, colours);
    std::string text = !at.first                       ? "  "
                       : l.origin == DiffLine::Added   ? "+ "
                       : l.origin == DiffLine::Removed ? "- "
                                                       : "  ";
    // The text is not padded, as nothing is drawn to its right.
    if (at.left) text += shown(piece(l.text, *at.left));
    line.spans.emplace_back(std::move(text), style);
    return line;
}

// One half of a side-by-side line pair.
void half(Line& line, const DiffIndex& x, const FileDiff& d, std::optional<std::size_t> index,
          const std::optional<Seg>& seg, bool first, bool left, bool colours) {
    // A side without a line, or with fewer wrapped rows than the other, is still filled to n + m
    // columns; otherwise the bar and the right half would shift left.
    if (!index || *index >= d.lines.size() || !seg) {
        line.spans.emplace_back(std::string(x.n + x.m, ' '));
        return;
    }
    const DiffLine& l = d.lines[*index];
    const std::optional<std::uint32_t> no = left ? l.old_no : l.new_no;
    line.spans.emplace_back(first ? number(no, x.n) : std::string(x.n, ' '), look::dim());
    // A line that is not context takes its colour from the side it stands on: red left, green
    // right.
    const Style style = l.origin == DiffLine::Context ? Style{}
                        : left                        ? look::fg(termkit::Color::red, colours)
                                                      : look::fg(termkit::Color::green, colours);
    line.spans.emplace_back(padded(piece(l.text, *seg), x.m), style);
}

// Both branches fill n + m columns, as half does, so the bar stays in line.
void marker_half(Line& line, const DiffIndex& x, bool mark) {
    line.spans.emplace_back(std::string(x.n, ' '));
    if (mark) {
        const std::string text = draw::cut(no_newline(), x.m);
        line.spans.emplace_back(text, look::dim());
        // The translated note varies in width, so the rest is measured. The min keeps the
        // subtraction from going below zero.
        line.spans.emplace_back(std::string(x.m - std::min(x.m, draw::columns(text)), ' '));
    } else {
        line.spans.emplace_back(std::string(x.m, ' '));
    }
}

Line side_by_side(const DiffIndex& x, const FileDiff& d, const At& at, bool colours) {
    if (at.row >= d.pairs.size()) return {};
    const DiffPair& p = d.pairs[at.row];
    // Returned before the bar is added: a header runs across both halves.
    if (p.kind == DiffPair::Header) return header(x, d, p.header);
    Line line;
    // These are the 3 columns index_diff sets aside before halving the width.
    const Span bar(" │ ", look::dim());
    if (p.kind == DiffPair::Marker) {
        marker_half(line, x, p.left_mark);
        line.spans.push_back(bar);
        marker_half(line, x, p.right_mark);
        return line;
    }
    half(line, x, d, p.left, at.left, at.first, true, colours);
    line.spans.push_back(bar);
    half(line, x, d, p.right, at.right, at.first, false, colours);
    return line;
}

}  // namespace diff_lines_cpp

std::vector<termkit::Line> diff_lines(const DiffIndex& index, const ostrel_core::git::FileDiff& diff,
                                      bool colours, const read::RowList& head, std::size_t first,
                                      std::size_t end) {
    using namespace diff_lines_cpp;
    std::vector<Line> out;
    // An end before first would wrap round in the subtraction and ask for a huge reserve.
    out.reserve(end > first ? end - first : 0);
    for (std::size_t r = first; r < end; ++r) {
        if (r < index.head) {
            // When head is shorter than index.head, blank lines fill the gap, so the diff part
            // still starts at the row the index expects.
            out.push_back(r < head.size() ? head[r] : Line{});
        } else if (r - index.head >= index.at.size()) {
            out.emplace_back();
        } else {
            const At& at = index.at[r - index.head];
            // The layout comes from the index, not from the current setting, because m was worked
            // out for it.
            out.push_back(index.side ? side_by_side(index, diff, at, colours)
                                     : one_column(index, diff, at, colours));
        }
    }
    return out;
}

}  // namespace ostrel_tui::git
