/*
 * Paints a whole screen in layers: tab bar, path line, side and main panes, status line, then the
 * overlay, the changed-on-disk dialog and the quit question on top. The layout decides first
 * whether there is space for this at all; if not, a message takes the screen. The frame carries
 * shared state between the layers: what is drawn early reports its cursor and typed rows there,
 * and dialogs drawn later are placed by them. The returned record tells the caller which layers
 * were shown.
 */
#include "ostrel_tui/draw/frame.hpp"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "ostrel_tui/draw/kept.hpp"
#include "ostrel_tui/draw/layout.hpp"
#include "ostrel_tui/draw/question.hpp"
#include "ostrel_tui/draw/quit_ask.hpp"
#include "ostrel_tui/draw/tabs.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/paragraph.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::draw {

namespace {

using ostrel_core::i18n::tr;
using ostrel_core::i18n::visible;
using termkit::Span;
using termkit::Style;

// The folders and the name of a vault path.
std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        // Empty parts are skipped, so "a//b/" gives "a" and "b". After a trailing slash the search
        // starts at the end of the path, finds nothing and leaves the loop.
        if (end > from) parts.push_back(path.substr(from, end - from));
        if (slash == std::string_view::npos) break;
        from = slash + 1;
    }
    return parts;
}

// A file's name without its extension (a name that starts with its only dot keeps it).
std::string_view stem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // Just the last extension goes: "a.tar.gz" becomes "a.tar", while ".gitignore" stays whole.
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string too_small_text(const views::Model& model) {
    std::string text = std::string(tr("Terminal too small")) + " (" + std::to_string(min_width) + "×" +
                       std::to_string(min_height) + ")";
    // The quit question is not drawn on a screen this small, so the news that the quit was held
    // back is put in front of the size message.
    if (model.quit == views::QuitState::NotAllSaved) {
        text = std::string(tr("Not quit: not all could be saved")) + ". " + text;
    }
    return text;
}

void tab_bar(Frame& frame, const views::Model& model, termkit::Rect area) {
    if (area.is_empty() || model.tabs.empty()) return;
    const std::vector<TabCol> cols = tab_cols(model);
    // The offset is the first column of the tab strip that shows. Positions below are strip
    // columns until the offset is subtracted and the area's left edge added.
    const std::size_t off = tab_offset(model, cols, area.width);
    const std::size_t end = off + area.width;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].end <= off) continue;
        // A tab starting exactly at the right edge is still visited, because its separator lies
        // one column earlier: with the edge at 30 and a start of 30, the line is drawn at 29.
        if (cols[i].start > end) break;
        if (i > 0 && cols[i].start > off) {
            const std::size_t sep = cols[i].start - 1;
            if (sep < end)
                frame.buf.put(static_cast<std::uint16_t>(area.x + sep - off), area.y, "│", look::dim(), 1);
        }
        const std::string text = tab_text(model, i);
        const Style style = i == model.current
                                ? Style{}.added(termkit::Modifier::Bold | termkit::Modifier::Reversed)
                                : Style{};
        std::size_t c = cols[i].start;
        for (const termkit::Grapheme& g : termkit::graphemes(text)) {
            const std::string_view cluster = std::string_view(text).substr(g.start, g.end - g.start);
            const std::size_t w = columns(cluster);
            // The visible part of the cluster, in strip columns. With the offset at 10, a wide
            // character on columns 9 and 10 keeps just column 10 and is drawn below as one blank
            // in the tab's style.
            const std::size_t from = std::max(c, off), to = std::min(c + w, end);
            if (from < to) {
                const auto x = static_cast<std::uint16_t>(area.x + from - off);
                if (from == c && to == c + w) {
                    frame.buf.put(x, area.y, cluster, style, static_cast<std::uint16_t>(w));
                } else {
                    frame.buf.put(x, area.y, std::string(to - from, ' '), style,
                                  static_cast<std::uint16_t>(to - from));
                }
            }
            c += w;
        }
    }
}

