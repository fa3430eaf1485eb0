// The side panes of a frame: the left pane with its file tree, search line and results or bookmarks, and
// the right sidebar.
#include <algorithm>
#include <array>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/draw/field.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "ostrel_tui/draw/side_list.hpp"
#include "ostrel_tui/draw/tabs.hpp"
#include "ostrel_tui/look/look.hpp"

namespace ostrel_tui::draw {

namespace {

using ostrel_core::i18n::tr;
using ostrel_core::i18n::visible;
using termkit::Color;
using termkit::Modifier;
using termkit::Rect;
using termkit::Span;
using termkit::Style;
using views::Focus;

// The dim line down the side of a pane that faces the main pane.
void edge(Frame& frame, Rect area, std::uint16_t x) {
    for (std::uint16_t i = 0; i < area.height; ++i) {
        frame.buf.put(x, static_cast<std::uint16_t>(area.y + i), "│", look::dim(), 1);
    }
}

// Two vault paths name the same file when their components agree ("a//b" is "a/b").
bool same_path(std::string_view a, std::string_view b) {
    // Takes the next component off the front of `s`, skipping the slashes before it. An empty
    // result means that no component is left, so "/a/b/" gives "a", "b" and then the empty end.
    auto next = [](std::string_view& s) {
        while (!s.empty() && s.front() == '/') s.remove_prefix(1);
        const std::size_t end = std::min(s.find('/'), s.size());
        const std::string_view part = s.substr(0, end);
        s.remove_prefix(end);
        return part;
    };
    while (true) {
        const std::string_view pa = next(a), pb = next(b);
        // Paths of unequal length end here too: the shorter one gives an empty part against a real
        // one.
        if (pa != pb) return false;
        if (pa.empty()) return true;
    }
}

// How a git change shows on a tree row: by the colour of the name or, with colours off, by the
// letter after it.
struct Change {
    std::string_view letter;
    std::optional<Color> colour;
};

// Kinds 1 and 3 share yellow and differ in their letter alone. A number above 4 gets "!" in the
// terminal's default colour.
Change change_of(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return {"A", Color::green};
        case 1:
            return {"M", Color::yellow};
        case 2:
            return {"D", Color::red};
        case 3:
            return {"R", Color::yellow};
        case 4:
            return {"!", Color::magenta};
        default:
            return {"!", Color::reset()};
    }
}

}  // namespace

// Draws the rows in view. With `tree_total` set, the model may hold just a stretch of the tree
// that starts at `tree_first`; `i`, `first` and `sel` count over the whole tree, and `tree_first`
// is taken off to reach the held row.
void file_tree(Frame& frame, const views::Model& model, Rect area) {
    if (area.is_empty() || model.tree.empty()) return;
    const std::size_t n = model.tree_total.value_or(model.tree.size()), h = area.height;
    std::size_t sel = model.tree_sel_row;
    // The selected path is looked up when no total is given, as `i` then indexes the held rows
    // directly. If the path is not among them, `tree_sel_row` stands.
    if (!model.tree_total && model.tree_selected) {
        for (std::size_t i = 0; i < n; ++i) {
            if (model.tree[i].path == *model.tree_selected) {
                sel = i;
                break;
            }
        }
    }
    // The scroll stops where the last row meets the bottom: 100 rows in a height of 30 start at 70
    // at the latest.
    const std::size_t first = std::min(model.tree_scroll, n > h ? n - h : 0);
    const views::Tab* tab = model.current_tab();
    const bool file_tab = tab != nullptr && views::shows_file(tab->kind);
    const bool colours = model.colours;

    for (std::size_t i = first; i < n && i - first < h; ++i) {
        // Rows outside the stretch the model holds are not drawn.
        if (i < model.tree_first || i - model.tree_first >= model.tree.size()) continue;
        const views::TreeRow& row = model.tree[i - model.tree_first];
        const Rect line_area = area.row(static_cast<std::uint16_t>(i - first));
        std::optional<std::uint8_t> kind;
        if (model.git_changes) {
            if (row.kind == views::TreeKind::File) {
                // A file has a kind of its own. A folder is marked as modified when something
                // within it changed, whatever that change was.
                kind = model.git_changes->kind(row.path);
            } else if (model.git_changes->within(row.path)) {
                kind = 1;
            }
        }
        const bool is_file = row.kind == views::TreeKind::File;
        const bool badge = is_file && !row.badge.empty();
        const std::string badge_text = badge ? visible(row.badge) : std::string();
        std::string name = visible(row.name);
        const bool letter = kind && !colours;
        if (letter) {
            // The fixed part of the row: two columns for each level, two for the arrow or its
            // blank, two for the space and letter, and the badge with its space. At depth 3 with a
            // badge of 3 columns that is 14, so a pane of 30 leaves 16 for the name. Without this
            // cut a long name would push the letter off the row.
            const std::size_t used = (badge ? columns(badge_text) + 1 : 0) + 2 * row.depth + 4;
            name = cut(name, area.width > used ? area.width - used : 0);
        }

        termkit::Line line;
        // The depth is capped before the string is built, so a very deep row costs at most twice
        // the width in spaces.
        line.spans.emplace_back(std::string(2 * std::min<std::size_t>(row.depth, area.width), ' '));
        Style style;
        if (!is_file) {
            style = look::bold();
            if (kind) style.fg = change_of(*kind).colour;
            const char* arrow = row.kind == views::TreeKind::OpenFolder ? "▾ " : "▸ ";
            line.spans.emplace_back(arrow + name, views::tinted(style, colours));
        } else {
            const bool current = file_tab && same_path(row.path, tab->path);
            if (current) style = look::bold();
            // The change's colour wins over the cyan of the open file, which can still be told by
            // its bold name.
            if (kind) {
                style.fg = change_of(*kind).colour;
            } else if (current) {
                style.fg = Color::cyan;
            }
            line.spans.emplace_back("  " + name, views::tinted(style, colours));
            if (badge) {
                line.spans.emplace_back(" " + badge_text,
                                        look::dim().patch(look::fg(Color::yellow, colours)));
            }
        }
        if (letter) line.spans.emplace_back(" " + std::string(change_of(*kind).letter), look::dim());
        if (i == sel) line.style = look::selected(model.focus == Focus::Left);
        frame.buf.render_line(line_area, line);
    }
}

