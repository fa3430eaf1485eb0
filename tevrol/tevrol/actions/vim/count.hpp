// The count rule of the vim actions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>

#include "tevrol/position.hpp"

namespace tevrol::actions::vim {

// An absent count and a count of 0 are 1; counts stop at 999,999.
inline std::size_t count_of(std::optional<std::size_t> count) {
    return std::clamp<std::size_t>(count.value_or(1), 1, max_count);
}

}  // namespace tevrol::actions::vim
