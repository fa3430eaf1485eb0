/*
 * Prepares one line for drawing by deciding a style for each character and joining neighbours of
 * equal style into spans. Selections and highlights share one range test, in which both ends are
 * included and may come in either order. The column lookup works on such spans and has to see them
 * before tabs are replaced, since it counts a tab as one character.
 */
#include "tevrol/view/internal.hpp"

#include <algorithm>

#include "tevrol/helper/unicode.hpp"
#include "tevrol/view/line_wrapper.hpp"

namespace tevrol::view::internal {

bool covers(const state::Selection& sel, std::size_t row, std::size_t col) {
    if (sel.line_mode)
        return row >= std::min(sel.start.row, sel.end.row) && row <= std::max(sel.start.row, sel.end.row);
    const Position a = std::min(sel.start, sel.end), b = std::max(sel.start, sel.end);
    if (row < a.row || row > b.row) return false;
    // A range from (2, 5) to (4, 3) covers row 2 from column 5 on, all of row 3, and row 4 up to
    // column 3.
    if (a.row == b.row) return col >= a.col && col <= b.col;
    if (row == a.row) return col >= a.col;
    if (row == b.row) return col <= b.col;
    return true;
}

namespace {

bool covered_by(const state::Highlight& h, std::size_t row, std::size_t col) {
    return covers(state::Selection{std::nullopt, h.start, h.end, false}, row, col);
}

}  // namespace

std::vector<termkit::Span> line_into_spans_with_selections(const Line& line,
                                                           const std::vector<state::Selection>& selections,
                                                           const std::vector<state::Highlight>& highlights,
                                                           std::size_t row, std::size_t skip,
                                                           const termkit::Style& base,
                                                           const termkit::Style& selection_style) {
    // Only the highlights that reach this row are looked at per character, in their order.
    std::vector<const state::Highlight*> here;
    for (const auto& h : highlights) {
        const Position a = std::min(h.start, h.end), b = std::max(h.start, h.end);
        if (a.row <= row && row <= b.row) here.push_back(&h);
    }
    std::vector<termkit::Span> out;
    // Columns stay those of the whole line, so the range tests need no shift; a `skip` at or past
    // the end yields no spans.
    for (std::size_t c = skip; c < line.size(); ++c) {
        const termkit::Style* style = &base;
        if (std::any_of(selections.begin(), selections.end(),
                        [&](const auto& s) { return covers(s, row, c); })) {
            style = &selection_style;
        } else {
            for (const auto* h : here) {
                if (covered_by(*h, row, c)) {
                    // Stopping at the first match gives earlier highlights in the list precedence
                    // over later ones.
                    style = &h->style;
                    break;
                }
            }
        }
        // A new span starts only where the style changes: "abcd" with columns 1 and 2 selected
        // becomes "a", "bc" and "d".
        if (out.empty() || !(out.back().style == *style)) out.emplace_back(std::string(), *style);
        helper::append_utf8(out.back().text, line[c]);
    }
    return out;
}

std::size_t find_position_in_spans(const std::vector<termkit::Span>& spans, std::size_t col,
                                   std::size_t tab_width) {
    std::size_t x = 0, seen = 0;
    for (const auto& s : spans) {
        for (char32_t c : helper::to_u32(s.text)) {
            // `col` counts from the first character in the spans, so a skipped part of the line
            // must be subtracted beforehand. For "a", tab, "b" with tab width 4, column 2 gives 1
            // + 4 = 5.
            if (seen++ == col) return x;
            x += display_width(c, tab_width);
        }
    }
    // A column at or past the end gets the full width, the cell after the last character.
    return x;
}

}  // namespace tevrol::view::internal

namespace tevrol::helper {

termkit::Span replace_tabs_in_span(const termkit::Span& span, std::size_t tab_width) {
    termkit::Span out(std::string(), span.style);
    // Going byte by byte is enough, as a tab byte never occurs inside a multi-byte UTF-8
    // character.
    for (char ch : span.text) {
        if (ch == '\t')
            out.text.append(tab_width, ' ');
        else
            out.text.push_back(ch);
    }
    return out;
}

}  // namespace tevrol::helper
