/*
 * Sets a package's XML budget and charges each read against what is left.
 */
#include "ostrel_content/pack/budget.hpp"

#include <algorithm>

namespace ostrel_content::pack {

std::size_t xml_budget(std::size_t package_size) {
    // Dividing the ceiling avoids an overflow in the product below; packages from 4 MiB up get the
    // ceiling.
    if (package_size >= kXmlCeiling / kXmlPerPackageByte) return kXmlCeiling;
    return std::max(package_size * kXmlPerPackageByte, kXmlFloor);
}

std::optional<std::string> XmlReads::text(std::string_view name, std::size_t part_cap) {
    const std::size_t cap = std::min(part_cap, left_);
    if (cap == 0) return std::nullopt;
    std::size_t inflated = 0;
    auto t = pack_.text(name, cap, inflated);
    // The inner minimum keeps the unsigned remainder from wrapping.
    left_ -= std::min(inflated, left_);
    return t;
}

}  // namespace ostrel_content::pack
