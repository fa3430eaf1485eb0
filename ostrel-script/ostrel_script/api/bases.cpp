/*
 * Turns JSON values from a script into YAML nodes and puts them into a base's document.
 * set_options walks the options in key order and hands each value that is not null to to_yaml,
 * which starts the recursive convert at depth 1. The document's nodes are altered in place,
 * through the core's views_list and set_key, and nothing is kept between calls.
 */
#include "ostrel_script/api/bases.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ostrel_core/bases/edit.hpp"
#include "ostrel_core/yaml/events.hpp"

namespace ostrel_script::api::bases {

using ostrel_core::yaml::Node;

namespace {

constexpr std::size_t max_value_depth = ostrel_core::yaml::max_depth - 16;

// Each list or map adds one level for what it holds: in [[5]] the inner list is at depth 2 and the
// 5 at 3. Only the part beyond the limit becomes null; the lists and maps above it are kept.
Node convert(const nlohmann::json& value, std::size_t depth) {
    // A value the YAML reader would refuse to read back (too deep, with the levels of the document, the
    // views and the view around it) is not written.
    if (depth > max_value_depth) return Node::null();
    switch (value.type()) {
        case nlohmann::json::value_t::boolean:
            return Node::boolean(value.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Node::integer(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: {
            auto u = value.get<std::uint64_t>();
            // 9223372036854775807 still becomes an integer, while 9223372036854775808 becomes a
            // real holding its digits, since a cast would turn it negative.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return Node::integer(static_cast<std::int64_t>(u));
            }
            return Node::real(value.dump());
        }
        case nlohmann::json::value_t::number_float:
            return Node::real(value.dump());
        case nlohmann::json::value_t::string:
            return Node::string(value.get<std::string>());
        case nlohmann::json::value_t::array: {
            Node list = Node::list();
            list.items.reserve(value.size());
            for (const auto& item : value) list.items.push_back(convert(item, depth + 1));
            return list;
        }
        case nlohmann::json::value_t::object: {
            std::vector<std::string> keys;
            keys.reserve(value.size());
            for (const auto& [k, v] : value.items()) keys.push_back(k);
            std::sort(keys.begin(), keys.end());
            Node map = Node::map();
            for (const std::string& k : keys) {
                map.entries.push_back({Node::string(k), convert(value.at(k), depth + 1)});
            }
            return map;
        }
        default:
            return Node::null();
    }
}

}  // namespace

Node& views(Node& map) {
    return ostrel_core::bases::views_list(map);
}

void set_options(Node& view, const nlohmann::json& options) {
    if (!options.is_object()) return;
    std::vector<std::string> keys;
    for (const auto& [k, v] : options.items()) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    for (const std::string& k : keys) {
        const nlohmann::json& v = options.at(k);
        // Only a null given directly for an option removes its key; one deeper in a value is
        // written as a YAML null.
        ostrel_core::bases::set_key(view, k, v.is_null() ? std::nullopt : std::optional<Node>(to_yaml(v)));
    }
}

Node to_yaml(const nlohmann::json& value) {
    return convert(value, 1);
}

}  // namespace ostrel_script::api::bases
