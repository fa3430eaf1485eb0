// The bounds shared by the slicing of texts and lists.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace ostrel_core::bases {

// The positions [from, to) of a slice of a sequence of `length` items, 0 <= from <= to <= length. A negative
// bound counts from the end (and stops at 0), a larger one stops at `length`; fractions are cut towards
// zero and NaN counts as 0. No start is 0, no end is `length`; an end before the start becomes the start.
std::pair<std::size_t, std::size_t> slice_range(std::size_t length, std::optional<double> start,
                                                std::optional<double> end);

}  // namespace ostrel_core::bases
