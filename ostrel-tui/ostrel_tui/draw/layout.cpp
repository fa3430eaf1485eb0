/*
 * Splits the screen into the areas of one frame and finds the area a cell falls in. The fixed rows
 * are cut off first; the row left between them goes whole to one pane when the screen is under 60
 * columns, and is otherwise shared with the side panes shown, main taking what they leave. Nothing
 * is stored here, so pane_at answers for whichever Panes it is given.
 */
#include "ostrel_tui/draw/layout.hpp"

#include <algorithm>

namespace ostrel_tui::draw {

namespace {

// Below this width nothing stands beside the main pane; below the next, one side pane at most.
constexpr std::uint16_t beside_width = 60;
constexpr std::uint16_t both_width = 100;

}  // namespace

std::optional<Panes> layout(termkit::Rect screen, const views::Model& model) {
    using termkit::Rect;
    if (screen.width < min_width || screen.height < min_height) return std::nullopt;
    const std::uint16_t x = screen.x, y = screen.y, w = screen.width;
    Panes p;
    p.tabs = {x, y, w, 1};
    p.path = {x, static_cast<std::uint16_t>(y + 1), w, 1};
    // The tabs, path and status take three rows; the minimum height checked above keeps this
    // subtraction from wrapping.
    const Rect row{x, static_cast<std::uint16_t>(y + 2), w, static_cast<std::uint16_t>(screen.height - 3)};
    p.status = {x, static_cast<std::uint16_t>(screen.bottom() - 1), w, 1};

    if (w < beside_width) {
        p.main = row;
        if (model.focus == views::Focus::Left && model.left_shown) {
            p.left = row;
            p.narrow = true;
        } else if (model.focus == views::Focus::Right && model.right_shown) {
            p.right = row;
            p.narrow = true;
        }
        return p;
    }

    bool left = model.left_shown;
    bool right = model.right_shown;
    if (left && right && w < both_width) {
        if (model.focus == views::Focus::Right) {
            left = false;
        } else {
            right = false;
        }
    }
    // A quarter of the width, held within 22 to 40: 60 columns give 15, raised to 22, and one side
    // pane leaves main 38.
    const auto side = static_cast<std::uint16_t>(std::clamp<int>(w / 4, 22, 40));
    const std::uint16_t left_w = left ? side : 0, right_w = right ? side : 0;
    if (left) p.left = Rect{x, row.y, left_w, row.height};
    p.main = {static_cast<std::uint16_t>(x + left_w), row.y, static_cast<std::uint16_t>(w - left_w - right_w),
              row.height};
    if (right) p.right = Rect{static_cast<std::uint16_t>(row.right() - right_w), row.y, right_w, row.height};
    return p;
}

std::optional<Pane> pane_at(const Panes& panes, termkit::Position cell) {
    if (panes.tabs.contains(cell)) return Pane::Tabs;
    if (panes.path.contains(cell)) return Pane::Path;
    if (panes.status.contains(cell)) return Pane::Status;
    // Asked before main, because in narrow mode both have the same area.
    if (panes.left && panes.left->contains(cell)) return Pane::Left;
    if (panes.right && panes.right->contains(cell)) return Pane::Right;
    if (panes.main.contains(cell)) return Pane::Main;
    return std::nullopt;
}

}  // namespace ostrel_tui::draw
