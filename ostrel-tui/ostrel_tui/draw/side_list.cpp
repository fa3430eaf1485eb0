#include "ostrel_tui/draw/side_list.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/look/look.hpp"

namespace ostrel_tui::draw {

namespace side_list_steps {

using termkit::Color;
using termkit::Modifier;
using termkit::Style;

constexpr std::uint8_t note_look = 6;
constexpr std::uint8_t found_look = 10;

// One display line: the row it shows, the wrapped part of a note wider than the list (empty for the
// other rows, which take one line each), and the selection index of a selectable row.
struct Slot {
    std::size_t row = 0;
    std::optional<std::string> part;
    std::optional<std::size_t> pick;
};

std::vector<Slot> slots_of(std::span<const views::SideRow> rows, std::size_t w) {
    std::vector<Slot> out;
    out.reserve(rows.size());
    std::size_t pick = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const views::SideRow& row = rows[i];
        if (row.look == note_look) {
            const std::string text = ostrel_core::i18n::visible(row.text);
            if (columns(text) > w) {
                for (std::string& part : wrap_words(text, w))
                    out.push_back({i, std::move(part), std::nullopt});
                continue;
            }
        }
        std::optional<std::size_t> p;
        if (row.target) p = pick++;
        out.push_back({i, {}, p});
    }
    return out;
}

// The first display line shown: the selected row's first line with one line below it when there is one,
// never leaving rows empty below the last line.
std::size_t first_shown(const std::vector<Slot>& slots, std::size_t selected, std::size_t h) {
    std::size_t s = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].pick == selected) {
            s = i;
            break;
        }
    }
    const std::size_t n = slots.size();
    return std::min(s + 2 > h ? s + 2 - h : 0, n > h ? n - h : 0);
}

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

// The byte offset of the character before `at`.
std::size_t char_before(std::string_view s, std::size_t at) {
    do {
        --at;
    } while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80);
    return at;
}

termkit::Line line_of(const views::SideRow& row, bool colours, std::size_t w, std::string_view query) {
    const std::string text = ostrel_core::i18n::visible(row.text);
    const std::string hint = ostrel_core::i18n::visible(row.hint);
    const std::size_t tw = columns(text), hw = columns(hint);
    const bool keep_hint = !hint.empty() && w >= tw + hw + 2;
    const bool marker = !colours && row.look <= 4;
    std::size_t room = w;
    room -= std::min(room, keep_hint ? hw + 2 : 0);
    room -= std::min<std::size_t>(room, marker ? 2 : 0);
    termkit::Line line;
    if (row.look == found_look) {
        line.spans = found_line(text, query, room, colours);
    } else {
        line.spans.emplace_back(cut(text, room), look_style(row.look, colours));
    }
    if (marker) line.spans.emplace_back(std::string(" ") + "AMDR!"[row.look], look::dim());
    if (keep_hint) {
        const std::size_t so_far = line.width();
        line.spans.emplace_back(std::string(w > so_far + hw ? w - so_far - hw : 0, ' '));
        line.spans.emplace_back(hint, look::dim());
    }
    return line;
}

}  // namespace side_list_steps

std::vector<termkit::Span> found_line(std::string_view text, std::string_view query, std::size_t room,
                                      bool colours) {
    using side_list_steps::char_before;
    std::string shown(text);
    const std::string lower = ostrel_core::text::lower(text);
    const std::size_t at = lower.size() == text.size() ? lower.find(query) : std::string::npos;
    if (at != std::string::npos && columns(text.substr(0, at)) + columns(query) >= room) {
        // The occurrence would fall outside the room: the front of the line gives way to it.
        const std::size_t indent = std::min(text.find_first_not_of(" \t"), text.size());
        const std::size_t need = columns(query) + indent + 1;
        const std::size_t third = room > need ? (room - need) / 3 : 0;
        std::size_t from = at;
        while (from > indent && columns(text.substr(from, at - from)) < third) from = char_before(text, from);
        shown = ostrel_core::i18n::fill("{}…{}", {text.substr(0, indent), text.substr(from)});
    }
    shown = cut(shown, room);
    std::vector<termkit::Span> spans;
    const std::string low = ostrel_core::text::lower(shown);
    if (low.size() != shown.size() || query.empty()) {
        spans.emplace_back(std::move(shown), look::dim());
        return spans;
    }
    std::size_t from = 0;
    for (std::size_t hit = low.find(query); hit != std::string::npos; hit = low.find(query, from)) {
        if (hit > from) spans.emplace_back(shown.substr(from, hit - from), look::dim());
        spans.emplace_back(shown.substr(hit, query.size()), look::marked(colours));
        from = hit + query.size();
    }
    if (from < shown.size() || spans.empty()) spans.emplace_back(shown.substr(from), look::dim());
    return spans;
}

std::size_t clamp_selected(std::span<const views::SideRow> rows, std::size_t selected) {
    const auto n = static_cast<std::size_t>(std::ranges::count_if(rows, &views::SideRow::target));
    return n == 0 ? 0 : std::min(selected, n - 1);
}

void side_list(Frame& frame, bool colours, termkit::Rect area, std::span<const views::SideRow> rows,
               std::size_t selected, bool focused, std::string_view query) {
    using namespace side_list_steps;
    if (area.is_empty()) return;
    const std::vector<Slot> slots = slots_of(rows, area.width);
    const std::size_t h = area.height, n = slots.size();
    for (std::size_t i = first_shown(slots, selected, h), y = 0; i < n && y < h; ++i, ++y) {
        const Slot& slot = slots[i];
        termkit::Line line = slot.part ? termkit::Line(termkit::Span(*slot.part, look::dim()))
                                       : line_of(rows[slot.row], colours, area.width, query);
        if (slot.pick == selected) line.style = look::selected(focused);
        frame.buf.render_line(area.row(static_cast<std::uint16_t>(y)), line);
    }
}

std::optional<std::size_t> side_pick(std::span<const views::SideRow> rows, termkit::Rect area,
                                     std::size_t selected, std::uint16_t row) {
    using namespace side_list_steps;
    if (area.is_empty() || row < area.y || row >= area.y + area.height) return std::nullopt;
    const std::vector<Slot> slots = slots_of(rows, area.width);
    const std::size_t at = first_shown(slots, selected, area.height) + (row - area.y);
    if (at >= slots.size()) return std::nullopt;
    return slots[at].pick;
}

}  // namespace ostrel_tui::draw
