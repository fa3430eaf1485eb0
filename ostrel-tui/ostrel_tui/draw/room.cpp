#include "ostrel_tui/draw/room.hpp"

#include <algorithm>

namespace ostrel_tui::draw {

namespace {

// The taller part of `screen` above row `top` or from row `bottom` on (above when they are as tall).
termkit::Rect beside(termkit::Rect screen, std::uint16_t top, std::uint16_t bottom) {
    top = std::clamp(top, screen.y, screen.bottom());
    bottom = std::clamp(bottom, top, screen.bottom());
    const auto above = static_cast<std::uint16_t>(top - screen.y);
    const auto below = static_cast<std::uint16_t>(screen.bottom() - bottom);
    if (above >= below) return termkit::Rect{screen.x, screen.y, screen.width, above};
    return termkit::Rect{screen.x, bottom, screen.width, below};
}

}  // namespace

Typing Typing::line(std::uint16_t row) {
    return Typing{row, row, termkit::Rect::clamp16(std::uint32_t{row} + 1)};
}

Typing Typing::with(termkit::Rect near) const {
    if (near.is_empty()) return *this;
    return Typing{row, std::min(top, near.y), std::max(bottom, near.bottom())};
}

termkit::Rect Room::fit(std::uint16_t height, std::uint16_t least) const {
    if (!keep || keep->row < screen.y || keep->row >= screen.bottom()) return screen;
    const termkit::Rect clear = beside(screen, keep->top, keep->bottom);
    if (clear.height >= std::min(height, least)) return clear;
    const termkit::Rect near =
        beside(screen, keep->row, termkit::Rect::clamp16(std::uint32_t{keep->row} + 1));
    if (near.height >= std::min(height, least)) return near;
    return screen;
}

}  // namespace ostrel_tui::draw
