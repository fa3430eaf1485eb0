// The XML one document package may inflate in all. Each part has its own cap, but many parts of a small
// file (or many names of one shared deflate stream) could each stay just under it: the readers then spend
// seconds and hundreds of megabytes on a file of a few hundred kilobytes. So all XML parts of one package
// share one budget, tied to the package's size.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_content/pack/pack.hpp"

namespace ostrel_content::pack {

// 64 times the package's size, at least 16 MiB and at most 256 MiB. The XML of real documents packs 2 to 15
// times smaller; a deflate bomb packs a thousand times.
inline constexpr std::size_t kXmlPerPackageByte = 64;
inline constexpr std::size_t kXmlFloor = std::size_t{16} << 20;
inline constexpr std::size_t kXmlCeiling = std::size_t{256} << 20;
std::size_t xml_budget(std::size_t package_size);

// The XML parts of one package read as text under their own cap and the shared budget. A part is charged
// the bytes it inflated to (also when they are no UTF-8); one that is damaged or over its cap is charged its
// whole cap, since that much may have been inflated before it failed.
class XmlReads {
  public:
    XmlReads(const Pack& pack, std::size_t budget) : pack_(pack), left_(budget) {}

    // As `Pack::text` with the cap min(`part_cap`, what is left); none once the budget is spent.
    std::optional<std::string> text(std::string_view name, std::size_t part_cap);

    std::size_t left() const { return left_; }
    // Whether the budget is used up, so that every further part is refused.
    bool spent() const { return left_ == 0; }

  private:
    const Pack& pack_;
    std::size_t left_;
};

}  // namespace ostrel_content::pack
