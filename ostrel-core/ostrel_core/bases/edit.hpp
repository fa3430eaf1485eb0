// Changing a base through its kept document: setting and removing keys of a map, finding a view of the
// document by its number, and the YAML form of a view. `Base::edit` and `Base::edit_view` (bases/base.hpp)
// apply a change and read the base again.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/bases/view.hpp"
#include "ostrel_core/yaml/node.hpp"

namespace ostrel_core::bases {

// Sets the string key `key` of a map to `value`, the entry moving to (or added at) the end of the map;
// without a value the entry is removed and the others keep their order. A value that is no map counts as
// an empty map.
void set_key(yaml::Node& map, std::string_view key, std::optional<yaml::Node> value);

// The position in a views list of view number `n`: the `n`-th item that is a map, counting from 0.
std::optional<std::size_t> view_at(const yaml::Node& views, std::size_t n);

// The list under "views" of a document's map: created empty at the end of the map when missing, moved to
// the end when present, and replaced by an empty list when it is no list.
yaml::Node& views_list(yaml::Node& map);

// A view as a map of "type", "name" and, when it has columns, "order".
yaml::Node view_to_yaml(const View& view);
yaml::Node new_view(std::string_view type, std::string_view name, std::span<const std::string> order);

}  // namespace ostrel_core::bases
