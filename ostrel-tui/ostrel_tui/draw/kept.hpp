// The side panes as the last frame drew them, each with what it was drawn from. A frame that would draw a
// pane from the same parts of the model into the same area copies the pane's cells from here instead:
// typing in the main pane leaves the file tree and the side lists as they are without drawing them again.
// One per screen; `draw` keeps it up to date when its frame is given one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/buffer.hpp"

namespace ostrel_tui::draw {

// Everything the left pane reads: its area, the language, colours, focus and overlay, the search line
// and its rows, the bookmarks, the file tree (the stretch held) with its selection, scroll and changed
// files, and the kind and path of the current tab (its file is drawn as current).
using LeftFrom =
    std::tuple<termkit::Rect, std::uint8_t, bool, views::LeftView, views::Focus, bool, views::FieldView, bool,
               std::vector<views::SideRow>, std::size_t, std::vector<views::SideRow>, std::size_t, bool,
               std::vector<views::TreeRow>, std::optional<std::string>, std::size_t, std::size_t,
               std::optional<std::size_t>, std::size_t, std::optional<views::TabKind>, std::string,
               std::optional<views::Changes>>;
// Everything the right sidebar's lists read: the area, the language, colours, focus, the view, its rows
// and the selection.
using RightFrom = std::tuple<termkit::Rect, std::uint8_t, bool, views::Focus, views::RightView,
                             std::vector<views::SideRow>, std::size_t>;

class Kept {
  public:
    // The left pane or the right sidebar in `area`: copied when drawn last from the same parts, else drawn
    // and kept. A pane that placed the terminal's cursor (a search line being typed) or that another view
    // paints (the git views) is drawn every time.
    void left(Frame& frame, const views::Model& model, termkit::Rect area);
    void right(Frame& frame, const views::Model& model, termkit::Rect area, const Painters& painters);

    // How many panes the last frames copied and drew (for tests and measuring).
    std::size_t copied = 0;
    std::size_t drawn = 0;

  private:
    template <class From>
    struct Pane {
        std::optional<From> from;
        termkit::Buffer cells;
    };
    // Copies the pane when it was drawn from `now`; else draws it and keeps it with what it was drawn from.
    template <class From, class Now, class Draw>
    void pane(Pane<From>& kept, Frame& frame, const Now& now, termkit::Rect area, Draw&& draw);

    Pane<LeftFrom> left_;
    Pane<RightFrom> right_;
};

}  // namespace ostrel_tui::draw
