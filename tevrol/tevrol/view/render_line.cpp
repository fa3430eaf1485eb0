/*
 * Converts styled spans to screen rows and writes such rows into buffer cells. Wrapping flattens
 * the spans to characters with a style each, cuts them where `LineWrapper` says and regroups them,
 * so its result can serve as the rows that `render` passes one by one to `draw_spans`. Both steps
 * need the same tab width, or a row that fitted when wrapped may be cut when drawn.
 */
#include "tevrol/view/render_line.hpp"

#include "tevrol/helper/unicode.hpp"
#include "tevrol/view/internal.hpp"
#include "tevrol/view/line_wrapper.hpp"

namespace tevrol::view {

namespace render_line {

void draw_spans(termkit::Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width,
                const std::vector<termkit::Span>& spans, std::size_t tab_width) {
    std::size_t used = 0;
    // The last cell drawn, so that a zero-width character can join it.
    std::string last_symbol;
    std::size_t last_x = 0;
    int last_width = 0;
    termkit::Style last_style;
    for (const auto& span : spans) {
        const auto text = helper::to_u32(helper::replace_tabs_in_span(span, tab_width).text);
        for (char32_t c : text) {
            if (shown_escaped(c)) {
                for (const char ch : escape_of(c)) {
                    if (used + 1 > width) return;
                    buf.set_symbol(static_cast<std::uint16_t>(x + used), y, std::string_view(&ch, 1), 1,
                                   span.style);
                    ++used;
                }
                // With nothing to join, a zero-width character right after an escape is left out.
                last_symbol.clear();
                continue;
            }
            const std::size_t w = display_width(c, tab_width);
            if (w == 0) {
                if (last_symbol.empty()) continue;
                helper::append_utf8(last_symbol, c);
                // Rewrites the cell already drawn with its longer text, in its own style even if
                // the mark comes from a later span; `used` stays as it is.
                buf.set_symbol(static_cast<std::uint16_t>(last_x), y, last_symbol, last_width, last_style);
                continue;
            }
            // Ends the whole row, not just this span: at 9 of 10 columns a character of width 2
            // stops it, and no narrower one after it fills the gap.
            if (used + w > width) return;
            last_symbol.clear();
            helper::append_utf8(last_symbol, c);
            last_x = x + used;
            last_width = static_cast<int>(w);
            last_style = span.style;
            buf.set_symbol(static_cast<std::uint16_t>(last_x), y, last_symbol, last_width, last_style);
            used += w;
        }
    }
}

std::size_t RenderLine::render(termkit::Rect area, termkit::Buffer& buf, std::size_t tab_width) const {
    std::size_t drawn = 0;
    for (const auto& row : rows) {
        if (drawn >= area.height) break;
        draw_spans(buf, area.x, static_cast<std::uint16_t>(area.y + drawn), area.width, row, tab_width);
        ++drawn;
    }
    return drawn;
}

}  // namespace render_line

std::vector<std::vector<termkit::Span>> wrap_spans(const std::vector<termkit::Span>& spans, std::size_t width,
                                                   std::size_t tab_width) {
    std::u32string chars;
    // Entry i is the style of `chars[i]`; the pointers lead into `spans`, which must outlive them.
    std::vector<const termkit::Style*> styles;
    for (const auto& s : spans) {
        for (char32_t c : helper::to_u32(s.text)) {
            chars.push_back(c);
            styles.push_back(&s.style);
        }
    }
    std::vector<std::vector<termkit::Span>> rows;
    // Break points always begin with 0, so an empty line would otherwise yield one empty row.
    if (chars.empty()) return rows;
    auto bp = LineWrapper::break_points(chars, width, tab_width);
    for (std::size_t r = 0; r < bp.size(); ++r) {
        // Twelve characters with starts 0 and 5 give [0, 5) and [5, 12).
        std::size_t end = r + 1 < bp.size() ? bp[r + 1] : chars.size();
        std::vector<termkit::Span> row;
        for (std::size_t i = bp[r]; i < end; ++i) {
            if (row.empty() || !(row.back().style == *styles[i])) row.emplace_back(std::string(), *styles[i]);
            helper::append_utf8(row.back().text, chars[i]);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tevrol::view
