// Splitting an area into consecutive parts by fixed lengths and minimum lengths.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "termkit/rect.hpp"

namespace termkit {

struct Constraint {
    enum class Kind : std::uint8_t { Length, Min };
    Kind kind = Kind::Length;
    std::uint16_t value = 0;

    static constexpr Constraint length(std::uint16_t n) { return {Kind::Length, n}; }
    static constexpr Constraint min(std::uint16_t n) { return {Kind::Min, n}; }
};

enum class Direction : std::uint8_t { Vertical, Horizontal };

// One part per constraint, in order, without gaps. Every part gets its length (a Min part at least its
// value) as long as room is left; room beyond the sum is shared by the Min parts, equally, the first
// ones taking the remainder (with no Min part the last part takes it). When room runs short the parts
// are served in order and the later ones come out shorter or empty.
std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints);

}  // namespace termkit
