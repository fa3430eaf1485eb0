// The editor in the main pane: the app's theme over the editor widget's view, the style marks of a note's
// Markdown or a script's Python, and the completion menu at the cursor.
#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/md/source_marks.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/main_pane.hpp"
#include "ostrel_tui/editor/ed.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "termkit/block.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/view/line_wrapper.hpp"
#include "tevrol/view/view.hpp"

namespace ostrel_tui::draw {

namespace main_editor_cpp {

using termkit::Color;
using termkit::Modifier;
using termkit::Rect;
using termkit::Style;

Style mark_style(const ostrel_core::md::Mark& mark) {
    using Kind = ostrel_core::md::Mark::Kind;
    switch (mark.kind) {
        case Kind::Heading:
            switch (mark.level) {
                case 1:
                    return Style{}.with_fg(Color::cyan).added(Modifier::Bold | Modifier::Underlined);
                case 2:
                    return Style{}.with_fg(Color::magenta).added(Modifier::Bold);
                case 3:
                    return Style{}.with_fg(Color::blue).added(Modifier::Bold);
                default:
                    return Style{}.added(Modifier::Bold);
            }
        case Kind::Link:
            return Style{}.with_fg(Color::cyan).added(Modifier::Underlined);
        case Kind::Code:
            return Style{}.with_fg(Color::yellow);
        case Kind::Tag:
            return Style{}.with_fg(Color::magenta);
    }
    return {};
}

Style script_style(views::ScriptClass cls) {
    using C = views::ScriptClass;
    switch (cls) {
        case C::Keyword:
            return Style{}.with_fg(Color::magenta);
        case C::String:
            return Style{}.with_fg(Color::green);
        case C::Number:
        case C::Decorator:
            return Style{}.with_fg(Color::yellow);
        case C::Comment:
            return Style{}.added(Modifier::Dim);
        case C::Definition:
            return Style{}.with_fg(Color::cyan).added(Modifier::Bold);
    }
    return {};
}

// The highlights of rows [first, end) of the editor's text. A note's marks are taken from its rows on
// screen, with the state of the rows above from the editor's memo, each row read up to `reach`
// characters (past them nothing is on screen).
std::vector<tevrol::state::Highlight> highlights(const views::MainIn& in, const tevrol::Lines& lines,
                                                 editor::ScanMemo& memo, std::size_t first, std::size_t end,
                                                 std::size_t reach) {
    std::vector<tevrol::state::Highlight> out;
    auto add = [&](std::size_t row, std::size_t start, std::size_t stop, Style style) {
        if (start >= stop) return;
        out.push_back({{row, start}, {row, stop - 1}, views::tinted(style, in.colours)});
    };
    if (in.vault_note) {
        end = std::min(end, lines.size());
        if (first >= end) return out;
        std::string shown;
        std::vector<ostrel_core::md::SourceMark> marks;
        // Rows [from, to) of ordinary length, marked together.
        const auto mark_rows = [&](std::size_t from, std::size_t to) {
            if (from >= to) return;
            shown.clear();
            for (std::size_t r = from; r < to; ++r) {
                if (r > from) shown += '\n';
                // Rows are mostly ASCII: those characters are stored a byte each without the encoder.
                const std::u32string_view line = std::u32string_view(lines[r]).substr(0, reach);
                const std::size_t at = shown.size();
                shown.resize(at + line.size());
                std::size_t i = 0;
                for (; i < line.size() && line[i] < 0x80; ++i) shown[at + i] = static_cast<char>(line[i]);
                if (i < line.size()) {
                    shown.resize(at + i);
                    for (; i < line.size(); ++i) tevrol::helper::append_utf8(shown, line[i]);
                }
            }
            ostrel_core::md::source_marks_from(shown, from, memo.at(lines, from).marks, marks);
            for (const ostrel_core::md::SourceMark& m : marks)
                add(m.line, m.start, m.end, mark_style(m.mark));
        };
        // A long row is marked alone, through the memo that reads it again only from a change.
        std::size_t from = first;
        for (std::size_t r = first; r < end; ++r) {
            if (lines.len(r) <= editor::ScanMemo::long_row) continue;
            mark_rows(from, r);
            const ostrel_core::md::MarkState state = memo.at(lines, r).marks;
            for (const ostrel_core::md::SourceMark& m : memo.long_row_marks(lines, r, reach, state))
                add(m.line, m.start, m.end, mark_style(m.mark));
            from = r + 1;
        }
        mark_rows(from, end);
    } else if (in.script_marks) {
        for (const views::ScriptMark& m : in.script_marks(first, end)) {
            if (m.cls) add(m.row, m.start, m.end, script_style(*m.cls));
        }
    }
    return out;
}

// An entry's name as the menu shows it: "note#heading" as "note › heading".
std::string shown_name(std::string_view name) {
    const std::size_t hash = name.find('#');
    if (hash == std::string_view::npos) return std::string(name);
    return std::string(name.substr(0, hash)) + " › " + std::string(name.substr(hash + 1));
}

void offer_menu(Frame& frame, Rect area, termkit::Position cursor, const views::OfferShown& offer) {
    const Rect box = offer_box(area, cursor, offer);
    if (box.is_empty()) return;
    frame.buf.reset(box);
    termkit::Block block;
    block.border_style = look::dim();
    block.render(box, frame.buf);
    const Rect inner = block.inner(box);
    if (inner.is_empty() || offer.names.empty()) return;
    const std::size_t selected = std::min(offer.selected, offer.names.size() - 1);
    const std::size_t rows = inner.height;
    const std::size_t first = selected + 1 > rows ? selected + 1 - rows : 0;
    const std::size_t room = box.width > 4 ? box.width - 4u : 0;
    for (std::size_t i = first; i < offer.names.size() && i - first < rows; ++i) {
        const std::string text = " " + cut(read::shown(shown_name(offer.names[i])), room) + " ";
        const Style style = i == selected ? Style{}.added(termkit::Modifier::Reversed) : Style{};
        frame.buf.put(inner.x, static_cast<std::uint16_t>(inner.y + (i - first)), text, style, inner.width);
    }
}

}  // namespace main_editor_cpp

termkit::Rect offer_box(termkit::Rect area, termkit::Position cursor, const views::OfferShown& offer) {
    const std::size_t w = area.width, h = area.height;
    if (w == 0 || h == 0) return {area.x, area.y, 0, 0};
    std::size_t widest = 0;
    for (const std::string& name : offer.names)
        widest = std::max(widest, read::cols(read::shown(main_editor_cpp::shown_name(name))));
    const std::size_t width = std::min(std::max<std::size_t>(widest + 4, 12), w);
    const std::size_t wanted = std::min(offer.names.size() + 2, h);
    const std::size_t r = std::min<std::size_t>(cursor.y > area.y ? cursor.y - area.y : 0, h - 1);
    const std::size_t below = h - r - 1;
    std::size_t top = 0, height = wanted;
    if (below >= wanted) {
        top = r + 1;
    } else if (r >= wanted) {
        top = r - wanted;
    } else if (below > 2 && below >= r) {
        top = r + 1;
        height = below;
    } else if (r > 2) {
        height = r;
    }
    const std::size_t cx = std::min<std::size_t>(cursor.x > area.x ? cursor.x - area.x : 0, w - 1);
    const std::size_t back = read::cols(read::shown(offer.query)) + 2;
    const std::size_t left = std::min(cx > back ? cx - back : 0, w - width);
    return {static_cast<std::uint16_t>(area.x + left), static_cast<std::uint16_t>(area.y + top),
            static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
}

void editor_pane(Frame& frame, const views::MainIn& in, editor::Ed& ed, termkit::Rect area) {
    using namespace main_editor_cpp;
    tevrol::view::EditorTheme theme = tevrol::view::EditorTheme::default_theme().hide_status_line();
    theme.base = Style{};
    theme.cursor_style = Style{}.added(Modifier::Reversed);
    theme.selection_style = look::marked(in.colours);
    theme.line_numbers_style = look::dim();
    // The editor has the keys when it has the focus and no box over it takes them.
    const bool keys = in.focused && !in.boxed;
    if (!keys) theme.cursor_style = theme.base;

    std::optional<std::pair<std::uint16_t, std::uint16_t>> cell;
    // The screen rows of the cursor's line shown: the paragraph being typed, which belongs with its row.
    Rect paragraph;
    {
        auto s = ed.state.borrow_mut();
        tevrol::state::EditorState& st = *s;
        st.view.wrap = true;
        st.view.tab_width = 4;
        // Marked once the view has placed its rows: only the rows it draws.
        auto marks = [&](std::size_t first, std::size_t end) {
            // A wrapped row shows at most a screen of characters past the top screen row or the cursor
            // (twice that, for wide characters and the blanks a wrap leaves).
            const std::size_t reach =
                std::size_t{area.width} * 2 * (st.view.top_subrow + area.height + 1) + st.cursor.col;
            return highlights(in, st.lines, *ed.memo, first, end, reach);
        };
        tevrol::view::EditorView(st).theme(theme).highlighter(marks).render(text_column(area, in), frame.buf);
        cell = st.view.cursor_cell;
        if (cell && keys && st.cursor.row < st.lines.size() && st.view.area.width > 0) {
            using tevrol::view::LineWrapper;
            const std::size_t width = st.view.area.width;
            const std::size_t k =
                LineWrapper::position(st.lines, st.cursor.row, st.cursor.col, width, st.view.tab_width).first;
            const std::size_t n = LineWrapper::rows_upto(st.lines, st.cursor.row, width, st.view.tab_width,
                                                         k + std::size_t{area.height} + 1);
            const std::size_t y = cell->second;
            const std::size_t top = std::max<std::size_t>(y > k ? y - k : 0, area.y);
            const std::size_t bottom = std::min<std::size_t>(y - std::min(y, k) + n, area.bottom());
            if (bottom > top)
                paragraph = Rect{area.x, static_cast<std::uint16_t>(top), area.width,
                                 static_cast<std::uint16_t>(bottom - top)};
        }
    }
    if (!cell) return;
    const termkit::Position at{cell->first, cell->second};
    // With the keys, the cursor's row is the one typed on; its paragraph and the completion list belong
    // with it.
    if (keys)
        frame.typing =
            Typing::line(at.y).with(paragraph).with(in.offer ? offer_box(area, at, *in.offer) : Rect{});
    if (in.offer) offer_menu(frame, area, at, *in.offer);
}

}  // namespace ostrel_tui::draw