termkit::Line path_line(const views::Model& model) {
    termkit::Line line;
    line.spans.emplace_back(" ");
    line.spans.emplace_back("‹", model.can_go_back() ? Style{} : look::dim());
    line.spans.emplace_back(" ");
    line.spans.emplace_back("›", model.can_go_forward() ? Style{} : look::dim());
    line.spans.emplace_back("  ");
    const views::Tab* tab = model.current_tab();
    if (tab == nullptr) return line;
    // Tabs that show no file have no path to split, so their title stands alone and the bookmark
    // star is not considered.
    if (!views::shows_file(tab->kind)) {
        line.spans.emplace_back(visible(tab->title), look::bold());
        return line;
    }
    const std::vector<std::string_view> parts = parts_of(tab->path);
    // Stops one short of the end: the last part is the file's name, added after the loop in bold
    // and without its extension.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        line.spans.emplace_back(visible(parts[i]), look::dim());
        line.spans.emplace_back(" / ", look::dim());
    }
    if (!parts.empty()) line.spans.emplace_back(visible(stem(parts.back())), look::bold());
    if (model.is_bookmarked(tab->path))
        line.spans.emplace_back(" ★", look::fg(termkit::Color::cyan, model.colours));
    return line;
}

views::Drawn draw(Frame& frame, const views::Model& model, const Painters& painters) {
    views::Drawn drawn;
    // Cleared before anything is drawn, because the typed rows reported during this frame place
    // the later dialogs. A value left from the frame before would push them away from a line
    // nobody types on.
    frame.cursor.reset();
    frame.typing.reset();
    // Clipped to the buffer, so an area larger than the buffer cannot lead the layout outside it.
    const termkit::Rect screen = frame.area.intersection(frame.buf.area());
    if (!frame.blank) frame.buf.reset(screen);
    const std::optional<Panes> panes = layout(screen, model);
    if (!panes) {
        termkit::Paragraph para;
        para.text = termkit::Text::raw(too_small_text(model));
        para.wrap = termkit::Wrap{};
        para.render(screen, frame.buf);
        return drawn;
    }
    tab_bar(frame, model, panes->tabs);
    frame.buf.put_line(panes->path.x, panes->path.y, path_line(model), panes->path.width);
    if (panes->left) {
        // With a record of the panes at hand, the pane is copied if its inputs are unchanged and
        // drawn otherwise. Without one it is drawn directly.
        if (frame.kept != nullptr) {
            frame.kept->left(frame, model, *panes->left);
        } else {
            left_pane(frame, model, *panes->left);
        }
    }
    if (!panes->narrow && painters.main) painters.main(frame, panes->main);
    if (panes->right) {
        if (frame.kept != nullptr) {
            frame.kept->right(frame, model, *panes->right, painters);
        } else {
            right_pane(frame, model, *panes->right, painters);
        }
    }
    frame.buf.put_line(panes->status.x, panes->status.y, status_line(model, panes->status.width),
                       panes->status.width);
    drawn.message = !model.msg.text.empty();
    // Whatever has the keys reports the rows of its text field as it is drawn: the editor or a field in
    // the panes, else the picker or prompt. What stands aside while the user types comes after it, laid
    // out clear of those rows, so that the line being typed stays in sight.
    if (!model.overlay_aside()) overlay(frame, model, screen, drawn);
    // Worked out after the panes and after an overlay that does not stand aside, since those are
    // what report the typed rows. Moving this line up would lose them.
    const Room room = model.aside ? Room(screen, frame.typing) : Room(screen);
    if (model.overlay_aside()) overlay(frame, model, room, drawn);
    drawn.overlay = !std::holds_alternative<std::monostate>(model.overlay);
    // Drawn after the overlay, so it lies on top where the two meet. The record is set together
    // with the drawing, so it names a dialog that was drawn in this frame.
    if (model.changed_on_disk) {
        changed_on_disk(frame, model.colours, *model.changed_on_disk, model.aside, room);
        drawn.changed_on_disk = model.changed_on_disk;
    }
    // Last of all, over the full screen rather than the room left beside the typed rows. The stamp
    // is recorded only when the question reports success.
    if (model.quit != views::QuitState::None) {
        if (quit_ask(frame, model, screen)) drawn.quit_stamp = model.quit_stamp;
        // The quit question covers the changed-on-disk dialog: its keys must not act on what is hidden.
        drawn.changed_on_disk.reset();
    }
    return drawn;
}

}  // namespace ostrel_tui::draw
