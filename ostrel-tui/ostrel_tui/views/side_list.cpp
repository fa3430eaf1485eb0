/*
 * Lays side rows out as styled screen lines, each carrying the number of the selectable row it
 * stands for, if it has one. Drawing and mapping a screen row back to a selectable row both
 * rebuild the lines through `shown_lines` and find the top one through `first_shown`. No layout is
 * kept between calls, so the two agree only when given the same rows, area and selected index.
 */
#include "ostrel_tui/views/side_list.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/views/fit.hpp"
#include "ostrel_tui/views/look.hpp"

namespace ostrel_tui::draw {

namespace {

using termkit::Color;
using termkit::Modifier;
using termkit::Style;

// One screen row of a list and the selectable row it belongs to.
struct Shown {
    termkit::Line line;
    std::optional<std::size_t> pick;
};

Style look_style(std::uint8_t look, bool colours) {
    switch (look) {
        case 0:
            return look::fg(Color::green, colours);
        case 1:
        case 3:
            return look::fg(Color::yellow, colours);
        case 2:
            return look::fg(Color::red, colours);
        case 4:
            return look::fg(Color::magenta, colours);
        case 5:
            return look::bold();
        case 6:
        case 9:
        case 10:
            return look::dim();
        case 7:
            return look::fg(Color::cyan, colours);
        case 11:
            return Style{}.added(Modifier::Dim | Modifier::Italic);
        default:
            return {};
    }
}

std::vector<Shown> shown_lines(std::span<const views::SideRow> rows, bool colours, std::size_t w) {
    std::vector<Shown> out;
    std::size_t pick = 0;
    for (const views::SideRow& row : rows) {
        const std::string text = ostrel_core::i18n::visible(row.text);
        // An over-wide row with look 6 wraps, and its lines carry no number; other rows stay on
        // one line and have their text cut.
        if (row.look == 6 && columns(text) > w) {
            for (std::string& part : wrap_words(text, w))
                out.push_back({termkit::Span(part, look::dim()), {}});
            continue;
        }
        const std::string hint = ostrel_core::i18n::visible(row.hint);
        const std::size_t tw = columns(text), hw = columns(hint);
        // The hint needs two columns between it and the text: at width 20 a hint of 6 fits beside
        // a text of 12, but not beside one of 13.
        const bool keep_hint = !hint.empty() && w >= tw + hw + 2;
        // Looks 0 to 4 get a letter when colours are off; the bound also keeps the index inside
        // the five characters of the string.
        const bool marker = !colours && row.look <= 4;
        std::size_t room = w;
        // Capping each deduction at what is left keeps the unsigned `room` from wrapping below 0
        // in a narrow list.
        room -= std::min(room, keep_hint ? hw + 2 : 0);
        room -= std::min<std::size_t>(room, marker ? 2 : 0);
        termkit::Line line;
        line.spans.emplace_back(cut(text, room), look_style(row.look, colours));
        if (marker) line.spans.emplace_back(std::string(" ") + "AMDR!"[row.look], look::dim());
        if (keep_hint) {
            // Measured after the text and marker are placed, so that the padding makes the hint
            // end at the right edge.
            const std::size_t so_far = line.width();
            line.spans.emplace_back(std::string(w > so_far + hw ? w - so_far - hw : 0, ' '));
            line.spans.emplace_back(hint, look::dim());
        }
        std::optional<std::size_t> p;
        if (row.target) p = pick++;
        out.push_back({std::move(line), p});
    }
    return out;
}

// The first of the lines shown in a list `h` rows high: the selected row shows with a line below it.
std::size_t first_shown(const std::vector<Shown>& lines, std::size_t selected, std::size_t h) {
    std::size_t s = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An empty pick equals no number, so lines without a target are passed over; when nothing
        // matches, `s` stays 0.
        if (lines[i].pick == selected) {
            s = i;
            break;
        }
    }
    const std::size_t n = lines.size();
    return std::min(s + 2 > h ? s + 2 - h : 0, n > h ? n - h : 0);
}

}  // namespace

std::size_t clamp_selected(std::span<const views::SideRow> rows, std::size_t selected) {
    const auto n = static_cast<std::size_t>(std::ranges::count_if(rows, &views::SideRow::target));
    return n == 0 ? 0 : std::min(selected, n - 1);
}

std::optional<std::size_t> side_pick(termkit::Rect area, std::span<const views::SideRow> rows,
                                     std::size_t selected, std::uint16_t row) {
    if (area.is_empty() || row < area.y || row >= area.bottom()) return std::nullopt;
    // The colours change only how rows look, never where they stand.
    const std::vector<Shown> lines = shown_lines(rows, true, area.width);
    const std::size_t i = first_shown(lines, selected, area.height) + (row - area.y);
    // A list shorter than its area leaves screen rows below it that belong to no line.
    if (i >= lines.size()) return std::nullopt;
    return lines[i].pick;
}

void side_list(Frame& frame, bool colours, termkit::Rect area, std::span<const views::SideRow> rows,
               std::size_t selected, bool focused) {
    if (area.is_empty()) return;
    const std::vector<Shown> lines = shown_lines(rows, colours, area.width);
    const std::size_t h = area.height, n = lines.size();
    const std::size_t first = first_shown(lines, selected, h);
    for (std::size_t i = first; i < n && i - first < h; ++i) {
        const termkit::Rect row = area.row(static_cast<std::uint16_t>(i - first));
        termkit::Line line = lines[i].line;
        if (lines[i].pick && *lines[i].pick == selected) line.style = look::selected(focused);
        frame.buf.render_line(row, line);
    }
}

}  // namespace ostrel_tui::draw
