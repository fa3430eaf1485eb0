// One view of a base as its YAML map describes it: type, name, filter, columns, sorting, grouping, limit,
// summaries and image. Reading a view never fails: an unusable key falls back to its default.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/bases/filter.hpp"
#include "ostrel_core/yaml/node.hpp"
#include "ostrel_core/yaml/shared.hpp"

namespace ostrel_core::bases {

struct View {
    std::string type;
    std::string name;
    std::optional<Filter> filter;
    std::vector<std::string> order;                  // column ids
    std::vector<std::pair<std::string, bool>> sort;  // property, descending
    std::optional<std::string> group_by;
    bool group_desc = false;
    std::optional<std::vector<std::string>> group_order;
    std::optional<std::uint64_t> limit;                          // greater than 0
    std::vector<std::pair<std::string, std::string>> summaries;  // column id, summary name
    std::optional<std::string> image;
    // The view's whole map, never null. It does not change: it is shared with the document it was read
    // from, which copies itself before it is changed.
    std::shared_ptr<const yaml::Node> raw = yaml::Shared::empty_shared();
};

// The view a YAML map describes; type "table" and name "View" when the map gives none.
View view_from(const yaml::Node& map);
// The same, keeping `map` itself as the view's `raw` map when it is a map.
View view_from(std::shared_ptr<const yaml::Node> map);

}  // namespace ostrel_core::bases
