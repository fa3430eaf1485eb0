/*
 * Saves redrawing side panes whose inputs have not changed. Each pane's inputs are gathered into a
 * tuple and compared with those of its last kept drawing; on a match the stored cells are copied,
 * otherwise the pane is drawn and its cells and inputs are stored.
 */
#include "ostrel_tui/draw/kept.hpp"

#include <string_view>
#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"

namespace ostrel_tui::draw {

namespace kept_cpp {

using views::Model;

// The parts read, as references into the model where they are lists; a tuple of the same shape as the
// kept one, so that one list of parts serves to compare and to keep.
auto left_now(const Model& m, termkit::Rect area) {
    const views::Tab* tab = m.current_tab();
    // Whatever the left pane reads has to be listed here, or a change to it would leave old cells
    // on screen. Area and language count as inputs too, and a missing tab is told apart by an
    // empty kind.
    return std::tuple<termkit::Rect, std::uint8_t, bool, views::LeftView, views::Focus, bool,
                      const views::FieldView&, bool, const std::vector<views::SideRow>&, std::size_t,
                      const std::vector<views::SideRow>&, std::size_t, bool,
                      const std::vector<views::TreeRow>&, const std::optional<std::string>&, std::size_t,
                      std::size_t, std::optional<std::size_t>, std::size_t, std::optional<views::TabKind>,
                      std::string_view, const std::optional<views::Changes>&>(
        area, ostrel_core::i18n::lang(), m.colours, m.left_view, m.focus,
        !std::holds_alternative<std::monostate>(m.overlay), m.search, m.search_typing, m.search_rows,
        m.search_selected, m.mark_rows, m.marks_selected, m.vault_open, m.tree, m.tree_selected,
        m.tree_scroll, m.tree_first, m.tree_total, m.tree_sel_row,
        tab != nullptr ? std::optional(tab->kind) : std::nullopt,
        tab != nullptr ? std::string_view(tab->path) : std::string_view(), m.git_changes);
}

auto right_now(const Model& m, termkit::Rect area) {
    // Covers the list views alone; Git and History are turned away before this comparison.
    return std::tuple<termkit::Rect, std::uint8_t, bool, views::Focus, views::RightView,
                      const std::vector<views::SideRow>&, std::size_t>(
        area, ostrel_core::i18n::lang(), m.colours, m.focus, m.right_view, m.right_rows, m.right_selected);
}

}  // namespace kept_cpp

template <class From, class Now, class Draw>
void Kept::pane(Pane<From>& kept, Frame& frame, const Now& now, termkit::Rect area, Draw&& draw) {
    if (kept.from && *kept.from == now) {
        frame.buf.copy(kept.cells, area);
        ++copied;
        return;
    }
    // Compared with the cursor before the drawing, not with none, because something drawn earlier
    // in the frame may already have set it.
    const std::optional<termkit::Position> cursor = frame.cursor;
    std::forward<Draw>(draw)();
    ++drawn;
    if (frame.cursor != cursor) {
        // Stored cells cannot bring back a cursor, so a pane that moved it is not kept and is
        // drawn again next time.
        kept.from.reset();
        return;
    }
    if (kept.cells.area() != area) kept.cells.resize(area);
    kept.cells.copy(frame.buf, area);
    // Set last, once the cells match these inputs.
    kept.from = now;
}

void Kept::left(Frame& frame, const views::Model& model, termkit::Rect area) {
    pane(left_, frame, kept_cpp::left_now(model, area), area, [&] { left_pane(frame, model, area); });
}

void Kept::right(Frame& frame, const views::Model& model, termkit::Rect area, const Painters& painters) {
    if (model.right_view == views::RightView::Git || model.right_view == views::RightView::History) {
        // These views are drawn with the painters, whose state is not among the compared inputs,
        // so they are drawn every time.
        right_.from.reset();
        right_pane(frame, model, area, painters);
        ++drawn;
        return;
    }
    pane(right_, frame, kept_cpp::right_now(model, area), area,
         [&] { right_pane(frame, model, area, painters); });
}

}  // namespace ostrel_tui::draw
