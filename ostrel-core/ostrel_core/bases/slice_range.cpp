#include "ostrel_core/bases/slice_range.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel_core::bases {

namespace {

std::size_t bound(std::size_t length, double at) {
    const double n = static_cast<double>(length);
    if (std::isnan(at)) at = 0;
    if (at < 0) at = std::max(at + n, 0.0);
    // Compared as doubles first, so infinities and huge numbers never reach the conversion.
    at = std::min(std::trunc(at), n);
    return std::min(static_cast<std::size_t>(at), length);
}

}  // namespace

std::pair<std::size_t, std::size_t> slice_range(std::size_t length, std::optional<double> start,
                                                std::optional<double> end) {
    const std::size_t from = start ? bound(length, *start) : 0;
    const std::size_t to = end ? bound(length, *end) : length;
    return {from, std::max(from, to)};
}

}  // namespace ostrel_core::bases
