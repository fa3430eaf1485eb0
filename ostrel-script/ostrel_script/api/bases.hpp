// What a script's base calls do to a base's kept document: reaching its views, setting the options of one
// view, and the YAML form of a value a script gives.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "ostrel_core/yaml/node.hpp"

namespace ostrel_script::api::bases {

// The "views" list of a base document's map: added empty at the end of the map when missing, moved to the
// end when present, replaced by an empty list when it is no list.
ostrel_core::yaml::Node& views(ostrel_core::yaml::Node& map);

// Sets the options of a view's map, in ascending byte order of their keys: a null value removes the key,
// any other value sets it (moving it to the end of the map) to its YAML form. Options that are not an
// object set nothing.
void set_options(ostrel_core::yaml::Node& view, const nlohmann::json& options);

// The YAML form of a script value: null, boolean, a whole number that fits 64 signed bits as an integer,
// any other number as a real with its JSON text, string, list, and an object as a map with its keys in
// ascending order. Values nested nearly as deep as the YAML reader takes (`yaml::max_depth`)
// become null, so that the file written stays readable.
ostrel_core::yaml::Node to_yaml(const nlohmann::json& value);

}  // namespace ostrel_script::api::bases
