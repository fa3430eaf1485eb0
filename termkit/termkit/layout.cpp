/*
 * Sizes the parts in order, each taking its value from the room still left, then hands out any
 * leftover and lays the sizes end to end from the area's origin.
 */
#include "termkit/layout.hpp"

#include <algorithm>

namespace termkit {

std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints) {
    const std::uint32_t room = direction == Direction::Vertical ? area.height : area.width;
    std::vector<std::uint32_t> sizes(constraints.size(), 0);
    std::uint32_t left = room;
    std::size_t mins = 0;
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        // Capping at what is left keeps the unsigned subtraction below from wrapping: room 10 with
        // values 6, 6 and 3 gives 6, 4 and 0.
        sizes[i] = std::min<std::uint32_t>(constraints[i].value, left);
        left -= sizes[i];
        if (constraints[i].kind == Constraint::Kind::Min) ++mins;
    }
    if (left > 0 && !constraints.empty()) {
        if (mins == 0) {
            sizes.back() += left;
        } else {
            // With 11 cells left and three Min parts, share is 3 and extra 2, so they grow by 4, 4
            // and 3.
            const std::uint32_t share = left / static_cast<std::uint32_t>(mins);
            std::uint32_t extra = left % static_cast<std::uint32_t>(mins);
            for (std::size_t i = 0; i < constraints.size(); ++i) {
                if (constraints[i].kind != Constraint::Kind::Min) continue;
                sizes[i] += share + (extra > 0 ? 1 : 0);
                if (extra > 0) --extra;
            }
        }
    }
    std::vector<Rect> out;
    std::uint32_t at = direction == Direction::Vertical ? area.y : area.x;
    for (const std::uint32_t size : sizes) {
        const auto pos = static_cast<std::uint16_t>(at);
        // No size exceeds room, a 16-bit side, so this loses nothing.
        const auto len = static_cast<std::uint16_t>(size);
        out.push_back(direction == Direction::Vertical ? Rect{area.x, pos, area.width, len}
                                                       : Rect{pos, area.y, len, area.height});
        at += size;
    }
    return out;
}

}  // namespace termkit
