/*
 * Works out which panels can take the focus and where they lie, both from the same two shown
 * flags.
 */
#include "ostrel_tui/app/sides.hpp"

namespace ostrel_tui::app {

std::vector<Focus> Sides::panels() const {
    std::vector<Focus> out;
    if (left_shown) out.push_back(Focus::Left);
    out.push_back(Focus::Main);
    if (right_shown) out.push_back(Focus::Right);
    return out;
}

std::optional<draw::Panes> Sides::panes() const {
    // A throwaway model carrying just what this part owns.
    views::Model m;
    m.left_shown = left_shown;
    m.right_shown = right_shown;
    m.focus = focus;
    return draw::layout(termkit::Rect{0, 0, size.width, size.height}, m);
}

}  // namespace ostrel_tui::app
