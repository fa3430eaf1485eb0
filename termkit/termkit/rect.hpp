// Positions and rectangles of terminal cells. Coordinates are 16-bit like the terminal's own; sums are
// taken in wider integers and every subtraction saturates at 0.
#pragma once

#include <algorithm>
#include <cstdint>

namespace termkit {

struct Position {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend constexpr bool operator==(Position, Position) = default;
};

struct Size {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    friend constexpr bool operator==(Size, Size) = default;
};

// A rectangle of cells; right() and bottom() are exclusive and capped at 65535.
struct Rect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    static constexpr std::uint16_t clamp16(std::uint32_t v) {
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF));
    }
    static constexpr std::uint16_t sub16(std::uint32_t a, std::uint32_t b) {
        return static_cast<std::uint16_t>(a > b ? a - b : 0);
    }

    constexpr std::uint16_t left() const { return x; }
    constexpr std::uint16_t top() const { return y; }
    constexpr std::uint16_t right() const { return clamp16(std::uint32_t{x} + width); }
    constexpr std::uint16_t bottom() const { return clamp16(std::uint32_t{y} + height); }
    constexpr std::uint32_t area() const { return std::uint32_t{width} * height; }
    constexpr bool is_empty() const { return width == 0 || height == 0; }
    constexpr Size size() const { return {width, height}; }

    constexpr bool contains(Position p) const {
        return p.x >= x && p.x < right() && p.y >= y && p.y < bottom();
    }

    // The common part; an empty rectangle at the clamped corner when they do not meet.
    constexpr Rect intersection(const Rect& o) const {
        const std::uint16_t x1 = std::max(x, o.x), y1 = std::max(y, o.y);
        const std::uint16_t x2 = std::min(right(), o.right()), y2 = std::min(bottom(), o.bottom());
        return {x1, y1, sub16(x2, x1), sub16(y2, y1)};
    }
    constexpr bool intersects(const Rect& o) const { return !intersection(o).is_empty(); }

    // The smallest rectangle holding both.
    constexpr Rect union_with(const Rect& o) const {
        const std::uint16_t x1 = std::min(x, o.x), y1 = std::min(y, o.y);
        const std::uint16_t x2 = std::max(right(), o.right()), y2 = std::max(bottom(), o.bottom());
        return {x1, y1, sub16(x2, x1), sub16(y2, y1)};
    }

    // This rectangle less `h` columns on each side and `v` rows at the top and at the bottom.
    constexpr Rect inner(std::uint16_t h, std::uint16_t v) const {
        if (std::uint32_t{h} * 2 > width || std::uint32_t{v} * 2 > height) {
            return {clamp16(std::uint32_t{x} + std::min<std::uint32_t>(h, width / 2u)),
                    clamp16(std::uint32_t{y} + std::min<std::uint32_t>(v, height / 2u)), 0, 0};
        }
        return {clamp16(std::uint32_t{x} + h), clamp16(std::uint32_t{y} + v),
                static_cast<std::uint16_t>(width - 2 * h), static_cast<std::uint16_t>(height - 2 * v)};
    }

    // Row `i` (from 0) as a one-row rectangle; empty past the last row.
    constexpr Rect row(std::uint16_t i) const {
        if (i >= height) return {x, bottom(), width, 0};
        return {x, clamp16(std::uint32_t{y} + i), width, 1};
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace termkit