// Lays out the view switcher on the first row and the chosen view under it. The last column
// belongs to the edge line, and the content keeps one blank column on both sides: at x 0 and width
// 30 it takes columns 1 to 27, with the edge in 29.
void left_pane(Frame& frame, const views::Model& model, Rect area) {
    if (area.is_empty()) return;
    const std::uint32_t x = area.x, y = area.y, w = area.width, h = area.height;
    edge(frame, area, static_cast<std::uint16_t>(area.right() - 1));
    const std::array<ViewItem, 3> items{{
        {"Files", "▤", model.left_view == views::LeftView::Files},
        {"Search", "/", model.left_view == views::LeftView::Search},
        {"Bookmarks", "★", model.left_view == views::LeftView::Bookmarks},
    }};
    const Rect views_area = rect_of(x, y, w - 1, 1);
    frame.buf.put_line(views_area.x, views_area.y,
                       views_line(items, model.focus == Focus::Left, views_area.width), views_area.width);
    // The test on `w` keeps the unsigned subtraction from wrapping in a very narrow pane. `h` is
    // at least 1, as an empty area has returned already.
    const Rect list = rect_of(x + 1, y + 1, w > 3 ? w - 3 : 0, h - 1);

    switch (model.left_view) {
        case views::LeftView::Search: {
            // The search line takes the keys when the left pane has the focus, typing is on and
            // `boxed()` is false.
            const bool typing = model.focus == Focus::Left && model.search_typing && !model.boxed();
            // The line sits on the pane's second row and gets no height in a pane of one row.
            const Rect line = rect_of(list.x, list.y, list.width, h >= 2 ? 1 : 0);
            const Span prefix("/ ", look::fg(Color::cyan, model.colours));
            if (typing || !model.search.text.empty()) {
                field(frame, model.colours, line, prefix, model.search, typing);
            } else if (!line.is_empty()) {
                const auto end = frame.buf.put(line.x, line.y, prefix.text, prefix.style, line.width);
                frame.buf.put(end.x, line.y, tr("Search…"), look::dim(), Rect::sub16(line.right(), end.x));
            }
            const Rect results = rect_of(x + 1, y + 2, list.width, h > 2 ? h - 2 : 0);
            // While the search line is typed on, the results are drawn as unfocused, so that just
            // one place looks active. The query goes along in lower case.
            side_list(frame, model.colours, results, model.search_rows,
                      clamp_selected(model.search_rows, model.search_selected),
                      model.focus == Focus::Left && !typing, ostrel_core::text::lower(model.search.text));
            break;
        }
        case views::LeftView::Bookmarks:
            side_list(frame, model.colours, list, model.mark_rows, model.marks_selected,
                      model.focus == Focus::Left);
            break;
        case views::LeftView::Files:
            if (!model.vault_open) {
                if (!list.is_empty())
                    frame.buf.put(list.x, list.y, tr("No vault is open."), look::dim(), list.width);
            } else {
                file_tree(frame, model, list);
            }
            break;
    }
}

// Mirrors the left pane: the edge is the first column, and the content starts after one blank
// column and ends before another, so at x 50 and width 30 it takes columns 52 to 78.
void right_pane(Frame& frame, const views::Model& model, Rect area, const Painters& painters) {
    if (area.is_empty()) return;
    const std::uint32_t x = area.x, y = area.y, w = area.width, h = area.height;
    edge(frame, area, area.x);
    using views::RightView;
    const RightView v = model.right_view;
    const std::array<ViewItem, 6> items{{
        {"Backlinks", "←", v == RightView::Backlinks},
        {"Outgoing", "→", v == RightView::Outgoing},
        {"Tags", "#", v == RightView::Tags},
        {"Outline", "≡", v == RightView::Outline},
        {"Git", "±", v == RightView::Git},
        {"History", "↺", v == RightView::History},
    }};
    const bool focused = model.focus == Focus::Right;
    const Rect views_area = rect_of(x + 1, y, w - 1, 1);
    frame.buf.put_line(views_area.x, views_area.y, views_line(items, focused, views_area.width),
                       views_area.width);
    const Rect content = rect_of(x + 2, y + 1, w > 3 ? w - 3 : 0, h - 1);
    // Git and History are drawn by the one painter the caller passes in, which isn't told which of
    // the two is shown. Without a painter the content is left undrawn.
    if (v == RightView::Git || v == RightView::History) {
        if (painters.git) painters.git(frame, content, focused);
        return;
    }
    // The selection is fitted to the rows at hand before the list is drawn.
    side_list(frame, model.colours, content, model.right_rows,
              clamp_selected(model.right_rows, model.right_selected), focused);
}

}  // namespace ostrel_tui::draw
